// The single-component effect base, through the host's interfaces, with the tests' own effect.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CTestEffect.h"
#include "Platform/CMainLoop.h"
#include "kadrin-host/CHostProcessData.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// String128 holds UTF-16 units, which are read up to their terminator.
std::u16string text(const String128 s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

// One effect made as a factory makes it (one reference, held as its component) and initialised.
class SingleComponentEffect : public ::testing::Test {
 protected:
  // The effect must start with no live instances. create() gives one reference, which is released
  // once the component pointer holds its own. After that, only the three smart pointers keep the
  // effect alive.
  void SetUp() override {
    ASSERT_EQ(CTestEffect::LiveCount, 0);
    FUnknown* made = CTestEffect::create(nullptr);
    component = FUnknownPtr<IComponent>(made);
    made->release();
    ASSERT_TRUE(component);
    processor = FUnknownPtr<IAudioProcessor>(component);
    controller = FUnknownPtr<IEditController>(component);
    ASSERT_TRUE(processor && controller);
    // A null host context is accepted; the tests show that buses and the one parameter exist after
    // this.
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
  }
  void TearDown() override {
    // terminate runs while the effect is still alive, before the three references are dropped.
    if (component) component->terminate();
    component = nullptr;
    processor = nullptr;
    controller = nullptr;
    EXPECT_EQ(CTestEffect::LiveCount, 0) << "the last release deletes the effect";
  }

  // The arrangement of audio bus index in direction; 0 when the processor refuses the query.
  SpeakerArrangement arrangementOf(BusDirection direction, int32 index) {
    SpeakerArrangement arrangement = 0;
    // Besides returning 0, a refused query fails the calling test here.
    EXPECT_EQ(processor->getBusArrangement(direction, index, arrangement), kResultTrue);
    return arrangement;
  }

  // All three point to the same object, each holding one reference on its single count.
  IPtr<IComponent> component;
  IPtr<IAudioProcessor> processor;
  IPtr<IEditController> controller;
};

TEST_F(SingleComponentEffect, WorkPostedFromAnotherThreadRunsAtTheNextControllerCall) {
  CMainLoop loop;
  // The scoped object makes this loop the one the effect's controller calls drain, for the length
  // of the test.
  CMainLoop::CScopedMain scoped(loop);
  std::vector<int> ran;
  // The work runs on another thread only as a post; it calls the controller itself, and the
  // parameter count it records is 1.
  std::thread poster([&] { loop.post([&] { ran.push_back(int(controller->getParameterCount())); }); });
  poster.join();
  EXPECT_TRUE(ran.empty()) << "posting runs nothing";
  ParameterInfo info{};
  // This controller call runs the pending work before answering. The work's own getParameterCount
  // call, made while draining, does not drain again, so the work runs once.
  EXPECT_EQ(controller->getParameterInfo(0, info), kResultOk);
  EXPECT_EQ(ran, (std::vector<int>{1})) << "the call's own entry inside posted work runs nothing again";
  // Work posted from the test's own thread waits the same way until the next controller call.
  loop.post([&] { ran.push_back(2); });
  EXPECT_EQ(controller->getParamNormalized(0), 1.0);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_FALSE(loop.hasPendingWork());
}

TEST_F(SingleComponentEffect, OneObjectAnswersEveryInterface) {
  // The FUnknown view is the identity that every other interface must lead back to.
  FUnknownPtr<FUnknown> identity(component);
  ASSERT_TRUE(identity);
  const FUID* answered[] = {&IComponent::iid,      &IAudioProcessor::iid, &IEditController::iid,
                            &IEditController2::iid, &IPluginBase::iid,     &IConnectionPoint::iid,
                            &FUnknown::iid};
  for (const FUID* iid : answered) {
    void* object = nullptr;
    ASSERT_EQ(component->queryInterface(*iid, &object), kResultOk);
    ASSERT_TRUE(object);
    auto* unknown = static_cast<FUnknown*>(object);
    FUnknownPtr<FUnknown> same(unknown);
    EXPECT_EQ(same.get(), identity.get()) << "every interface leads back to the one object";
    unknown->release();
  }
  void* object = reinterpret_cast<void*>(1);
  // IUnitInfo is not answered, and the out pointer is cleared.
  EXPECT_EQ(component->queryInterface(IUnitInfo::iid, &object), kNoInterface);
  EXPECT_EQ(object, nullptr);
}

TEST_F(SingleComponentEffect, KnowsItsClassAndItsBases) {
  // The effect's name matches with base lookup off. With it on, EditController and ComponentBase
  // match too, but Component does not.
  auto* effect = FCast<CSingleComponentEffect>(static_cast<FUnknown*>(component.get()));
  ASSERT_TRUE(effect);
  EXPECT_TRUE(effect->isTypeOf("CSingleComponentEffect", false));
  EXPECT_TRUE(effect->isTypeOf("EditController", true));
  EXPECT_TRUE(effect->isTypeOf("ComponentBase", true));
  EXPECT_FALSE(effect->isTypeOf("EditController", false));
  EXPECT_FALSE(effect->isTypeOf("Component", true));
}

TEST_F(SingleComponentEffect, ListsItsBusesByMediaTypeAndDirection) {
  struct Case {
    MediaType type;
    BusDirection direction;
    int32 count;
  } cases[] = {{kAudio, kInput, 2}, {kAudio, kOutput, 1}, {kEvent, kInput, 1}, {kEvent, kOutput, 0}, {7, kInput, 0},
               {kAudio, 5, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(component->getBusCount(c.type, c.direction), c.count) << c.type << "/" << c.direction;

  struct Bus {
    MediaType type;
    BusDirection direction;
    int32 index;
    const char16_t* name;
    int32 channels;
    BusType busType;
    uint32 flags;
  } buses[] = {{kAudio, kInput, 0, u"Audio In", 2, kMain, BusInfo::kDefaultActive},
               {kAudio, kInput, 1, u"Sidechain", 2, kAux, 0},
               {kAudio, kOutput, 0, u"Audio Out", 2, kMain, BusInfo::kDefaultActive},
               {kEvent, kInput, 0, u"MIDI In", 1, kMain, BusInfo::kDefaultActive}};
  for (const Bus& b : buses) {
    SCOPED_TRACE(std::string(b.name, b.name + std::char_traits<char16_t>::length(b.name)));
    BusInfo info{};
    ASSERT_EQ(component->getBusInfo(b.type, b.direction, b.index, info), kResultTrue);
    EXPECT_EQ(info.mediaType, b.type);
    EXPECT_EQ(info.direction, b.direction);
    EXPECT_EQ(text(info.name), b.name);
    EXPECT_EQ(info.channelCount, b.channels);
    EXPECT_EQ(info.busType, b.busType);
    EXPECT_EQ(info.flags, b.flags);
  }
  BusInfo info{};
  // An index past the end, a negative index, a direction with no buses and an unknown media type
  // are all refused.
  EXPECT_EQ(component->getBusInfo(kAudio, kInput, 2, info), kInvalidArgument);
  EXPECT_EQ(component->getBusInfo(kAudio, kInput, -1, info), kInvalidArgument);
  EXPECT_EQ(component->getBusInfo(kEvent, kOutput, 0, info), kInvalidArgument);
  EXPECT_EQ(component->getBusInfo(7, kInput, 0, info), kInvalidArgument);
}

TEST_F(SingleComponentEffect, ActivatesOnlyBusesItHas) {
  // Any existing bus can be switched either way; a missing or negative index is refused.
  EXPECT_EQ(component->activateBus(kAudio, kInput, 1, true), kResultTrue);
  EXPECT_EQ(component->activateBus(kEvent, kInput, 0, false), kResultTrue);
  EXPECT_EQ(component->activateBus(kAudio, kOutput, 1, true), kInvalidArgument);
  EXPECT_EQ(component->activateBus(kEvent, kOutput, 0, true), kInvalidArgument);
  EXPECT_EQ(component->activateBus(kAudio, kInput, -1, true), kInvalidArgument);
}

TEST_F(SingleComponentEffect, GivesItsAudioBusesTheHostsArrangements) {
  SpeakerArrangement inputs[] = {SpeakerArr::kMono, SpeakerArr::k51};
  SpeakerArrangement outputs[] = {SpeakerArr::k51};
  // Two input arrangements for two input buses and one output for one output bus are accepted.
  ASSERT_EQ(processor->setBusArrangements(inputs, 2, outputs, 1), kResultTrue);
  EXPECT_EQ(arrangementOf(kInput, 0), SpeakerArr::kMono);
  EXPECT_EQ(arrangementOf(kInput, 1), SpeakerArr::k51);
  EXPECT_EQ(arrangementOf(kOutput, 0), SpeakerArr::k51);
  BusInfo info{};
  ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
  // The bus's channel count follows its new arrangement: 5.1 has six speakers.
  EXPECT_EQ(info.channelCount, 6);

  // Fewer arrangements than buses change only the first buses.
  SpeakerArrangement stereo[] = {SpeakerArr::kStereo};
  // A null output list with a count of zero is accepted and leaves the output bus as it was.
  ASSERT_EQ(processor->setBusArrangements(stereo, 1, nullptr, 0), kResultTrue);
  EXPECT_EQ(arrangementOf(kInput, 0), SpeakerArr::kStereo);
  EXPECT_EQ(arrangementOf(kInput, 1), SpeakerArr::k51);
}

TEST_F(SingleComponentEffect, RefusesArrangementsForBusesItLacksChangingNothing) {
  SpeakerArrangement three[] = {SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kMono};
  SpeakerArrangement two[] = {SpeakerArr::kMono, SpeakerArr::kMono};
  // Three inputs for two buses, or two outputs for one bus, give false. A negative count, or a
  // null list with a positive count, is an invalid argument.
  EXPECT_EQ(processor->setBusArrangements(three, 3, two, 1), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(two, 1, two, 2), kResultFalse);
  EXPECT_EQ(processor->setBusArrangements(two, -1, two, 1), kInvalidArgument);
  EXPECT_EQ(processor->setBusArrangements(nullptr, 1, two, 1), kInvalidArgument);
  // Both buses are still stereo, so each refused call changed no bus before it failed.
  EXPECT_EQ(arrangementOf(kInput, 0), SpeakerArr::kStereo);
  EXPECT_EQ(arrangementOf(kOutput, 0), SpeakerArr::kStereo);
  SpeakerArrangement arrangement = 0;
  // There is no second output bus, and a negative index is refused the same way.
  EXPECT_EQ(processor->getBusArrangement(kOutput, 1, arrangement), kInvalidArgument);
  EXPECT_EQ(processor->getBusArrangement(kInput, -1, arrangement), kInvalidArgument);
}

TEST_F(SingleComponentEffect, KeepsTheSetupItAccepts) {
  auto* effect = FCast<CTestEffect>(static_cast<FUnknown*>(component.get()));
  ASSERT_TRUE(effect);
  // Only 32-bit samples are supported.
  EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
  ProcessSetup setup{kOffline, kSample32, 256, 48000.0};
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ProcessSetup refused{kRealtime, kSample64, 512, 96000.0};
  // The refused setup asks for 64-bit samples; it must not replace the setup accepted before it.
  EXPECT_EQ(processor->setupProcessing(refused), kResultFalse);
  const ProcessSetup& kept = effect->getProcessSetup();
  EXPECT_EQ(kept.processMode, kOffline);
  EXPECT_EQ(kept.symbolicSampleSize, kSample32);
  EXPECT_EQ(kept.maxSamplesPerBlock, 256);
  EXPECT_EQ(kept.sampleRate, 48000.0);
}

TEST_F(SingleComponentEffect, AnswersTheCallsItLeavesToDerivedEffects) {
  TUID id{};
  // Each of these is a default answer from the base, shown through the test effect.
  EXPECT_EQ(component->getControllerClassId(id), kNotImplemented);
  EXPECT_EQ(component->setIoMode(kAdvanced), kNotImplemented);
  RoutingInfo in{}, out{};
  EXPECT_EQ(component->getRoutingInfo(in, out), kNotImplemented);
  EXPECT_EQ(component->setActive(true), kResultOk);
  EXPECT_EQ(component->setActive(false), kResultOk);
  EXPECT_EQ(component->setState(nullptr), kNotImplemented);
  EXPECT_EQ(component->getState(nullptr), kNotImplemented);
  EXPECT_EQ(processor->getLatencySamples(), 0u);
  EXPECT_EQ(processor->getTailSamples(), kNoTail);
  EXPECT_EQ(controller->createView(ViewType::kEditor), nullptr);
}

TEST_F(SingleComponentEffect, InitialisesOnceWithAHostContextUntilTerminated) {
  ASSERT_EQ(component->terminate(), kResultOk);
  HostApplication host;  // the SDK's host context is not reference counted: it lives here
  ASSERT_EQ(component->initialize(&host), kResultOk);
  // A second initialize while initialised is refused, and the bus count below shows it added
  // nothing.
  EXPECT_EQ(component->initialize(&host), kResultFalse);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 2) << "the refused call added nothing";
  EXPECT_EQ(controller->getParameterCount(), 1);
  ASSERT_EQ(component->terminate(), kResultOk);
  // After terminate, the same context may be given again.
  EXPECT_EQ(component->initialize(&host), kResultOk) << "terminate gave the context up";
  ASSERT_EQ(component->terminate(), kResultOk);
}

TEST_F(SingleComponentEffect, TerminateRemovesBusesAndParameters) {
  auto* effect = FCast<CTestEffect>(static_cast<FUnknown*>(component.get()));
  ASSERT_TRUE(effect);
  ASSERT_EQ(controller->getParameterCount(), 1);
  ASSERT_EQ(component->terminate(), kResultOk);
  for (MediaType type : {kAudio, kEvent})
    for (BusDirection direction : {kInput, kOutput}) EXPECT_EQ(component->getBusCount(type, direction), 0);
  EXPECT_EQ(controller->getParameterCount(), 0);
  // terminate also clears the effect's own parameter objects, not only the count the controller
  // reports.
  EXPECT_EQ(effect->getParameterObjectCount(), 0);
  // A new initialize rebuilds the same two input buses and one parameter.
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 2);
  EXPECT_EQ(controller->getParameterCount(), 1);
}

TEST_F(SingleComponentEffect, TheControllersParameterDrivesTheProcessor) {
  ParameterInfo info{};
  ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk);
  EXPECT_EQ(text(info.title), u"Gain");
  // The gain set through the controller is what the processor applies, because both interfaces
  // belong to one object.
  ASSERT_EQ(controller->setParamNormalized(0, 0.25), kResultOk);

  CHostProcessData holder;
  // The holder prepares eight 32-bit samples, with one stereo input bus and one stereo output bus.
  ASSERT_FALSE(holder.prepare(ProcessSetup{kRealtime, kSample32, 8, 44100.0}, {2}, {2}));
  ASSERT_EQ(processor->setupProcessing(holder.getSetup()), kResultOk);
  ASSERT_EQ(processor->setProcessing(true), kResultOk);
  for (int32 c = 0; c < 2; ++c)
    for (int32 i = 0; i < 8; ++i) holder.getChannel32(kInput, 0, c)[i] = float(i + 1);
  ASSERT_EQ(processor->process(holder.getData()), kResultOk);
  for (int32 c = 0; c < 2; ++c)
    for (int32 i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(holder.getChannel32(kOutput, 0, c)[i], 0.25f * float(i + 1));
  EXPECT_EQ(processor->setProcessing(false), kResultOk);
}

TEST_F(SingleComponentEffect, ReferencesAreCountedOnTheOneObject) {
  // addRef returns the count after adding, so `held` counts the three smart pointers plus this
  // reference.
  const uint32 held = component->addRef();
  // A release through any interface lowers the same count.
  EXPECT_EQ(processor->release(), held - 1);
  EXPECT_EQ(controller->addRef(), held);
  EXPECT_EQ(component->release(), held - 1);
  // The smart pointers still hold references, so the effect is alive until TearDown drops them.
  EXPECT_EQ(CTestEffect::LiveCount, 1);
}

}  // namespace
}  // namespace qen::test
