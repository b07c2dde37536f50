#pragma once
// One audio parameter of a plug-in instance, addressed by its dotted full name and owned by the
// instance's parameter collector.
#include <cstdint>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamSync.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CInitArray.h"
#include "Core/CPair.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "Core/cptr.h"

namespace qen {

class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamInfo;
class CAudioParamRegistry;
class CAudioParamUndoData;
struct CAudioParamSubscriber;

/// A parameter: its current values under its own recursive mutex, the default values of every
/// group, and the audio-side copy of the values with the events distributed in the current
/// cycle. Every change runs in one order: widening, undo, values, event for the audio thread,
/// enumerated presets, update notification, filters. Every operation takes the lock through a
/// CAudioParamSync joined to the caller's (or a new root when the caller gives none). Never
/// moves once made; lives as long as its collector. No operation reports an error: a change
/// that does not fit the layout is dropped by the storage.
class CAudioParam {
 public:
  /// The text touchPresetName writes into preset names.
  static const char* const UserPresetName;

  /// Undefined: no collector, no description, empty storages.
  CAudioParam() noexcept = default;
  /// Releases the registry list, the events, the audio-side values, the filter list, the group
  /// defaults and the values, in that order.
  ~CAudioParam();
  CAudioParam(const CAudioParam&) = delete;
  CAudioParam& operator=(const CAudioParam&) = delete;

  // --- changes ---
  /// Applies change: nothing while the parameter is locked; a change starting beyond its
  /// group's end is first widened by the default elements of the gap; the undo record of dist
  /// gets the values before and after (for storable or persistent parameters); the event goes
  /// to dist's list or the collector; listeners and filters are told, all under the lock.
  void setElements(const CAudioParamChangeData& change, CAudioParamSync* sync, const CAudioParamDist& dist);
  /// Sets group 0 of a described float parameter of element size 1 to the one element value
  /// (truncating; source, or this parameter when null; no undo; queued for the audio thread).
  void setSingleElement(double value, void* source, CAudioParamSync* sync);
  /// Sets one element of a text parameter to text (not truncating); other parameters ignore it.
  void setStringElement(int group, int element, const CString& text, void* source, CAudioParamSync* sync,
                        const CAudioParamDist& dist);
  /// Sets one element of a raw-data parameter to bytes (not truncating); bytes is emptied in
  /// every case, also when the parameter is of another kind.
  void moveRawDataElement(int group, int element, CByteBuffer& bytes, void* source, CAudioParamSync* sync,
                          const CAudioParamDist& dist);
  /// The text of an element of a text parameter (of the default element when the element does
  /// not exist); the empty string for other parameters. sync proves the caller holds the lock.
  CString getStringElement(int group, int element, CAudioParamSync& sync) const;
  /// Gives the parameter its description (not owned; it must outlive the parameter): values and
  /// group defaults take its layout and default groups. Nothing happens when the parameter
  /// already has a description of the same name and layout.
  void assignParamInfo(const CAudioParamInfo& info, CAudioParamSync* sync, const CAudioParamDist& dist);
  /// True when the parameter has a description or finds one: for the first pair (prefix,
  /// replacement) whose prefix begins the name, the definition named replacement + the rest of
  /// the name in the shared tree.
  bool forceDefined(const CStructArray<CPair<CString, CString>, 32>& prefixes, CAudioParamSync& sync,
                    const CAudioParamDist& dist);
  /// While locked, changes of the values are ignored (the host wrapper locks its bypass).
  void setLocked(bool locked, CAudioParamSync* sync);

  // --- subscribers, filters and the preset-name mark ---
  /// Subscribes a process: events (its list) at once gets the audio-side values of the groups
  /// it asked for and the matching events of the current cycle, then every matching event the
  /// collector distributes; storage takes the audio-side layout and defaults. Returns the
  /// subscription (null when memory is exhausted), owned by the collector's pool.
  CAudioParamSubscriber* registerSubscriber(CAudioEventList* events, CAudioParamStorage* storage, bool* changed,
                                            int groupFilter, int elementFilter);
  /// Ends a subscription; events already queued stay in the process's list.
  void unregisterSubscriber(CAudioParamSubscriber* subscriber);
  /// Appends filter (not owned) and replays the current layout and every group to it. The
  /// caller holds the parameter's lock through sync.
  void attachParamFilter(CAudioParamFilter* filter, CAudioParamSync& sync);
  /// After an interface edit of group: sets element 0 of that group of the preset-name
  /// parameter of each registry that stores this parameter to "User", recorded in undo.
  void touchPresetName(CAudioParamSync& sync, int group, CAudioParamUndoData* undo);
  /// Adds a registry to the list of registries holding the parameter, unless it is there.
  void addRegistry(CAudioParamRegistry* registry);
  /// Removes a registry from that list.
  void removeRegistry(CAudioParamRegistry* registry);

  // --- state ---
  /// The description, or null while undefined; guarded by the lock.
  const CAudioParamInfo* getInfo() const noexcept { return info; }
  /// The full name; the empty string before the collector set it.
  const CString& getName() const noexcept { return name ? *name : CString::EmptyString; }
  /// The owning collector, or null before it set the parameter up.
  CAudioParamCollector* getCollector() const noexcept { return collector; }
  /// True while changes are ignored; guarded by the lock.
  bool getIsLocked() const noexcept { return isLocked; }
  /// The default values of every group; guarded by the lock.
  const CAudioParamStorage& getGroupDefaults() const noexcept { return groupDefaults; }
  /// The audio-side values: every event of the cycles before the current one applied. Audio
  /// thread only.
  const CAudioParamStorage& getAudioValues() const noexcept { return audioValues; }
  /// The events distributed in the current cycle. Audio thread only.
  const CAudioEventList& getEvents() const noexcept { return events; }
  /// The registry whose enumerated presets follow the value, or null.
  CAudioParamRegistry* getEnumRegistry() const noexcept { return enumRegistry; }
  /// The first subscription of the parameter's list (follow next), or null.
  CAudioParamSubscriber* getFirstSubscriber() const noexcept { return firstSubscriber; }

 private:
  friend class CAudioParamCollector;
  friend class CAudioParamSync;

  // Step 2 of setElements: applies a change starting beyond its group's end as one change from
  // the end, the gap filled with default elements.
  void setWidenedElements(const CAudioParamChangeData& change, CAudioParamSync& sync, const CAudioParamDist& dist);
  // Steps 4 to 7 of setElements for an applied change: event, enumerated presets, update,
  // filters.
  void announceChange(const CAudioParamChangeData& change, CAudioParamSync& sync, const CAudioParamDist& dist);
  // A one-element change of an item parameter holding the item id of table.
  void setItemElement(int group, int element, double id, const CAudioParamData& table, void* source,
                      CAudioParamSync* sync, const CAudioParamDist& dist);
  // Queues the initial events of a new subscriber from the audio-side group g.
  void queueAudioGroup(CAudioParamSubscriber& subscriber, int g, int elementFilter);

  CSyncObject mutex;
  CAudioParamCollector* collector = nullptr;
  const CAudioParamInfo* info = nullptr;
  bool isLocked = false;
  const CString* name = nullptr;
  CAudioParamStorage values;
  CAudioParamStorage groupDefaults;
  CInitArray<cptr<CAudioParamFilter*>, 32> filters;
  CAudioParamSubscriber* firstSubscriber = nullptr;
  CAudioParamSubscriber* lastSubscriber = nullptr;
  CAudioParamStorage audioValues;
  CAudioEventList events;
  // Distribution counter value at which the parameter was last listed as touched; -1 so that
  // a parameter is listed even before the first distribution.
  std::int32_t eventCycle = -1;
  CAudioParamRegistry* enumRegistry = nullptr;
  CSyncObject registryMutex;
  CArray<CAudioParamRegistry*, 32> registries;
};

}  // namespace qen
