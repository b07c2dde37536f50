// A shared object whose constructor waits at a gate while the loader that runs it holds its lock:
// it opens the FIFO named by the environment variable KADRIN_GATED_CONSTRUCTOR_FIFO for reading
// (which returns once the test opened it for writing) and reads until the test closes it. Another
// host thread's library load, as a plug-in scan or another plug-in's constructor makes it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void waitAtTheGate() {
  const char* const fifo = std::getenv("KADRIN_GATED_CONSTRUCTOR_FIFO");
  if (!fifo) return;
  const int gate = open(fifo, O_RDONLY | O_CLOEXEC);
  if (gate < 0) return;
  char byte;
  while (read(gate, &byte, 1) > 0) {
  }
  close(gate);
}

}  // namespace
