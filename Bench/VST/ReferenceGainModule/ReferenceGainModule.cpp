// The load benchmark's stand-in for the SDK's plain gain sample, built as that sample is: a
// module of its own with a factory offering an audio effect on the SDK's Component and an edit
// controller on its EditController with one "Gain" parameter, whose processing is the
// reference gain processor's. Only the entry points are exported; nothing runs at load.
#include <cstring>

#include "../CReferenceGainProcessor.h"
#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// How the gain follows a change: Stepped unless the build says otherwise.
#ifndef REFERENCE_GAIN_FORM
#define REFERENCE_GAIN_FORM Stepped
#endif

// Class id that createInstance matches to build the audio effect and that getClassInfo reports for
// index 0.
const FUID ProcessorId(0x6A1D3B52, 0x2C7E4F01, 0x9B35A8E4, 0x0D61C7F2);
// Class id of the edit controller: index 1 in getClassInfo, and the id the effect names as its
// controller in initialize.
const FUID ControllerId(0x6A1D3B52, 0x2C7E4F01, 0x9B35A8E4, 0x0D61C7F3);

/// The audio effect: stereo in and out; its state is the gain.
class CReferenceGainEffect : public Component, public IAudioProcessor {
 public:
  // The cast picks one path to FUnknown, since the class reaches it through both Component and
  // IAudioProcessor; the object comes back holding the reference it was made with.
  static FUnknown* create() { return static_cast<IAudioProcessor*>(new CReferenceGainEffect); }

  tresult PLUGIN_API initialize(FUnknown* context) override {
    // If the base fails, no buses are added and the host sees kResultFalse.
    if (Component::initialize(context) != kResultOk) return kResultFalse;
    // owned() hands the new bus to the list, so the component keeps the only reference: one stereo
    // main bus each way.
    audioInputs.push_back(owned(new AudioBus(STR16("Stereo In"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    audioOutputs.push_back(owned(new AudioBus(STR16("Stereo Out"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    // Tells the host which controller class goes with this component.
    setControllerClass(ControllerId);
    return kResultOk;
  }
  tresult PLUGIN_API setState(IBStream* state) override {
    IBStreamer reader(state, kLittleEndian);
    double gain = 0;
    // Success depends only on whether a double could be read; the processor's gain stays as it
    // was.
    return reader.readDouble(gain) ? kResultOk : kResultFalse;  // the benchmark restores no state
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    IBStreamer writer(state, kLittleEndian);
    // One little-endian double, the same layout that setComponentState reads.
    return writer.writeDouble(processor.getGain()) ? kResultOk : kResultFalse;
  }

  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override {
    // Bus layout, sample size, setup, processing switch and process all go to the processor, so
    // the module's cost is that processor's.
    return processor.setBusArrangements(inputs, numIns, outputs, numOuts);
  }
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
    return processor.getBusArrangement(dir, index, arr);
  }
  tresult PLUGIN_API canProcessSampleSize(int32 size) override { return processor.canProcessSampleSize(size); }
  // No latency and no tail: output follows input within the same block.
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override { return processor.setupProcessing(setup); }
  tresult PLUGIN_API setProcessing(TBool state) override { return processor.setProcessing(state); }
  tresult PLUGIN_API process(ProcessData& data) override { return processor.process(data); }
  uint32 PLUGIN_API getTailSamples() override { return kNoTail; }

  OBJ_METHODS(CReferenceGainEffect, Component)
  DEFINE_INTERFACES
    DEF_INTERFACE(IAudioProcessor)
  END_DEFINE_INTERFACES(Component)
  REFCOUNT_METHODS(Component)

 private:
  // The form is fixed at build time through REFERENCE_GAIN_FORM.
  qen::CReferenceGainProcessor processor{qen::CReferenceGainProcessor::CForm::REFERENCE_GAIN_FORM};
};

/// The edit controller: the gain parameter, read from the effect's state.
class CReferenceGainController : public EditController {
 public:
  static FUnknown* create() { return static_cast<IEditController*>(new CReferenceGainController); }

  tresult PLUGIN_API initialize(FUnknown* context) override {
    if (EditController::initialize(context) != kResultOk) return kResultFalse;
    // Step count 0 makes the parameter continuous, with a normalized default of 0.5; it uses the
    // processor's id, so host points for it reach the processor's queue.
    parameters.addParameter(STR16("Gain"), STR16("dB"), 0, 0.5, ParameterInfo::kCanAutomate,
                            qen::CReferenceGainProcessor::GainParameter);
    return kResultOk;
  }
  tresult PLUGIN_API setComponentState(IBStream* state) override {
    IBStreamer reader(state, kLittleEndian);
    double gain = 0;
    if (!reader.readDouble(gain)) return kResultFalse;
    // The saved gain becomes the parameter's normalized value directly.
    return setParamNormalized(qen::CReferenceGainProcessor::GainParameter, gain);
  }
};

/// The module's factory: the two classes, made on request.
class CReferenceGainFactory : public IPluginFactory {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
    // Both FUnknown and IPluginFactory ids are answered with this same object; any other id gets a
    // null pointer.
    QUERY_INTERFACE(iid, object, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(iid, object, IPluginFactory::iid, IPluginFactory)
    *object = nullptr;
    return kNoInterface;
  }
  // Counting is a no-op: the factory is a static object that lives as long as the module and is
  // never deleted.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    if (!info) return kInvalidArgument;
    *info = PFactoryInfo("Kadrin benchmarks", "", "", PFactoryInfo::kUnicode);
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 2; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    // Only indices 0 and 1 exist, matching countClasses.
    if (!info || index < 0 || index > 1) return kInvalidArgument;
    const FUID& id = index == 0 ? ProcessorId : ControllerId;
    *info = PClassInfo(id.toTUID(), PClassInfo::kManyInstances, index == 0 ? kVstAudioEffectClass : kVstComponentControllerClass,
                       "Reference Gain");
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString classId, FIDString interfaceId, void** object) override {
    if (!classId || !interfaceId || !object) return kInvalidArgument;
    *object = nullptr;
    FUnknown* made = nullptr;
    if (FUnknownPrivate::iidEqual(classId, ProcessorId.toTUID())) made = CReferenceGainEffect::create();
    if (FUnknownPrivate::iidEqual(classId, ControllerId.toTUID())) made = CReferenceGainController::create();
    // A class id matching neither FUID is refused here.
    if (!made) return kNoInterface;
    const tresult result = made->queryInterface(interfaceId, object);
    // Drops the reference create made: on success queryInterface has added the caller's own, and
    // on failure the object is freed.
    made->release();
    return result;
  }
};

// GetPluginFactory hands out this object's address; nothing is allocated for it.
CReferenceGainFactory Factory;

}  // namespace

extern "C" {
// The entry and exit hooks do nothing and report success.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
SMTG_EXPORT_SYMBOL bool bundleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool bundleExit() { return true; }
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return &Factory; }
}
