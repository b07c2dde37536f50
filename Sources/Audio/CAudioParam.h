#pragma once
// One audio parameter of a plug-in instance, addressed by its dotted full name and owned by the
// instance's parameter collector.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamImportRead.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamSync.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CInputStream.h"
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
class CUpdateListener;
struct CAudioParamSubscriber;
struct CAudioParamUpdateData;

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
  /// forceDefined for a caller that found the definition already: description is the one
  /// forceDefined would find, given to a parameter that has none; always true.
  bool forceDefined(const CAudioParamInfo& description, CAudioParamSync& sync, const CAudioParamDist& dist);
  /// While locked, changes of the values are ignored (the host wrapper locks its bypass).
  void setLocked(bool locked, CAudioParamSync* sync);

  // --- reset, import and export ---
  /// Resets from the group defaults: every group for a group below 0 (groups without defaults
  /// are emptied), the whole group for element -1, else the one element (the default of group
  /// 0, element 0 with fromFirst). Nothing for a parameter without a description or a group at
  /// or beyond the current group count.
  void resetElement(int group, int element, CAudioParamSync* sync, const CAudioParamDist& dist, bool fromFirst);
  /// Resets from the default elements of the values: every group for a group below 0 (group 0
  /// takes the defaults, the others are emptied), the whole group for element -1 (group 9999:
  /// the description's layout and defaults again), else the one element (truncating when
  /// truncate is set) to the first default element. Group 9999 with element e above 0 extends
  /// the default elements by element e of the description, and only logs when there are not
  /// exactly e default elements. Nothing for a parameter without a description.
  void resetToDefaults(int group, int element, bool truncate, CAudioParamSync* sync, const CAudioParamDist& dist);
  /// Replaces out by the exported form: the description's full name as a stream string, then
  /// the values' stored form, of every group for row -1, else of group row. A write error is
  /// logged and dropped; a parameter without a description exports nothing (out empty).
  void exportStorage(CByteBuffer& out, CAudioParamSync* sync, int row);
  /// Reads an exported form (its name is skipped, not compared). toDefaults: the group
  /// defaults take its groups, silently. Group -1: the values take all its groups (undo records
  /// every group before and after; vanished groups are announced emptied). Otherwise the form's
  /// group 0 goes to group (element -1: all of it; else its first element to element), or, when
  /// the form holds no element, the target is reset as resetToDefaults does. Loaded values are
  /// clamped to the description's ranges, and its groups cut to their first element for a
  /// single-element description. A form that cannot be read fails and changes
  /// nothing, the undo record included. A locked parameter succeeds unchanged. read (when
  /// given) is what checkImport kept for this import; it is taken when still current.
  CErrorCode importStorage(const CByteBuffer& in, CAudioParamSync* sync, bool toDefaults, const CAudioParamDist& dist,
                           int group, int element, bool truncate, CAudioParamImportRead* read = nullptr);
  /// Reads in as importStorage with the same toDefaults and group would, and fails where it
  /// would fail; changes nothing. An undefined parameter reads it as it would once description
  /// (when given) defined it, and stays undefined. A locked parameter succeeds. read (when
  /// given) keeps what was read for that importStorage.
  CErrorCode checkImport(const CByteBuffer& in, CAudioParamSync* sync, bool toDefaults, int group,
                         const CAudioParamInfo* description = nullptr, CAudioParamImportRead* read = nullptr);
  /// Checks the bytes of one raw-data value; an error refuses them.
  using RawDataCheck = CErrorCode (*)(const CByteBuffer& bytes);
  /// From now on importStorage and checkImport of a raw-data parameter fail, changing nothing,
  /// when check (null: none) refuses one of the values read.
  void setRawDataCheck(RawDataCheck check, CAudioParamSync* sync);
  /// Reads in as importStorage with the same toDefaults and group would for a parameter of
  /// that name not made yet, once description defined it, and fails where it would fail.
  static CErrorCode checkNewImport(const CString& name, const CAudioParamInfo& description, const CByteBuffer& in,
                                   bool toDefaults, int group, CAudioParamImportRead* read = nullptr);

  // --- subscribers, filters and the preset-name mark ---
  /// Subscribes a process: events (its list) at once gets the audio-side values of the groups
  /// it asked for and the matching events of the current cycle, then every matching event the
  /// collector distributes; storage takes the audio-side layout and defaults. Returns the
  /// subscription (null when memory is exhausted), owned by the collector's pool.
  CAudioParamSubscriber* registerSubscriber(CAudioEventList* events, CAudioParamStorage* storage, bool* changed,
                                            int groupFilter, int elementFilter);
  /// Ends a subscription; events already queued stay in the process's list.
  void unregisterSubscriber(CAudioParamSubscriber* subscriber);
  /// The elements of group g that the subscribed processes read, for values of layout: one
  /// past the last element a subscription names (element 0 alone of a single-element layout),
  /// 0 when none reads the group, -1 when one reads every element. Main thread; takes the
  /// collector's subscription lock, so the caller must not hold the parameter's lock.
  int getReadElementCount(int g, const CAudioParamStorageInfo& layout) const;
  /// Appends filter (not owned) and replays the current layout and every group to it. The
  /// caller holds the parameter's lock through sync.
  void attachParamFilter(CAudioParamFilter* filter, CAudioParamSync& sync);
  /// Removes filter from the filter list (its first entry); the caller holds the parameter's
  /// lock through sync.
  void detachParamFilter(CAudioParamFilter* filter, CAudioParamSync& sync);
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
  /// Whether a change made by sender (null: none) would be told to no listener: none is
  /// attached but sender itself, which declines changes it makes, and no filter or enumerated
  /// preset follows the value. Under the parameter's lock; a listener may attach right after.
  bool isChangeUnheard(const CUpdateListener* sender) const noexcept {
    const void* sole = soleListener.load(std::memory_order_acquire);
    return (sole == this || (sender && sole == sender)) && filters.getItemCount() == 0 && !enumRegistry;
  }
  /// The registry whose enumerated presets follow the value, or null.
  CAudioParamRegistry* getEnumRegistry() const noexcept { return enumRegistry; }
  /// The first subscription of the parameter's list (follow next), or null.
  CAudioParamSubscriber* getFirstSubscriber() const noexcept { return firstSubscriber; }

 private:
  friend class CAudioParamCollector;
  friend class CAudioParamSync;

  // Called by the collector, with its listener tables locked, when the parameter's listeners
  // change: their number and the one listener when there is exactly one. Any thread.
  void noteListeners(int count, const CUpdateListener* sole) noexcept;
  // Whether update must go through the collector: false when no listener is attached, or when
  // the only one is dist's sending listener and declines it.
  bool isUpdateHeard(const CAudioParamUpdateData& update, const CAudioParamDist& dist) const;
  // Step 2 of setElements: applies a change starting beyond its group's end as one change from
  // the end, the gap filled with default elements.
  void setWidenedElements(const CAudioParamChangeData& change, CAudioParamSync& sync, const CAudioParamDist& dist);
  // Steps 4 to 7 of setElements for an applied change: event, enumerated presets (unless
  // withEnumPresets is clear), update, filters.
  void announceChange(const CAudioParamChangeData& change, CAudioParamSync& sync, const CAudioParamDist& dist,
                      bool withEnumPresets = true);
  // Applies a truncating change of group g from element 0 holding count elements of values,
  // with layout and table, and this parameter as source.
  void setGroupElements(int g, int count, const double* values, const CAudioParamStorageInfo& layout,
                        const CAudioParamData& table, CAudioParamSync& sync, const CAudioParamDist& dist);
  // A one-element change of an item parameter holding the item id of table.
  void setItemElement(int group, int element, double id, const CAudioParamData& table, void* source,
                      CAudioParamSync* sync, const CAudioParamDist& dist);
  // Applies a one-element change at element of group holding the esize values of value, with
  // layout, table and source.
  void setOneElement(int group, int element, bool truncate, const double* value, const CAudioParamStorageInfo& layout,
                     const CAudioParamData& table, void* source, CAudioParamSync& sync, const CAudioParamDist& dist);
  // Group 9999 with element e above 0 of resetToDefaults and importStorage: the default
  // elements followed by the element last of lastLayout (an item id of lastTable for item
  // data); nothing when that layout's element differs from the values' in size or kind.
  void extendDefaultElements(int e, const double* last, const CAudioParamStorageInfo& lastLayout,
                             const CAudioParamData& lastTable, CAudioParamSync& sync, const CAudioParamDist& dist);
  // Reads an exported form for importStorage into loaded: the values' layout for group -1, the
  // group defaults' with toDefaults, else the description's.
  CErrorCode readImport(const CByteBuffer& in, bool toDefaults, int group, CAudioParamStorage& loaded) const;
  // readImport of a parameter named name whose values (or group defaults, with toDefaults)
  // are like, with description (null: undefined) and check (null: none).
  static CErrorCode readExported(const CByteBuffer& in, bool toDefaults, int group, const CAudioParamStorage& like,
                                 const CAudioParamInfo* description, RawDataCheck check, const CString& name,
                                 CAudioParamStorage& loaded);
  // Marks read as holding what was read by description and check over like.
  static void keepRead(CAudioParamImportRead& read, const CAudioParamStorage& like, const CAudioParamInfo* description,
                       RawDataCheck check) noexcept;
  // Whether read holds what readImport with toDefaults would read now.
  bool isReadCurrent(const CAudioParamImportRead& read, bool toDefaults) const noexcept;
  // The all-groups case of importStorage with the loaded values.
  void importAllGroups(CAudioParamStorage& loaded, CAudioParamSync& sync, const CAudioParamDist& dist);
  // The one-group case of importStorage with the loaded values.
  void importGroup(CAudioParamStorage& loaded, CAudioParamSync& sync, const CAudioParamDist& dist, int group,
                   int element, bool truncate);
  // Queues the initial events of a new subscriber from the audio-side group g.
  void queueAudioGroup(CAudioParamSubscriber& subscriber, int g, int elementFilter);
  // Whether the audio side takes change, distributed now: not when it is older than the
  // latest change the audio side took and that one set all it sets (the values it would bring
  // back were replaced before it arrived); a stamped change taken that is the latest so far
  // becomes the mark. // audio thread
  bool takeOnAudioSide(const CAudioParamChangeData& change) noexcept {
    if (change.stamp <= audioMark.stamp) return change.stamp == 0 || takesLateChange(change);
    audioMark = CAudioSideMark{change.stamp, change.group, change.first, change.count, change.isTruncating};
    return true;
  }
  // takeOnAudioSide of a change older than the mark. // audio thread
  bool takesLateChange(const CAudioParamChangeData& change) const noexcept;
  // The audio side's element count of group g: the audio-side values with the current
  // cycle's events applied. // audio thread
  int audioElementCount(int g) const noexcept;

  // Waited for by polling (CAudioParamSync): a block takes it by trylock, and its release must
  // wake nobody.
  CSyncObject mutex;
  CAudioParamCollector* collector = nullptr;
  const CAudioParamInfo* info = nullptr;
  bool isLocked = false;
  RawDataCheck rawDataCheck = nullptr;
  const CString* name = nullptr;
  CAudioParamStorage values;
  CAudioParamStorage groupDefaults;
  CInitArray<cptr<CAudioParamFilter*>, 32> filters;
  CAudioParamSubscriber* firstSubscriber = nullptr;
  CAudioParamSubscriber* lastSubscriber = nullptr;
  CAudioParamStorage audioValues;
  CAudioEventList events;
  // The stamp of the latest change made; under the lock.
  std::uint64_t lastStamp = 0;
  // The latest change the audio side took: its stamp and the elements it set. Audio thread.
  struct CAudioSideMark {
    std::uint64_t stamp = 0;
    std::int32_t group = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
    bool isTruncating = false;
  } audioMark;
  // Distribution counter value at which the parameter was last listed as touched; -1 so that
  // a parameter is listed even before the first distribution.
  std::int32_t eventCycle = -1;
  CAudioParamRegistry* enumRegistry = nullptr;
  CSyncObject registryMutex;
  CArray<CAudioParamRegistry*, 32> registries;
  // The listeners of the parameter as a sender reads them without the collector's tables: this
  // parameter's own address while none is attached, the listener while exactly one is, null
  // while more are.
  std::atomic<const void*> soleListener{this};
};

}  // namespace qen
