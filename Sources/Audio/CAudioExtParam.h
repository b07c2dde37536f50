#pragma once
// A host-automation parameter ("audio:ext-param"): one element of one audio parameter, exposed
// to the host as a normalised value with a short name, a label, a default, a read-out and text
// entry.
#include <atomic>

#include "Audio/CAudioExtParamEchoes.h"
#include "Audio/CAudioParamHandOff.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CUpdateListener.h"

namespace qen {

class CAudioBlockCounter;
class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamSync;
struct CAudioParamStorageInfo;

/// Exposes value position 0 of element "element-index" of group "group" of the parameter
/// "param-name" of the collector "param-collector", through the converter of position 0 of
/// the parameter's description. Host values come in through setAutomationValueFromHost; every
/// other change of the element is reported to the host bridge once per lock scope, after the
/// parameter's lock is released, with the latest value. Without a description the operations
/// answer neutral values and host values are only remembered. Every operation takes the
/// parameter's lock but getLastAutomationValue: the last automation value is written under it
/// and read from any thread without it.
class CAudioExtParam : public CObject, public CUpdateListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// The longest "ext-name" the host is given.
  static constexpr int MaxExtNameLength = 7;

  /// Creator of "audio:ext-param": bound to nothing until init.
  static CObject* create();

  CAudioExtParam() = default;
  /// Leaves the collector's update notifier.
  ~CAudioExtParam() override;

  /// Binds the collector and the parameter, checks "ext-name" (1 to 7 characters), listens to
  /// the parameter's changes and computes the first automation value (nothing is reported).
  CErrorCode init() override;
  /// Leaves the update notifier, then releases the object's other listeners.
  void releaseListeners() override;

  /// Applies a value the host set (main thread or audio thread): clamped into 0..1, a NaN
  /// ignored; the element takes the real value (elements missing before it take their
  /// defaults, in the same change), and the host is not told back. On the audio thread it
  /// waits for no other thread: while another one holds the parameter or delivers the
  /// collector's updates, the value waits in a slot (a later one replaces it) for
  /// applyHandedOffValue. A host that sends the values it is told back (noteToldToHost) sends
  /// each once, maybe after a newer step of an edit that went on: that value changes nothing
  /// (see CAudioExtParamEchoes).
  void setAutomationValueFromHost(double value);
  /// The host wrapper is about to tell a host that sends every value it is told back (main
  /// thread, outside the host's calls, no lock held) the automation value value: while the
  /// parameter still holds it, the value is waited for from the host's blocks to come, once.
  void noteToldToHost(double value);
  /// True while a value told to the host is waited for: a host value that is no news to the
  /// host wrapper (the value held) may still be one sent back, and is handed in all the same.
  /// Any thread.
  bool isEchoAwaited() const noexcept { return !echoes.isEmpty(); }
  /// Applies the value waiting in the slot, when there is one and neither the parameter nor
  /// the collector's deliveries are held by another thread; true when none waits any more.
  /// // audio thread
  bool applyHandedOffValue();
  /// Applies the value waiting in the slot, if any, on a thread that may wait for the
  /// parameter (main thread, where no block can come to take it); true when one was applied.
  bool settleHandedOffValue();
  /// The real value of the exposed element at automation value value (clamped into 0..1) and
  /// the layout of the parameter's values, which a change carrying it has; false without a
  /// description, for a NaN, or for elements of more than one value. Nothing is changed.
  bool getRealValueOf(double value, double& real, CAudioParamStorageInfo& layout);
  /// The default element as an automation value; 0.5 without a description.
  double getDefAutomationValue();
  /// The label of the converter; empty without a description.
  CString getLabel();
  /// For a list of named values (an enumeration converter), the number of values minus one,
  /// so a host steps between them; 0 for a continuous parameter or without a description.
  int getStepCount();
  /// The host read-out of the last automation value; empty without a description.
  CString getParameterReadout();
  /// The host read-out of automation value value; empty without a description.
  CString getParameterReadoutVal(double value);
  /// The automation value of a text the user typed in the host (the default element's when the
  /// text does not parse); 0.5 without a description. parsed, when given, tells whether the
  /// first converter parsed the text.
  double getAutomationValueFromString(const CString& text, bool* parsed = nullptr);
  /// Recomputes the automation value from the element under sync (the caller's lock scope on
  /// the parameter) and, when it moved (or evenUnmoved) and a bridge is set, queues a report on
  /// sync's root scope. Returns the value; 0 without a description.
  double updateAutomationValue(CAudioParamSync& sync, bool evenUnmoved = false);
  /// Recomputes for a change of the element made by anybody but this object, and for every
  /// change of the layout; a host value still waiting in the slot is older than either and is
  /// dropped.
  void onUpdate(const CUpdateData* data) override;
  /// True for a layout change and for a change of the exposed element by anybody but this
  /// object: only those move the automation value.
  bool wantsUpdate(const CUpdateData* data) const override;

  /// The name the host shows.
  const CString& getExtName() const noexcept { return extName; }
  /// The exposed parameter; null before init.
  CAudioParam* getParam() const noexcept { return param; }
  /// The exposed group and element.
  int getGroup() const noexcept { return group; }
  int getElementIndex() const noexcept { return elementIndex; }
  /// The host's index of this parameter.
  int getHostIndex() const noexcept { return hostIndex; }
  /// Set by the host wrapper: the host's index of this parameter.
  void setHostIndex(int index) noexcept { hostIndex = index; }
  /// Set by the host wrapper before it applies host values: where reports go (not owned).
  void setHostBridge(CAudioExtParamHostBridge* bridge) noexcept { hostBridge = bridge; }
  /// Set by the host wrapper with the bridge: the count of the host's blocks and stops, by which
  /// a value told to the host is waited for (not owned; null: waited for by time alone).
  void setHostBlocks(const CAudioBlockCounter* blocks) noexcept { hostBlocks = blocks; }
  /// Set by a host wrapper that keeps a copy of the value for the host to read (null: none; not
  /// owned, kept until set again): it takes every automation value the parameter takes, the
  /// host's own included, under the parameter's lock, so that it follows the parameter in its
  /// order. Main thread, while no host value comes.
  void setHostCopy(std::atomic<double>* copy) noexcept { hostCopy = copy; }
  /// True while a host value handed on the audio thread waits for the parameter; any thread.
  bool isHostValueWaiting() const noexcept { return handOff.isWaiting(); }
  /// The automation value last taken from the host or last reported; any thread, without the
  /// parameter's lock, while the audio thread applies host values.
  double getLastAutomationValue() const noexcept { return lastAutomationValue.load(std::memory_order_relaxed); }

 private:
  // Whether the calling thread is the one processing audio or inside an audio call.
  bool isProcessingThread() const noexcept;
  // Takes the host value value under sync (a root scope on the parameter).
  void applyHostValue(double value, CAudioParamSync& sync);
  // applyHostValue of the parameter self, for the hand-off.
  static void applyHandedOff(void* self, double value, CAudioParamSync& sync);
  // The default element's value (position 0) of the values held by sync; 0 when there is none.
  double defaultRealValue(CAudioParamSync& sync) const;
  // Whether the host value value sends back a value it was told (see CAudioExtParamEchoes);
  // the copy then keeps the value held. Under the parameter's lock.
  bool isEcho(double value) noexcept;
  // Where the host stands now, by which a told value is waited for.
  CAudioExtParamEchoes::CHostMark hostMark() const noexcept;

  CAudioParamCollector* collector = nullptr;
  CString extName;
  int group = 0;
  int elementIndex = 0;
  CAudioParam* param = nullptr;
  int hostIndex = 0;
  CAudioExtParamHostBridge* hostBridge = nullptr;
  const CAudioBlockCounter* hostBlocks = nullptr;
  std::atomic<double>* hostCopy = nullptr;
  // The values told to a host that sends them back, until they come back (under the
  // parameter's lock).
  CAudioExtParamEchoes echoes;
  // Written under the parameter's lock; a host reads it during blocks without the lock.
  std::atomic<double> lastAutomationValue{0.0};
  static_assert(std::atomic<double>::is_always_lock_free, "the audio thread writes it without waiting");
  // A host value the audio thread could not apply yet.
  CAudioParamHandOff handOff;
};

}  // namespace qen
