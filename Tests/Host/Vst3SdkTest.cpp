// The SDK libraries as built from the installed SDK copy: the plug-in side helpers, the base
// library and the hosting folder link and work together.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/source/fstreamer.h"
#include "base/source/fstring.h"
#include "base/source/updatehandler.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/common/pluginview.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/pluginterfacesupport.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "public.sdk/source/vst/vstparameters.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Builds a UString over at most 128 UTF-16 units of text and converts it into a zeroed 256-byte
// buffer, so the returned std::string stops at the first zero byte.
std::string ascii(const TChar* text) {
  char bytes[256] = {};
  UString(const_cast<TChar*>(text), 128).toAscii(bytes, sizeof(bytes));
  return bytes;
}

// A controller with a list parameter, a unit and a program list, as plug-ins build them.
class CListController : public EditControllerEx1 {
 public:
  // The base initialize runs first; if it fails, nothing is added and its result is returned
  // unchanged.
  tresult PLUGIN_API initialize(FUnknown* context) override {
    const tresult result = EditControllerEx1::initialize(context);
    if (result != kResultOk) return result;
    // The list id 999 matches the programListId given to the root unit below, which is the pairing
    // the test reads back through getUnitInfo.
    auto* programs = new ProgramList(STR16("Programs"), 999, kRootUnitId);
    programs->addProgram(STR16("First"));
    programs->addProgram(STR16("Second"));
    addProgramList(programs);
    addUnit(new Unit(STR16("Root"), kRootUnitId, kNoParentUnitId, 999));
    // Each appended string is one choice, so two strings give stepCount 1: normalized 0.0 is
    // "Soft" and 1.0 is "Hard".
    auto* mode = new StringListParameter(STR16("Mode"), 7);
    mode->appendString(STR16("Soft"));
    mode->appendString(STR16("Hard"));
    parameters.addParameter(mode);
    // The arguments are title, units, stepCount 0 (continuous), default normalized value 0.5 and
    // flags, with id 8, so getParamNormalized(8) reads 0.5 before anything changes it.
    parameters.addParameter(STR16("Level"), STR16("dB"), 0, 0.5, ParameterInfo::kCanAutomate, 8);
    return kResultOk;
  }
};

// A component with one bus of each kind.
class CBusComponent : public Component {
 public:
  // The buses are added only after the base initialize succeeds; owned() adopts the new bus's
  // first reference, so the bus vectors hold the only one.
  tresult PLUGIN_API initialize(FUnknown* context) override {
    const tresult result = Component::initialize(context);
    if (result != kResultOk) return result;
    // A stereo arrangement has 2 channels; the k51 output reported below has 6, and the event bus
    // declares 16 channels.
    audioInputs.push_back(owned(new AudioBus(STR16("In"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    audioOutputs.push_back(owned(new AudioBus(STR16("Out"), kMain, BusInfo::kDefaultActive, SpeakerArr::k51)));
    eventInputs.push_back(owned(new EventBus(STR16("Notes"), kMain, 0, 16)));
    return kResultOk;
  }
};

// Records how often update was called and the message of the latest call, so the test can see
// whether a change reached this dependent.
class CCountingDependent : public FObject {
 public:
  void PLUGIN_API update(FUnknown* changedUnknown, int32 message) override {
    ++updates;
    lastMessage = message;
  }
  int updates = 0;
  int32 lastMessage = 0;
};

}  // namespace

// The controller is held through IPtr, so the reference from new is adopted rather than added to.
TEST(Vst3Sdk, EditControllerEx1ListsParametersUnitsAndPrograms) {
  HostApplication host;
  IPtr<CListController> controller = owned(new CListController);
  ASSERT_EQ(controller->initialize(&host), kResultOk);
  ASSERT_EQ(controller->getParameterCount(), 2);
  ParameterInfo info{};
  // Index 0 is the first parameter added, the "Mode" list with id 7.
  ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk);
  EXPECT_EQ(info.id, 7u);
  EXPECT_EQ(info.stepCount, 1);
  String128 text{};
  // With stepCount 1, the value 1.0 selects index 1, which is "Hard".
  ASSERT_EQ(controller->getParamStringByValue(7, 1.0, text), kResultOk);
  EXPECT_EQ(ascii(text), "Hard");
  ParamValue value = -1.0;
  // getParamValueByString takes a non-const TChar*, hence the const_cast on the literal.
  ASSERT_EQ(controller->getParamValueByString(7, const_cast<TChar*>(STR16("Soft")), value), kResultOk);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(controller->getParamNormalized(8), 0.5);

  ASSERT_EQ(controller->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(controller->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(unit.programListId, 999);
  EXPECT_EQ(ascii(unit.name), "Root");
  ASSERT_EQ(controller->getProgramListCount(), 1);
  ProgramListInfo list{};
  ASSERT_EQ(controller->getProgramListInfo(0, list), kResultOk);
  EXPECT_EQ(list.programCount, 2);
  // The program name is looked up by list id (999) and program index (1), not by the list's
  // position.
  ASSERT_EQ(controller->getProgramName(999, 1, text), kResultOk);
  EXPECT_EQ(ascii(text), "Second");
  EXPECT_EQ(controller->terminate(), kResultOk);
}

// After terminate the component reports no audio input buses, so the buses added in initialize do
// not outlive terminate.
TEST(Vst3Sdk, ComponentReportsItsBusesAndAsksTheHostContext) {
  HostApplication host;
  IPtr<CBusComponent> component = owned(new CBusComponent);
  ASSERT_EQ(component->initialize(&host), kResultOk);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 1);
  BusInfo bus{};
  ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 6);
  EXPECT_EQ(ascii(bus.name), "Out");
  ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 16);
  EXPECT_EQ(component->activateBus(kEvent, kInput, 0, true), kResultOk);
  // The message comes from the host context passed to initialize; owned() adopts the reference
  // that allocateMessage returns.
  IPtr<IMessage> message = owned(component->allocateMessage());
  ASSERT_TRUE(message);
  message->setMessageID("hello");
  EXPECT_STREQ(message->getMessageID(), "hello");
  EXPECT_EQ(component->terminate(), kResultOk);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
}

TEST(Vst3Sdk, PluginViewAnswersTheEditorInterfaces) {
  ViewRect rect(0, 0, 640, 480);
  // The rect passed to the constructor is the size that getSize reports.
  IPtr<CPluginView> view = owned(new CPluginView(&rect));
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 640);
  EXPECT_EQ(size.getHeight(), 480);
  void* object = nullptr;
  // queryInterface adds a reference on success, which is released on the next line to keep the
  // view's count balanced.
  ASSERT_EQ(view->queryInterface(IPlugView::iid, &object), kResultOk);
  static_cast<IPlugView*>(object)->release();
  // The ids of the editor interfaces are defined once, by the SDK library.
  EXPECT_NE(FUID::fromTUID(IPlugFrame::iid), FUID::fromTUID(IPlugView::iid));
  EXPECT_NE(FUID::fromTUID(IPlugViewContentScaleSupport::iid), FUID::fromTUID(IPlugView::iid));
  EXPECT_NE(FUID::fromTUID(Linux::IRunLoop::iid), FUID::fromTUID(Linux::IEventHandler::iid));
  EXPECT_NE(FUID::fromTUID(Linux::ITimerHandler::iid), FUID::fromTUID(Linux::IEventHandler::iid));
}

TEST(Vst3Sdk, MemoryStreamCarriesWhatTheStreamerWrites) {
  // The writer lives in its own block, so it is gone before the stream is rewound for reading.
  IPtr<MemoryStream> stream = owned(new MemoryStream);
  {
    IBStreamer writer(stream, kLittleEndian);
    ASSERT_TRUE(writer.writeInt32(-7));
    ASSERT_TRUE(writer.writeDouble(0.125));
    ASSERT_TRUE(writer.writeStr8("text"));
  }
  // Writing leaves the position at the end; without this seek the reader would start past the
  // data.
  ASSERT_EQ(stream->seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
  IBStreamer reader(stream, kLittleEndian);
  int32 number = 0;
  double value = 0.0;
  ASSERT_TRUE(reader.readInt32(number));
  ASSERT_TRUE(reader.readDouble(value));
  // readStr8 returns a new[] buffer owned by the caller, freed with delete[] below.
  char8* text = reader.readStr8();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(number, -7);
  EXPECT_EQ(value, 0.125);
  EXPECT_STREQ(text, "text");
  delete[] text;
  // All written data has been read, so a further read fails instead of returning stale bytes.
  EXPECT_FALSE(reader.readInt32(number)) << "the end of the stream";
}

TEST(Vst3Sdk, StringsAndClassIdsConvert) {
  String string("Gain 12");
  // The string starts as 8-bit text; text16() is only valid after this conversion.
  ASSERT_TRUE(string.toWideString());
  EXPECT_EQ(ascii(string.text16()), "Gain 12");
  // The digits after the last space, "12", form the trailing number.
  EXPECT_EQ(string.getTrailingNumber(), 12);
  String number;
  number.printInt64(-4096);
  EXPECT_STREQ(number.text8(), "-4096");

  FUID id;
  ASSERT_TRUE(id.generate());
  // 32 hex characters plus the terminating zero.
  char8 text[33] = {};
  id.toString(text);
  FUID back;
  ASSERT_TRUE(back.fromString(text));
  EXPECT_EQ(back, id);
}

// The dependent is told synchronously: its count is checked right after changed(), with no idle
// step in between.
TEST(Vst3Sdk, UpdateHandlerTellsDependentsOfAChange) {
  ASSERT_NE(UpdateHandler::instance(), nullptr);
  IPtr<FObject> subject = owned(new FObject);
  IPtr<CCountingDependent> dependent = owned(new CCountingDependent);
  subject->addDependent(dependent);
  subject->changed(42);
  EXPECT_EQ(dependent->updates, 1);
  EXPECT_EQ(dependent->lastMessage, 42);
  // After removal, changed(43) leaves the count at 1 and does not record 43.
  subject->removeDependent(dependent);
  subject->changed(43);
  EXPECT_EQ(dependent->updates, 1);
}

// The host's createInstance is given IMessage's iid as both class id and interface id and answers
// kResultTrue.
TEST(Vst3Sdk, HostClassesMakeMessagesAndAttributeLists) {
  HostApplication host;
  String128 name{};
  ASSERT_EQ(host.getName(name), kResultOk);
  EXPECT_FALSE(ascii(name).empty());
  void* object = nullptr;
  TUID messageClass;
  // createInstance takes non-const TUIDs, so the iid is copied into a local array.
  std::memcpy(messageClass, IMessage::iid, sizeof(TUID));
  ASSERT_EQ(host.createInstance(messageClass, messageClass, &object), kResultTrue);
  IPtr<IMessage> message = owned(static_cast<IMessage*>(object));
  message->setMessageID("state");
  IAttributeList* const attributes = message->getAttributes();
  ASSERT_NE(attributes, nullptr);
  ASSERT_EQ(attributes->setInt("count", 3), kResultTrue);
  ASSERT_EQ(attributes->setString("title", STR16("Mix")), kResultTrue);
  const char bytes[] = {1, 2, 3};
  ASSERT_EQ(attributes->setBinary("blob", bytes, sizeof(bytes)), kResultTrue);
  int64 count = 0;
  ASSERT_EQ(attributes->getInt("count", count), kResultTrue);
  EXPECT_EQ(count, 3);
  String128 title{};
  // The size is in bytes: sizeof(title) is 128 UTF-16 units, 256 bytes.
  ASSERT_EQ(attributes->getString("title", title, sizeof(title)), kResultTrue);
  EXPECT_EQ(ascii(title), "Mix");
  const void* data = nullptr;
  uint32 size = 0;
  ASSERT_EQ(attributes->getBinary("blob", data, size), kResultTrue);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
  // A key that was never set is not found, so the call does not answer kResultTrue.
  EXPECT_NE(attributes->getInt("missing", count), kResultTrue);

  // The host's support list includes IAudioProcessor but not IPlugView, as the next two checks
  // show.
  PlugInterfaceSupport* const support = host.getPlugInterfaceSupport();
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->isPlugInterfaceSupported(IAudioProcessor::iid), kResultTrue);
  EXPECT_EQ(support->isPlugInterfaceSupported(IPlugView::iid), kResultFalse);
}
