// Hosts that end right after a program change, as a command-line renderer, a scanning host or a
// script's host does: the change is told from the plug-in's own thread (no run loop), and the
// process exits at once, after tearing down and unloading or holding everything, while that
// thread sleeps, tells, or waits inside the host's handler. Each process ends with status 0 and
// nothing of the module's runs after its memory is gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "HostedKadrin.h"
#include "VST/HandlerGate.h"
#include "VST/TestComponentHandler.h"
#include "kadrin-host/CHostModule.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// A host's handler whose restartComponent takes a while and reads every value again, as a host
// refreshing its view does, or waits for a lock the host never gives up (a gate never opened).
class CSlowHandler final : public CTestComponentHandler, public CHandlerGate {
 public:
  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override {
    enterAndWait();
    usleep(slowMicroseconds);
    const int32 count = controller ? controller->getParameterCount() : 0;
    for (int32 i = 0; i < count; ++i) {
      ParameterInfo info{};
      if (controller->getParameterInfo(i, info) == kResultOk) (void)controller->getParamNormalized(info.id);
    }
    return kResultOk;
  }
  IEditController* controller = nullptr;
  useconds_t slowMicroseconds = 0;
};

enum class CEnding {
  TearingDownUnloadingAndExiting,
  TakingTheHandlerBackTearingDownUnloadingAndExiting,
  ExitingWhileTheHandlerHangs,
  ExitingHoldingEverything
};

// Loads the bundle, makes an instance with a handler, chooses a program and ends as ending says,
// with status 0 unless something of ours fails first.
[[noreturn]] void chooseAProgramAndEnd(CEnding ending, useconds_t handlerMicroseconds) {
  // Never destroyed: a condition with a waiter cannot be.
  CSlowHandler& handler = *new CSlowHandler;
  handler.slowMicroseconds = handlerMicroseconds;
  if (ending != CEnding::ExitingWhileTheHandlerHangs) handler.open();
  auto* module = new CHostModule;
  if (module->load(KADRIN_BUNDLE)) std::_Exit(3);
  auto* kadrin = new CHandledKadrin(*module, &handler);
  if (!kadrin->controller || kadrin->programs.programCount < 3) std::_Exit(4);
  handler.controller = kadrin->controller;
  if (kadrin->choose(2) != kResultOk) std::_Exit(5);
  if (ending == CEnding::ExitingHoldingEverything) std::exit(0);
  if (ending == CEnding::ExitingWhileTheHandlerHangs && !handler.waitUntilEntered()) std::_Exit(6);
  kadrin->component->setActive(false);
  if (ending == CEnding::TakingTheHandlerBackTearingDownUnloadingAndExiting) kadrin->controller->setComponentHandler(nullptr);
  delete kadrin;  // terminate, then the instance's release
  if (module->unload()) std::_Exit(7);  // the factory released, ModuleExit, dlclose
  delete module;
  std::exit(0);
}

TEST(KadrinExitAfterProgramChange, AHostThatEndsRightAfterAProgramChangeExitsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    CEnding ending;
    useconds_t handlerMicroseconds;
    int runs;
  } rows[] = {
      {"torn down, unloaded and exited, the handler taking 20 ms", CEnding::TearingDownUnloadingAndExiting, 20000, 30},
      {"the handler taken back, torn down, unloaded and exited, the handler taking 2 ms",
       CEnding::TakingTheHandlerBackTearingDownUnloadingAndExiting, 2000, 30},
      {"torn down, unloaded and exited while the handler hangs", CEnding::ExitingWhileTheHandlerHangs, 0, 3},
      {"exited holding everything, the handler taking 2 ms", CEnding::ExitingHoldingEverything, 2000, 30},
  };
  for (const auto& row : rows)
    for (int run = 0; run < row.runs; ++run)
      EXPECT_EXIT(chooseAProgramAndEnd(row.ending, row.handlerMicroseconds), testing::ExitedWithCode(0),
                  testing::Not(testing::HasSubstr("Sanitizer")))
          << row.name << ", run " << run;
}

}  // namespace
}  // namespace qen::test
