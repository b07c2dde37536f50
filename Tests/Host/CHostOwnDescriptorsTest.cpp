// The host's hold on its own descriptors: a standard descriptor closed when the host starts
// keeps its number from what the process opens later, and a path that names a descriptor that
// was closed says which.
#include "kadrin-host/CHostOwnDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "HostTestSupport.h"

namespace qen {
namespace {

using test::firstLine;

std::string checked(const CHostOwnDescriptors& descriptors, const std::string& path) {
  return firstLine(descriptors.checkNamed(CString(path.c_str())));
}

// Each standard descriptor is closed for a while in this process, as a shell's ">&-" closes it
// for the host: held, its number is not the one a pipe opened afterwards gets, what is written
// to it reaches no such pipe, and its path says that it is closed. Nothing may be printed while
// it is closed, so each case notes what it saw and the checks come after it is open again.
TEST(CHostOwnDescriptors, AClosedStandardDescriptorIsHeldAndItsPathSaysItIsClosed) {
  const struct {
    int number;
    const char* path;
    const char* message;
  } cases[] = {{0, "/dev/stdin", "Unable to use '/dev/stdin': standard input is closed."},
               {1, "/dev/stdout", "Unable to use '/dev/stdout': standard output is closed."},
               {1, "/proc/self/fd/1", "Unable to use '/proc/self/fd/1': standard output is closed."},
               {2, "/dev/stderr", "Unable to use '/dev/stderr': standard error is closed."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A test run without standard input has nothing to save.
    const int saved = ::fcntl(c.number, F_DUPFD_CLOEXEC, 10);
    ::close(c.number);
    CHostOwnDescriptors descriptors;
    descriptors.takeStandard();
    int ends[2] = {-1, -1};
    const int piped = ::pipe2(ends, O_CLOEXEC | O_NONBLOCK);
    const ssize_t written = ::write(c.number, "lost", 4);
    const std::string said = checked(descriptors, c.path);
    char arrived[8] = {};
    const ssize_t read = piped == 0 ? ::read(ends[0], arrived, sizeof arrived) : -1;
    if (saved != -1) {
      ::dup2(saved, c.number);
      ::close(saved);
    } else {
      ::close(c.number);
    }

    ASSERT_EQ(piped, 0);
    EXPECT_NE(ends[0], c.number);
    EXPECT_NE(ends[1], c.number);
    EXPECT_EQ(written, 4) << "written where it goes nowhere";
    EXPECT_EQ(read, -1) << "nothing arrived in the pipe";
    EXPECT_EQ(said, c.message);
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

// A path of a closed descriptor says which; an open one, another path and no path pass. The
// open standard descriptors of this test pass too.
TEST(CHostOwnDescriptors, APathOfAClosedDescriptorSaysWhichOne) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int closed = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_NE(closed, -1);
  ::close(closed);
  const std::string number = std::to_string(closed);
  CHostOwnDescriptors descriptors;
  descriptors.takeStandard();
  const struct {
    std::string path;
    std::string message;
  } cases[] = {{"/dev/fd/" + number, "Unable to use '/dev/fd/" + number + "': descriptor " + number + " is not open."},
               {"/proc/self/fd/" + number,
                "Unable to use '/proc/self/fd/" + number + "': descriptor " + number + " is not open."},
               {"/dev/fd/" + std::to_string(ends[1]), ""},
               {"/dev/fd/" + std::to_string(ends[0]), ""},
               {"/dev/stdout", ""},
               {"/dev/stderr", ""},
               {"/dev/fd/x", ""},
               {"/tmp/" + number, ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(checked(descriptors, c.path), c.message) << c.path;
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace qen
