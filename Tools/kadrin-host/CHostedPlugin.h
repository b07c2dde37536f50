#pragma once
// One instance of a plug-in's audio effect as a host holds it: the component with its
// processor, the edit controller (the component itself, or the controller class it names,
// connected to it), the host context they were initialised with, and the VST3 call order
// around processing.
#include <string>
#include <vector>

#include "Core/CErrorCode.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace qen {

/// One plug-in instance, made from a loaded module (which must outlive it). Main thread only,
/// except what the processor does inside process. Not copyable: the instance holds its host
/// context, which the plug-in may keep a pointer to.
class CHostedPlugin {
 public:
  /// No instance yet.
  CHostedPlugin();
  CHostedPlugin(const CHostedPlugin&) = delete;
  CHostedPlugin& operator=(const CHostedPlugin&) = delete;
  /// Closes the instance as close() does.
  ~CHostedPlugin();

  /// Makes an instance of the audio-effect class className of module (the first audio effect
  /// when className is empty) and initialises it; its controller is the component when that
  /// is one, otherwise the controller class the component names, made, initialised and
  /// connected to it. An instance already open is closed first. On failure nothing stays open
  /// and the error names what failed.
  CErrorCode open(const CHostModule& module, const char* className);
  /// Stops processing when it runs, disconnects, terminates the controller and the component
  /// and releases them; nothing when not open.
  void close();

  /// Terminates the component (and a separate controller) and initialises it again with the
  /// same host context, as a host does that resets an instance; the connection and the
  /// controller's view of the component's state are made again.
  CErrorCode reinitialize();

  /// True between a successful open and close.
  bool isOpen() const noexcept { return component != nullptr; }
  /// The class the instance was made of.
  const Steinberg::PClassInfo2& getClassInfo() const noexcept { return classInfo; }
  /// True when component and controller are one object.
  bool isSingleComponent() const noexcept { return controllerIsComponent; }
  Steinberg::Vst::IComponent* getComponent() const noexcept { return component; }
  Steinberg::Vst::IAudioProcessor* getProcessor() const noexcept { return processor; }
  Steinberg::Vst::IEditController* getController() const noexcept { return controller; }

  /// Asks for a main input of inputChannels and a main output of outputChannels (mono and
  /// stereo by their names, others as the first channels of the speaker list); fails with the
  /// counts when the plug-in refuses them.
  CErrorCode arrangeBuses(Steinberg::int32 inputChannels, Steinberg::int32 outputChannels);
  /// The channel counts of the plug-in's audio buses in direction, in bus order.
  std::vector<Steinberg::int32> getAudioBusChannels(Steinberg::Vst::BusDirection direction) const;

  /// The parameter named name: its title or short title in any case, or its id in decimal;
  /// an error naming it when the controller has none.
  CErrorCode findParameter(const CString& name, Steinberg::Vst::ParameterInfo& info) const;
  /// Sets parameter id to the normalised value (0 to 1) through the controller; for a plug-in
  /// whose controller is a separate object the value also waits for the processor's next
  /// block. Fails for a value outside 0 to 1 or a parameter the controller refuses.
  CErrorCode setParameter(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalised);
  /// Sets parameter id to the value the plug-in reads from text (its own fromString); fails,
  /// changing nothing, for text it cannot read.
  CErrorCode setParameterText(Steinberg::Vst::ParamID id, const CString& text);
  /// The plug-in's text of parameter id at the normalised value.
  CString getParameterText(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalised) const;
  /// Moves the values set for the processor (see setParameter) to offset 0 of changes. Points
  /// changes has no room for stay waiting. // audio thread
  void takePendingChanges(CHostParameterChanges& changes) noexcept;

  /// Writes the component's state to the file path: a new file renamed over an older one
  /// once complete, so a failed save leaves the older file as it was; a device or pipe is
  /// written into.
  CErrorCode saveState(const CString& path) const;
  /// Gives the component (and a separate controller) the state in the file path; a state the
  /// plug-in refuses is an error, and what it keeps then is the plug-in's business.
  CErrorCode loadState(const CString& path);
  /// The component's state as bytes.
  CErrorCode getState(std::string& bytes) const;
  /// Gives the component (and a separate controller) the state in bytes.
  CErrorCode setState(const std::string& bytes);

  /// setupProcessing with setup, setActive(true), setProcessing(true) (which may answer
  /// kNotImplemented, the SDK's default, as well as kResultOk); on failure the steps that were
  /// taken are undone.
  CErrorCode startProcessing(Steinberg::Vst::ProcessSetup& setup);
  /// setProcessing(false) and setActive(false); nothing when not started.
  void stopProcessing();
  /// True between startProcessing and stopProcessing.
  bool isProcessing() const noexcept { return processing; }

 private:
  CErrorCode openController(const CHostModule& module);
  void connect();
  void disconnect();
  CErrorCode pluginError(const char* what) const;
  // The title of parameter id, or its id in decimal when the controller does not know it.
  CString titleOf(Steinberg::Vst::ParamID id) const;

  // The host context lives as long as the plug-in may use it: it is not reference counted
  // away by the plug-in's release.
  Steinberg::Vst::HostApplication host;
  Steinberg::PClassInfo2 classInfo;
  Steinberg::IPtr<Steinberg::Vst::IComponent> component;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerPoint;
  bool controllerIsComponent = false;
  bool controllerInitialised = false;
  bool processing = false;
  struct CPendingValue {
    Steinberg::Vst::ParamID id;
    Steinberg::Vst::ParamValue value;
  };
  std::vector<CPendingValue> pending;
};

}  // namespace qen
