// Kadrin's own thread and the loader: a module unloaded while that thread is inside the host's
// handler (a host that holds, across its teardown and unload, the lock its handler waits for)
// stays loaded for the rest of the process, so the call returns into mapped code, and a later
// load finds it again with its one thread; and a host's call never waits for the loader while
// another thread of the host loads a library.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "Core/StreamTestSupport.h"
#include "HostedKadrin.h"
#include "Support/ThreadSleep.h"
#include "VST/HandlerGate.h"
#include "VST/TestComponentHandler.h"
#include "kadrin-host/CHostModule.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// Notes the thread of every restartComponent; it may wait at a gate first.
class CNotingHandler final : public CTestComponentHandler, public CHandlerGate {
 public:
  explicit CNotingHandler(bool gated) {
    if (!gated) open();
  }
  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override {
    tellerThread = currentThreadId();
    enterAndWait();
    ++restarts;
    return kResultOk;
  }
  std::atomic<pid_t> tellerThread{0};
  std::atomic<int> restarts{0};
};

// How many lines of /proc/self/maps name file.
int mappings(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) count += line.find(file) != std::string::npos ? 1 : 0;
  return count;
}

int threadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// Polls until done answers true; false after 20 s of the real clock (a hang).
template <typename Done>
bool waitFor(Done&& done) {
  const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > hang) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(KadrinUnload, AModuleUnloadedWhileItsThreadIsInsideTheHostsHandlerStaysLoadedWithItsOneThread) {
  const int threadsBefore = threadCount();
  CNotingHandler gated(true);
  std::string moduleFile;
  int mapped = 0;
  {
    CHostModule module;
    ASSERT_EQ(messageOf(module.load(CString(KADRIN_BUNDLE))), "<success>");
    moduleFile = module.getModuleFile();
    mapped = mappings(moduleFile);
    {
      CHandledKadrin kadrin(module, &gated);
      ASSERT_GT(kadrin.programs.programCount, 2);
      ASSERT_EQ(kadrin.choose(1), kResultOk);
      ASSERT_TRUE(gated.waitUntilEntered());
      // The host tears down while its handler waits: terminate, release, the factory, the exit.
    }
  }
  EXPECT_EQ(mappings(moduleFile), mapped) << "unloaded while its thread is inside the host's call";
  gated.open();
  ASSERT_TRUE(waitFor([&] { return gated.restarts.load() == 1; }));
  // The thread sleeps until the next telling; the module stays loaded for it.
  EXPECT_TRUE(waitFor([&] { return threadCount() == threadsBefore + 1; })) << threadCount() << " threads";
  EXPECT_EQ(mappings(moduleFile), mapped);

  // Loaded again: the same module, told from the same thread, no thread more.
  CNotingHandler handler(false);
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(CString(KADRIN_BUNDLE))), "<success>");
  EXPECT_EQ(mappings(moduleFile), mapped);
  {
    CHandledKadrin kadrin(module, &handler);
    ASSERT_EQ(kadrin.choose(2), kResultOk);
    ASSERT_TRUE(waitFor([&] { return handler.restarts.load() == 1; }));
    EXPECT_EQ(handler.tellerThread.load(), gated.tellerThread.load());
    EXPECT_EQ(threadCount(), threadsBefore + 1);
    EXPECT_EQ(kadrin.controller->setComponentHandler(nullptr), kResultTrue);
  }
}

// A FIFO in a folder of its own, gone with it.
struct CFifo {
  CFifo() {
    std::string name = std::string(P_tmpdir) + "/kadrin-gate-XXXXXX";
    if (mkdtemp(name.data())) folder = name;
    path = folder + "/gate";
    if (folder.empty() || mkfifo(path.c_str(), 0600) != 0) path.clear();
  }
  ~CFifo() {
    if (!path.empty()) unlink(path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
  std::string folder;
  std::string path;
};

TEST(KadrinUnload, AProgramChosenWhileAnotherHostThreadLoadsALibraryDoesNotWaitForTheLoader) {
  CNotingHandler handler(false);
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(CString(KADRIN_BUNDLE))), "<success>");
  CHandledKadrin kadrin(module, &handler);
  ASSERT_GT(kadrin.programs.programCount, 3);
  CFifo fifo;
  ASSERT_FALSE(fifo.path.empty());
  ASSERT_EQ(setenv("KADRIN_GATED_CONSTRUCTOR_FIFO", fifo.path.c_str(), 1), 0);
  // Twice: the first choice of the process and a later one.
  for (int k = 1; k <= 2; ++k) {
    std::thread loader([] {
      if (void* library = dlopen(KADRIN_GATED_CONSTRUCTOR_MODULE, RTLD_NOW | RTLD_LOCAL)) dlclose(library);
    });
    // Returns once the constructor opened the other end: it now runs under the loader's lock.
    const int gate = open(fifo.path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(gate, 0);
    std::atomic<bool> returned{false};
    std::thread host([&] {
      EXPECT_EQ(kadrin.choose(k), kResultOk);
      returned = true;
    });
    EXPECT_TRUE(waitFor([&] { return returned.load(); })) << "choice " << k << " waits for the loader";
    close(gate);
    loader.join();
    host.join();
    EXPECT_TRUE(waitFor([&] { return handler.restarts.load() == k; })) << "choice " << k << " never told";
  }
  unsetenv("KADRIN_GATED_CONSTRUCTOR_FIFO");
  EXPECT_EQ(kadrin.controller->setComponentHandler(nullptr), kResultTrue);
}

}  // namespace
}  // namespace qen::test
