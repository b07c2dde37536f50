#pragma once
// Where a parameter change goes besides the parameter's values.

namespace qen {

class CAudioEventList;
class CAudioParamUndoData;
class CUpdateListener;

/// The undo record a change is recorded in, the event list its event is queued into, whether
/// the collector hands it to the processes at once, and the listener making it. Owns nothing.
struct CAudioParamDist {
  /// No undo record, the collector's queue, not immediate.
  CAudioParamDist() noexcept = default;
  CAudioParamDist(CAudioParamUndoData* undoData, CAudioEventList* eventList, bool isImmediate) noexcept
      : undoData(undoData), eventList(eventList), isImmediate(isImmediate) {}

  /// Record to fill with the values before and after the change, or none.
  CAudioParamUndoData* undoData = nullptr;
  /// List to queue the change's event into, or none for the collector's queue.
  CAudioEventList* eventList = nullptr;
  /// Without eventList: the collector hands the event to the subscribers at once instead of
  /// queuing it for the audio thread.
  bool isImmediate = false;
  /// The listener of the parameter that makes the change, if the change comes from one: while
  /// it is the parameter's only listener and declines the update, the update is not sent.
  const CUpdateListener* sendingListener = nullptr;
};

}  // namespace qen
