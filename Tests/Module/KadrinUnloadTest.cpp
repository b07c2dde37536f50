// Kadrin's own thread inside the host's handler while the host tears the instance down and
// unloads the module (a host that holds, across that, the lock its handler waits for): the
// module stays mapped until the call has returned, the instance lives until then, and once it
// has, the module is unloaded and no thread of Kadrin's is left.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "Core/StreamTestSupport.h"
#include "HostedKadrin.h"
#include "VST/HandlerGate.h"
#include "VST/TestComponentHandler.h"
#include "kadrin-host/CHostModule.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// A handler whose restartComponent waits until the host opens its gate.
class CGatedHandler final : public CTestComponentHandler, public CHandlerGate {
 public:
  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override {
    enterAndWait();
    return kResultOk;
  }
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

TEST(KadrinUnload, AModuleUnloadedWhileItsThreadIsInsideTheHostsHandlerStaysMappedUntilTheCallReturned) {
  const int threadsBefore = threadCount();
  CGatedHandler handler;
  std::string moduleFile;
  {
    CHostModule module;
    ASSERT_EQ(messageOf(module.load(CString(KADRIN_BUNDLE))), "<success>");
    moduleFile = module.getModuleFile();
    {
      CHostedKadrin kadrin(module);
      ASSERT_TRUE(kadrin.controller && kadrin.units);
      ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
      ASSERT_EQ(kadrin.controller->setComponentHandler(&handler), kResultTrue);
      ProgramListInfo programs{};
      ASSERT_EQ(kadrin.units->getProgramListInfo(0, programs), kResultOk);
      ASSERT_GT(programs.programCount, 1);
      // Told after the host's call returned, from the plug-in's own thread: no run loop here.
      ASSERT_EQ(kadrin.controller->setParamNormalized(ParamID(programs.id), 1.0), kResultOk);
      ASSERT_TRUE(handler.waitUntilEntered());
      // The host tears down while its handler waits: terminate, release, the factory, the exit.
    }
  }
  EXPECT_GT(mappings(moduleFile), 0) << "unloaded while its thread is inside the host's call";
  handler.open();
  EXPECT_TRUE(waitFor([&] { return mappings(moduleFile) == 0; })) << "the module is never unloaded";
  EXPECT_TRUE(waitFor([&] { return threadCount() == threadsBefore; })) << "a thread is left";
}

}  // namespace
}  // namespace qen::test
