#pragma once
// The parameter collector ("audio:param-collector"), one per plug-in instance: owns every
// parameter, offers parameters to the registries, and hands changes from the editing threads
// to the audio thread.
#include <cstdint>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamSubscriber.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateNotifier.h"
#include "Core/cptr.h"

namespace qen {

class CAudioEnv;
class CAudioParamRegistry;

/// Owns the parameters of an instance under their full names (a parameter never moves and
/// lives as long as the collector) and is the update notifier through which every change is
/// announced (listeners attach with the parameter as key). Changes queued for the audio thread
/// by other threads wait in the pending list under the environment's spin lock, those of the
/// audio call's own thread in a list of its own without a lock; the audio thread takes both
/// (the pending list only when the lock is free) and distributes them: the previous cycle's
/// events are committed to the parameters' audio-side values and each new event goes by
/// reference to every matching subscriber.
class CAudioParamCollector : public CObject, public CUpdateNotifier {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// An empty collector (creator of "audio:param-collector").
  static CObject* create();

  CAudioParamCollector();
  /// Frees the touched list and the registry tables (not the registries), destroys every
  /// parameter and frees the pending list.
  ~CAudioParamCollector() override;

  /// Binds the environment named by "env" (required); its look-up error is passed up.
  CErrorCode init() override;

  /// The parameter of that full name, created undefined on first request; never null, the same
  /// for the same name. Any thread.
  CAudioParam* getParam(const CString& fullName);
  /// The parameter of that full name when it exists, else null; never creates one. Any thread.
  CAudioParam* findParam(const CString& fullName);
  /// Enters a registry under the length of its hierarchy prefix (longer prefixes first).
  void registerRegistry(CAudioParamRegistry* registry);
  /// Removes a registry; nothing when it was never registered.
  void unregisterRegistry(CAudioParamRegistry* registry);
  /// The first registry whose full name is fullName, or null.
  CAudioParamRegistry* getRegistry(const CString& fullName);
  /// Offers every parameter to the registries and enables them (after releasing the collector
  /// lock); from then on new parameters are offered when made. Later calls do nothing.
  void enableRegistries();
  /// True once enableRegistries ran.
  bool getRegistriesEnabled() const noexcept { return registriesEnabled; }

  /// Queues a change already applied to param's values: immediate, straight into the
  /// parameter's current-cycle events and to its subscribers (only where no distribution can
  /// run meanwhile); from the thread of a block or an audio call (CAudioEnv::blockThread,
  /// callThread), onto the list of its own without a lock; from any other thread, onto the
  /// pending list, its event made outside the lock. A change is merged into a waiting event of
  /// the same parameter and group unless it comes from inside a block, so that what waits for
  /// the next block stays one event per parameter and group.
  void addEvent(CAudioParam* param, const CAudioParamChangeData& change, bool immediate);
  /// Hands a batch to the pending list in one step: the list itself becomes the pending list
  /// when none is pending (list is then empty), else its events are merged into or appended
  /// to the pending list by reference and the caller still owns (and then clears) its list.
  /// From the audio call's thread, the events are appended to its own list by reference.
  void attachEventList(CPtrKeeper<CAudioEventList*>& list);
  /// Off the audio thread: makes this thread's cache of the block pool hold what the audio
  /// thread's first blocks take for count changes (a pending list of count events with its
  /// entries, and the events) and for a change of each parameter to its current values (its
  /// event and what applying it copies), by making such things and giving their blocks back;
  /// the list of parameters a block touched gets room for every parameter.
  /// A wrapper calls this in its instance's own cache, where every audio call works, so that
  /// its first blocks draw on nothing another thread can empty meanwhile, whichever thread
  /// runs them. False when memory is out.
  bool reserveEventMemory(int count) noexcept;
  /// Moves the pending list out (null when nothing is pending). The caller holds the
  /// environment's spin lock. // audio thread
  CAudioEventList* detachPendingList() noexcept { return pending.detach(); }
  /// Keeps list, emptied by the caller, for the next pending list to start from, so that
  /// queuing a change makes no new list and its entries are reused; when one is kept already,
  /// the caller keeps list. The caller holds the environment's spin lock. // audio thread
  void keepSpareList(CPtrKeeper<CAudioEventList*>& list) noexcept {
    if (!spare) spare = list.detach();
  }
  /// detachPendingList when the environment's spin lock is free (else the pending list waits
  /// for a later look), then takeOwnEvents; list receives what waits (empty when nothing does)
  /// and must hold none. // audio thread
  void takePendingList(CPtrKeeper<CAudioEventList*>& list) noexcept;
  /// True when the audio call's thread made changes that wait for a distribution. // audio thread
  bool hasOwnEvents() const noexcept { return ownEvents && !ownEvents->isEmpty(); }
  /// Counts the changes the audio call's thread queued, as CAudioEnv::lockedChanges counts
  /// those of the other threads. // audio thread
  std::uint32_t getOwnChangeCount() const noexcept { return ownChangeCount; }
  /// Adds the changes the audio call's thread made to list, after its events (list becomes the
  /// thread's list when it holds none). // audio thread
  void takeOwnEvents(CPtrKeeper<CAudioEventList*>& list) noexcept;
  /// Keeps list, emptied by the caller, for the audio call's thread's next list, when it has
  /// none kept; otherwise the caller keeps list. // audio thread
  void keepOwnSpareList(CPtrKeeper<CAudioEventList*>& list) noexcept {
    if (!ownSpare) ownSpare = list.detach();
  }
  /// Commits the events distributed last time to the parameters' audio-side values, then hands
  /// each event of list to its parameter and every matching subscriber. No list: nothing
  /// happens. The caller keeps the list; with takeReferences, emptied, as the list's
  /// references moved to the parameters (no count goes up and down). // audio thread
  void distributeEvents(CPtrKeeper<CAudioEventList*>& list, bool takeReferences = false) noexcept;

  /// The full name an old parameter name stands for, and how many processes entered it.
  struct CParamNameRemap {
    CString newName;
    int useCount = 0;
  };

  /// Enters a remap of oldName to newName, or renews the entry of oldName: it then maps to
  /// newName for every process that entered it, and counts one more use. No lock: only while
  /// the graph is built or torn down.
  void addParamNameRemap(const CString& oldName, const CString& newName);
  /// Counts one use of the entry of oldName less and erases it after its last use; nothing
  /// when there is no entry.
  void removeParamNameRemap(const CString& oldName);
  /// True when fullName has an entry naming another parameter: it must get no parameter of
  /// its own.
  bool isParamRemapped(const CString& fullName) const;
  /// The parameter at the end of fullName's remap chain (getParam of the last name); never
  /// null. A chain that comes back to a name it passed ends there, with a log line.
  CAudioParam* getParamRemapped(const CString& fullName);
  /// The remap entries by old full name.
  const CMap<CString, CParamNameRemap>& getParamNameRemaps() const noexcept { return nameRemaps; }

  /// The environment; null before init.
  CAudioEnv* getEnv() const noexcept { return env; }
  /// Number of distributions that carried a list.
  int getDistributionCount() const noexcept { return distributionCount; }
  /// Number of parameters that received events in the current cycle.
  int getTouchedCount() const noexcept { return touchedCount; }
  /// The registries, longest prefix first.
  const CInitArray<cptr<CAudioParamRegistry*>, 32>& getRegistries() const noexcept { return registryList; }

 private:
  friend class CAudioParam;

  // Keeps each parameter's count of listeners (the filter is the parameter's address) where
  // its senders read it.
  void listenersChanged(long filter, int count, CUpdateListener* sole) noexcept override;
  // Whether the calling thread is the audio call's (its changes go to its own list), and then
  // whether they merge: always but inside a block.
  bool isOwnThread(bool& merging) const noexcept;
  // The audio call's thread's own list, made (or taken from its spare) when it has none, with
  // one more change counted; null when no list can be had. // audio thread
  CAudioEventList* ownListForChange() noexcept;
  // Queues a change of the audio call's thread on its own list. // audio thread
  void addOwnEvent(CAudioParam* param, const CAudioParamChangeData& change, bool merging) noexcept;
  // Queues another thread's change on the pending list; nothing but list links and the merge
  // of a change into a waiting event happen under the lock.
  void addPendingEvent(CAudioParam* param, const CAudioParamChangeData& change);
  // Sets a parameter up on its first request; the collector lock is held.
  void initParam(CAudioParam& param, const CString& fullName);
  // Offers param to the enumerated registries, else to every other one; the lock is held.
  void offerParam(CAudioParam& param, const CString& fullName);
  // Rebuilds the registry list from the map, longest prefix first; the lock is held.
  void updateRegLists();
  // Lists param as touched once per cycle and hands event to its matching subscribers.
  void addParamEvent(CAudioParam& param, CAudioEvent* event) noexcept;  // audio thread
  // Grows the touched list by half plus one, keeping it when memory is exhausted (false).
  bool growTouched() noexcept;
  // Makes this thread's cache of the block pools hold count free blocks of size (false when
  // memory is out): an instance's cache then carries them, out of reach of the other threads
  // that draw on the shared lists.
  static bool keepBlocks(std::uint64_t size, int count) noexcept;
  // Makes the blocks a change of param to its current values takes on the audio thread: its
  // events, kept in events for the caller to release, and the copies of its items and values
  // that applying it to audio-side values makes, whose values' blocks stay taken, linked from
  // heldValues, for the caller to give back; and room for those events in param's own list.
  // False when memory is out.
  static bool rehearseChange(CAudioParam& param, CArray<CAudioEvent*>& events, void*& heldValues) noexcept;
  // Takes a block of size (at least a link's) and links it in front of head; false when memory
  // is out.
  static bool linkBlock(void*& head, std::uint64_t size) noexcept;
  // Gives back every block linked from head.
  static void freeLinkedBlocks(void* head) noexcept;

  std::int32_t distributionCount = 0;
  bool registriesEnabled = false;
  CAudioEnv* env = nullptr;
  CPtrKeeper<CAudioEventList*> pending;
  // An emptied list that the next pending list reuses.
  CPtrKeeper<CAudioEventList*> spare;
  // Changes of the audio call's thread, and an emptied list its next ones reuse; touched by
  // that thread only.
  CPtrKeeper<CAudioEventList*> ownEvents;
  CPtrKeeper<CAudioEventList*> ownSpare;
  std::uint32_t ownChangeCount = 0;
  CSyncObject sync;
  CMap<CString, CAudioParam> params;
  CMap<int, CInitArray<cptr<CAudioParamRegistry*>, 32>> registriesByPrefix;
  CInitArray<cptr<CAudioParamRegistry*>, 32> registryList;
  CSyncObject subscriberSync;
  CFreeItemList<CAudioParamSubscriber, &CAudioParamSubscriber::next> subscriberPool;
  CMap<CString, CParamNameRemap> nameRemaps;
  CBuffer<CAudioParam*, 48> touched;
  std::int32_t touchedCount = 0;
};

}  // namespace qen
