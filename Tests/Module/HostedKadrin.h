#pragma once
// One Kadrin instance made by a loaded Kadrin.vst3 and seen through the interfaces hosts use.
#include <gtest/gtest.h>

#include "Core/StreamTestSupport.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace qen::test {

/// The module's audio effect, made on construction (interfaces empty when that failed) and
/// terminated on destruction; release the instance before unloading the module.
struct CHostedKadrin {
  explicit CHostedKadrin(const CHostModule& module) {
    using namespace Steinberg;
    PClassInfo2 info;
    EXPECT_EQ(messageOf(module.findClass(kVstAudioEffectClass, "", info)), "<success>");
    EXPECT_EQ(messageOf(module.createInstance(info.cid, processor)), "<success>");
    if (!processor) return;
    component = FUnknownPtr<Vst::IComponent>(processor);
    controller = FUnknownPtr<Vst::IEditController>(processor);
    units = FUnknownPtr<Vst::IUnitInfo>(processor);
  }
  ~CHostedKadrin() {
    if (component) component->terminate();
  }

  /// Initialises the instance and runs blocks silent stereo blocks of 64 samples through it.
  void initialiseAndProcess(int blocks) {
    using namespace Steinberg::Vst;
    ASSERT_TRUE(processor && component);
    ASSERT_EQ(component->initialize(nullptr), Steinberg::kResultOk);
    CHostProcessData block;
    ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 64, 44100.0}, {2}, {2})), "<success>");
    ASSERT_EQ(processor->setupProcessing(block.getSetup()), Steinberg::kResultOk);
    ASSERT_EQ(processor->setProcessing(true), Steinberg::kResultOk);
    for (int i = 0; i < blocks; ++i) EXPECT_EQ(processor->process(block.getData()), Steinberg::kResultOk);
    EXPECT_EQ(processor->setProcessing(false), Steinberg::kResultOk);
  }

  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
  Steinberg::IPtr<Steinberg::Vst::IComponent> component;
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
  Steinberg::IPtr<Steinberg::Vst::IUnitInfo> units;
};

/// An instance initialised with handler set, as a host without a run loop has it: a program
/// the host chooses through the controller is told later, from the plug-in's own thread.
struct CHandledKadrin : CHostedKadrin {
  CHandledKadrin(const CHostModule& module, Steinberg::Vst::IComponentHandler* handler) : CHostedKadrin(module) {
    using namespace Steinberg;
    EXPECT_TRUE(controller && units);
    if (!controller || !units) return;
    EXPECT_EQ(component->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->setComponentHandler(handler), kResultTrue);
    EXPECT_EQ(units->getProgramListInfo(0, programs), kResultOk);
  }
  /// The normalised value of program k.
  Steinberg::Vst::ParamValue programValue(int k) const {
    return programs.programCount > 1 ? double(k) / (programs.programCount - 1) : 0.0;
  }
  /// The host's choice of program k from its preset menu, inside its own call.
  Steinberg::tresult choose(int k) { return controller->setParamNormalized(Steinberg::Vst::ParamID(programs.id), programValue(k)); }

  Steinberg::Vst::ProgramListInfo programs{};
};

}  // namespace qen::test
