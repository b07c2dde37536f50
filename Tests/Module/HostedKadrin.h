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

}  // namespace qen::test
