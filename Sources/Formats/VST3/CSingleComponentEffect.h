#pragma once
// The base of a VST3 effect whose component, processor and edit controller are one object: the
// SDK's EditController (parameters, component handler, connection point) with IComponent and
// IAudioProcessor and their bus lists added. The SDK copy the project builds on has none.
#include <cstdint>

#include "Core/CHostHeldCount.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace qen {

/// A single-component effect: the host reaches the same object as IComponent, IAudioProcessor
/// and IEditController. It keeps four bus lists (audio and event, input and output) and the last
/// accepted processing setup. Derived effects add their buses and parameters in initialize and
/// override the processing calls; terminate removes both again. Host calls come on the main
/// thread, except process (and what the host's audio thread calls around it).
class CSingleComponentEffect : private CHostHeldCount,
                               public Steinberg::Vst::EditController,
                               public Steinberg::Vst::IComponent,
                               public Steinberg::Vst::IAudioProcessor {
 public:
  /// No buses, no parameters; the setup is 32-bit realtime processing of 1024 samples at 44100 Hz.
  CSingleComponentEffect();

  // --- buses (main thread, between initialize and terminate) ---
  /// Appends an audio input bus; the list owns it. Null when the bus cannot be made.
  Steinberg::Vst::AudioBus* addAudioInput(const Steinberg::Vst::TChar* name, Steinberg::Vst::SpeakerArrangement arrangement,
                                          Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                          Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  /// Appends an audio output bus; the list owns it. Null when the bus cannot be made.
  Steinberg::Vst::AudioBus* addAudioOutput(const Steinberg::Vst::TChar* name, Steinberg::Vst::SpeakerArrangement arrangement,
                                           Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                           Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  /// Appends an event input bus of channels channels; the list owns it. Null when it cannot be made.
  Steinberg::Vst::EventBus* addEventInput(const Steinberg::Vst::TChar* name, Steinberg::int32 channels = 16,
                                          Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                          Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  /// Appends an event output bus of channels channels; the list owns it. Null when it cannot be made.
  Steinberg::Vst::EventBus* addEventOutput(const Steinberg::Vst::TChar* name, Steinberg::int32 channels = 16,
                                           Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                           Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  /// Removes every audio bus, input and output; the event buses stay.
  Steinberg::tresult removeAudioBusses();
  /// Removes every event bus, input and output; the audio buses stay.
  Steinberg::tresult removeEventBusses();
  /// Removes every bus.
  Steinberg::tresult removeAllBusses();

  // --- IPluginBase (both the component's and the controller's) ---
  /// The SDK's: keeps the host context; fails when the object is already initialised.
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  /// Removes every bus and parameter, releases the component handler and the host context.
  Steinberg::tresult PLUGIN_API terminate() override;
  /// As terminate, but the parameters stay (a call of the host's still running may read them);
  /// the next initialize or the object's end removes them.
  Steinberg::tresult terminateKeepingParameters();

  // --- IComponent ---
  /// Not implemented: component and controller are this one object.
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  /// Not implemented: the effect knows one io mode.
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  /// The number of buses of that media type and direction; 0 for an unknown pair.
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  /// Fills info for an existing bus; kInvalidArgument for an unknown type, direction or index.
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& info) override;
  /// Not implemented: no routing between event and audio buses is declared.
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  /// Activates or deactivates an existing bus; kInvalidArgument for an unknown one.
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  /// Ok; the effect does nothing on activation.
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  /// Not implemented here; the one state call of both the component and the controller.
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  /// Not implemented here; the one state call of both the component and the controller.
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // --- IAudioProcessor ---
  /// Gives the existing audio buses the host's arrangements, in order. Refuses (false,
  /// nothing changed) more arrangements than buses; kInvalidArgument for negative counts or
  /// missing arrays.
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  /// The arrangement of an existing audio bus; kInvalidArgument for an unknown one.
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arrangement) override;
  /// Ok for 32-bit samples only.
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  /// 0 samples.
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  /// Keeps the whole setup in processSetup; false, keeping the old one, for a sample size that
  /// canProcessSampleSize refuses.
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  /// Not implemented here.
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  /// Not implemented here.
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  /// No tail.
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // --- IEditController: the SDK's, marked as the host's calls (CControllerEntry, CHostCallEntry) ---
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID tag,
                                                               Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID tag,
                                                               Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;

  // --- FUnknown and FObject ---
  OBJ_METHODS(CSingleComponentEffect, Steinberg::Vst::EditController)
  /// IComponent and IAudioProcessor, then what the edit controller answers (IEditController,
  /// IEditController2, IPluginBase, IConnectionPoint, FUnknown).
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  REFCOUNT_METHODS(Steinberg::Vst::EditController)

 protected:
  ~CSingleComponentEffect() override = default;

  /// The thread that ran the instance's last block (0 before any): a host call it makes later (a
  /// value set after a block) never makes it the main thread. None here.
  virtual std::uintptr_t getProcessingThread() const noexcept { return 0; }

  /// The list of that media type and direction; null for an unknown pair.
  Steinberg::Vst::BusList* getBusList(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir);
  /// The bus at index of that list; null for an unknown list or index.
  Steinberg::Vst::Bus* findBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, Steinberg::int32 index);

  /// The setup of the last accepted setupProcessing.
  Steinberg::Vst::ProcessSetup processSetup;
  Steinberg::Vst::BusList audioInputs;
  Steinberg::Vst::BusList audioOutputs;
  Steinberg::Vst::BusList eventInputs;
  Steinberg::Vst::BusList eventOutputs;
};

}  // namespace qen
