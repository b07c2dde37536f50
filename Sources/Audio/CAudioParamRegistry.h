#pragma once
// The parameter registry ("audio:param-registry"): stores and applies presets of the parameters
// under its hierarchy. The master registry of an instance also owns the factory bank, the
// session bank whose presets are the host's programs, the default preset and one undo history
// per program; every registry can keep an A/B shadow preset. An enumerated registry applies the
// preset of its bank that an enumeration parameter selects.
#include <atomic>
#include <memory>

#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamUndoState.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CPair.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateNotifier.h"

namespace qen {

class CAppData;
class CAudioEventList;
class CAudioParam;
class CAudioParamCollector;
struct CAudioParamImportRead;
class CAudioParamSync;
class CAudioParamUndo;
class CAudioParamUndoData;
class CAudioParamRegistry;
class CAudioRoutingInfoProvider;
struct CAudioParamChangeData;

/// Hears every change of its registry's preset-name parameter (attached to the collector under
/// that parameter) and names the current program after the parameter's text. Never waits for
/// the registry lock: while another thread holds it, the holder renames when it lets go.
class CAudioParamRegistryNameListener : public COwnedUpdateListener<CAudioParamRegistry> {
 public:
  CAudioParamRegistryNameListener() noexcept : COwnedUpdateListener<CAudioParamRegistry>(nullptr) {}
  ~CAudioParamRegistryNameListener() override { setUpdateNotifier(nullptr, nullptr); }

  /// The registry it renames; set before it is attached.
  void setOwner(CAudioParamRegistry* registry) noexcept { owner = registry; }
  /// Ignores the registry's own writes and changes of groups other than 0.
  void onUpdate(const CUpdateData* data) override;
};

/// Presets of the parameters whose full names begin with the registry's hierarchy. Thread-safe.
/// Lock order: registry lock (banks, programs, shadow preset, their undo histories), then the
/// parameter-map lock (every walk over the parameters), then one parameter's lock at a time; the
/// pending-list lock only guards parameters accepted and not yet mapped. Never runs on the
/// audio thread: the value changes of each operation reach it as one batch of events.
class CAudioParamRegistry : public CObject, public CUpdateNotifier {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// A parameter accepted by addParam and not yet in the parameter map.
  struct CRegItem {
    CAudioParam* param;
    /// The collector's key of the parameter (not copied).
    const CString* name;
  };

  /// Scoped hold of the registry lock, for callers of the operations that expect it held
  /// (activatePreset of a preset object, acquirePreset, acquirePresetForBank). Recursive. When
  /// the outermost hold begins or ends, a rename of the current program that the name listener
  /// could not make meanwhile is made.
  class CLock {
   public:
    explicit CLock(CAudioParamRegistry& registry) noexcept;
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

   private:
    CAudioParamRegistry& registry;
  };

  /// The local settings key of the stored default preset (an "aprs" item).
  static const char* const DefPresetItemName;
  /// The parameter a master registry resets when it starts without a stored default preset.
  static const char* const InstanceNameParam;

  /// An empty registry (creator of "audio:param-registry").
  static CObject* create();

  CAudioParamRegistry();
  /// Frees what it owns; parameters, collector and undo object are not owned.
  ~CAudioParamRegistry() override;

  // --- set-up ---
  /// Reads the attributes, binds the collector ("param-collector", required), the undo object
  /// and the preset-name and group-names parameters, and loads the banks: on a master the
  /// factory bank ("file"; one empty program when it cannot be loaded) and the stored default
  /// preset, on an enumerated registry the first bank of its "alst" list ("store-name"). Fails
  /// on a "def-name-remap" piece that is not one "from=to" pair and on an unreadable list.
  CErrorCode init() override;
  /// Attaches the name listener and registers the registry with the collector.
  CErrorCode initChilds() override;
  /// Detaches the name listener, leaves the parameters' registry lists and the collector.
  void releaseListeners() override;

  /// Uses local and global in place of the process-wide settings stores; for tests, before init.
  void setStores(CAppData* local, CAppData* global) noexcept {
    localStore = local;
    globalStore = global;
  }

  /// Splits a preset name at its first ":": id the text before it, name the text after it.
  /// Without a ":" id is empty and name the whole text.
  static void separateIdAndName(const CString& fullName, CString& id, CString& name);
  /// The name part of a preset name, as separateIdAndName gives it.
  static CString nameOf(const CString& fullName);

  /// Accepts param when name is longer than the hierarchy prefix and begins with it (code
  /// point by code point): queues it for the parameter map and, on a registry with a
  /// preset-name parameter that is neither enumerated nor master, enters itself in the
  /// parameter's registry list. Called by the collector under its lock; name must live as long
  /// as the parameter.
  bool addParam(const CString* name, CAudioParam* param);
  /// Moves the accepted parameters into the parameter map, under their names relative to the
  /// hierarchy. The caller holds the parameter-map lock.
  void processParamMap();
  /// True when the registry stores the parameter held by sync: its description is storable,
  /// or persistent with withPersistent, or global on a registry that stores global parameters.
  bool isParamStorable(CAudioParamSync& sync, bool withPersistent) const;
  /// isParamStorable of a parameter described by info (null: undefined, never stored).
  bool isDescriptionStorable(const CAudioParamInfo* info, bool withPersistent) const;
  /// Master registries: applies the first session preset as values and as group defaults, and
  /// without a stored default preset resets the instance name. Called once by the collector's
  /// enableRegistries after every existing parameter was offered; errors are logged.
  void enable();

  // --- activation and acquisition ---
  /// True when the id part of the preset's name equals the registry's id.
  bool isPresetCompatible(const CAudioPreset& preset) const;
  /// Applies items (keys relative to the hierarchy) to the registry's storable parameters,
  /// making and defining missing ones through the collector and the name remaps. setDefaults:
  /// as per-group defaults; otherwise as values of all groups (group -1), one group or one
  /// element, every storable parameter the items do not name going back to its defaults. Every
  /// item is read before anything is applied: one that cannot be read fails the activation,
  /// which then changes no value. Without a list in dist (and not immediate) the changes reach
  /// the audio thread as one batch.
  CErrorCode activatePresetData(const CMap<CString, CAudioPresetItem>& items, bool setDefaults, bool withPersistent,
                                const CAudioParamDist& dist, int group, int element, bool truncate);
  /// Resets every storable parameter (the persistent rule aside) to its defaults, as one batch
  /// unless dist names a list or is immediate. Always succeeds.
  CErrorCode activatePresetDataReset(const CAudioParamDist& dist, int group, int element, bool truncate);
  /// Applies preset (recorded into record, may be null) and names the current program and the
  /// preset-name parameter after it, all as one batch; an error is logged and then nothing
  /// changed. The caller holds the registry lock.
  void activatePreset(const CAudioPreset& preset, CAudioParamUndoData* record, bool withPersistent, int group);
  /// Reads a preset and applies it as one undo entry (preset-naming + " activate", with the
  /// group's label for one group). Fails on an unreadable or incompatible preset
  /// ("Incompatible preset.") and on an item that cannot be read; nothing changes then.
  CErrorCode activatePreset(CInputStream& stream, bool withPersistent, int group);
  /// Master: applies factory preset index to the current program ("ROM preset activate");
  /// an index outside the factory bank is ignored.
  void activateFactoryPreset(int index);
  /// Master: reads a bank and copies its presets over the first session presets, then applies
  /// the current program when it was replaced. Fails on an unreadable bank, on an incompatible
  /// preset among those copied ("Incompatible bank.") and on an item of them that cannot be
  /// read; nothing changes then.
  CErrorCode activateBank(CInputStream& stream, bool withPersistent);
  /// Replaces preset by the live values of every stored (persistent included) parameter, of
  /// all groups (group -1) or one group, named as the current program (master) or after the
  /// preset-name parameter. The caller holds the registry lock.
  void acquirePreset(CAudioPreset& preset, int group);
  /// Master: acquirePreset(preset, -1), and writes the persistent parameters' items into every
  /// other session preset too. The caller holds the registry lock.
  void acquirePresetForBank(CAudioPreset& preset);
  /// Writes a preset payload: on a master factory preset index, or session preset index (-1:
  /// the current program, refreshed from the live values first); on other registries the live
  /// values of group. Fails with "Invalid preset index %1 specified." outside the bank.
  CErrorCode acquirePreset(bool factory, int index, int group, COutputStream& stream);
  /// Master: writes the factory bank, or the session bank after refreshing the current program.
  /// Other registries fail ("Acquiring bank in a non-master registry is an error.").
  CErrorCode acquireBank(bool factory, COutputStream& stream);
  /// Follows a change of the enumeration parameter linked to this registry: applies the
  /// enumeration preset each changed value selects, or resets; no undo. Runs inside that
  /// parameter's change and takes only the parameter-map lock.
  void updateEnumPresets(const CAudioParamChangeData& change, const CAudioParamDist& dist);
  /// False when the routing preset's items use mid-side pairs ("ms-pairs") where they are not
  /// allowed, or a side-chain ("sidechain" not the identity, or "sidechain-mute") where it is
  /// not allowed.
  static bool isRoutingPresetCompatible(const CMap<CString, CAudioPresetItem>& items, bool midSideAllowed,
                                        bool sideChainAllowed);
  /// Whether a stored one-float item uses a routing feature: modes 0 and 2 any element of group
  /// 0 non-zero, mode 1 any element i other than i (all rounded). False when it cannot be read.
  static bool isPresetFeatureUsed(const CBuffer<unsigned char, 48>& item, int mode);

  // --- programs, default and shadow presets ---
  /// Master: the factory bank's preset count, at least 1; other registries 0. No lock.
  int getProgramCount() const;
  /// The current program index.
  int getCurrentProgram();
  /// Master: the current program's full name; else empty.
  CString getCurrentProgramName();
  /// Master: the full name of program n; empty outside the session bank or on other registries.
  CString getProgramName(int n);
  /// The factory (current -1) or session (current: the current program) presets' full names;
  /// an empty list and -1 on other registries.
  void getPresetNames(bool factory, CStructArray<CString, 32>& names, int& current);
  /// Master: names session preset index id + ":" + name; the current program also through the
  /// preset-name parameter, as one undo entry "Program name change". Sends a registry update.
  void setPresetName(int index, const CString& name, void* sender);
  /// Master: keeps the live values in the program left, swaps in the new program's undo history,
  /// applies the new program (as one batch, no undo) and sends a registry update with sender.
  /// A negative index, the current one or one outside the session bank is ignored.
  void setCurrentProgram(int index, void* sender);
  /// Names the current program (master, with updateSlot; sends a registry update with sender)
  /// and sets the preset-name parameter's element 0 of group to the name part (with
  /// updateParameter), recorded into record, or with withUndo and no record as its own undo
  /// entry "Program name change". Takes no lock: the caller holds the registry lock.
  void setCurrentProgramNameNoSync(const CString& fullName, bool withUndo, bool updateSlot, bool updateParameter,
                                   void* sender, CAudioParamUndoData* record, int group);
  /// Master: reads a preset and makes its values the per-group defaults of the parameters it
  /// names; current values stay. An unreadable preset changes nothing.
  void setDefaultPreset(CInputStream& stream);
  /// Master: resets every storable parameter and the preset-name parameter to the per-group
  /// defaults, as one batch and one undo entry "Master reset".
  void activateDefaultPreset();
  /// Keeps the live values and a copy of the undo history as the shadow preset.
  void updateShadowPreset();
  /// The A/B switch: the shadow preset and its undo history become live, and the live state
  /// becomes the shadow. Two exchanges in a row restore values, program name and history.
  void exchangeShadowPreset();

  // --- state ---
  /// The full-name prefix of the registry's parameters: the hierarchy and ".".
  const CString& getHierarchyPrefix() const noexcept { return hierarchyPrefix; }
  bool getIsEnumerated() const noexcept { return isEnumerated; }
  bool getIsMaster() const noexcept { return isMaster; }
  /// The registry id, the first part of every preset name it writes.
  const CString& getId() const noexcept { return id; }
  /// The pairs (from, to) of "def-name-remap", in attribute order.
  const CStructArray<CPair<CString, CString>, 32>& getNameRemaps() const noexcept { return nameRemaps; }
  /// The string parameter showing the current preset's name, or null.
  CAudioParam* getPresetNameParam() const noexcept { return presetNameParam; }
  /// The string parameter naming the channel groups, or null.
  CAudioParam* getGroupNamesParam() const noexcept { return groupNamesParam; }
  /// The undo object, or null.
  CAudioParamUndo* getUndo() const noexcept { return undo; }
  /// Master: the factory bank (fixed after init), else null.
  const CAudioPresetBank* getFactoryBank() const noexcept { return factoryBank.get(); }
  /// Master: the session bank, else null; read under the registry lock.
  const CAudioPresetBank* getSessionBank() const noexcept { return sessionBank; }
  /// Enumerated registries: the bank the enumeration parameter selects from, or null.
  const CAudioPresetBank* getEnumBank() const noexcept { return enumBank; }
  /// True when a stored default preset replaced session preset 0.
  bool getIsDefaultPresetLoaded() const noexcept { return isDefaultPresetLoaded; }
  /// Guards the parameter map.
  CSyncObject& getParamMapSync() noexcept { return paramMapSync; }
  /// Relative name to parameter; read under the parameter-map lock after processParamMap.
  const CMap<CString, CAudioParam*>& getParamMap() const noexcept { return paramMap; }

  /// Set once by the host wrapper on the master registry during its initialisation (not
  /// owned); asked for the routing after a full activation and after the master reset.
  CAudioRoutingInfoProvider* routingInfoProvider = nullptr;

 protected:
  CString hierarchyPrefix;
  CStructArray<CPair<CString, CString>, 32> nameRemaps;
  bool isEnumerated = false;
  bool isElementEnum = false;
  bool isMaster = false;
  bool isGlobalParamStorable = false;
  bool isDefaultPresetLoaded = false;
  CString id;
  CAudioParamCollector* collector = nullptr;
  CString presetNaming;
  CAudioParamUndo* undo = nullptr;
  /// Shared with the other instances' master registries (CAudioSharedBanks); never changed.
  std::shared_ptr<const CAudioPresetBank> factoryBank;
  CSyncObject registrySync;
  CPtrKeeper<CAudioPresetBank*> sessionBank;
  CPtrKeeper<CAudioPreset*> shadowPreset;
  CPtrKeeper<CAudioParamUndoState*> shadowUndo;
  int currentProgram = 0;
  CAudioParam* presetNameParam = nullptr;
  CAudioParam* groupNamesParam = nullptr;
  CAudioParamRegistryNameListener nameListener;
  CSyncObject paramMapSync;
  CMap<CString, CAudioParam*> paramMap;
  CInitArray<CPtrKeeper<CAudioParamUndoState*>, 32> programUndo;
  CSyncObject pendingSync;
  CArray<CRegItem, 48> pending;
  CPtrKeeper<CAudioPresetBank*> enumBank;

 private:
  friend class CAudioParamRegistryNameListener;

  // A parameter an activation names, and the item to apply to it (null: not stored).
  struct CResolvedItem {
    CAudioParam* param;
    const CAudioPresetItem* item;
    // What the check read of the item (null: nothing kept).
    CAudioParamImportRead* read;
  };
  // What an item of a preset names before anything is made or defined: the parameter (null
  // while none exists), the description its value is read by (null: nothing of it is stored),
  // or nothing at all.
  struct CItemTarget {
    CAudioParam* param;
    const CAudioParamInfo* description;
    bool namesNothing;
  };

  // Reads the attributes of the banks: the master's factory, session and default presets. A
  // stored default preset that cannot be read or belongs to another registry is logged and
  // ignored, the stored item left as it is.
  void loadMasterBanks();
  // Reads the enumeration bank from the "alst" item named by "store-name".
  CErrorCode loadEnumBank();
  // The target of the item under key; makes and defines nothing. The caller holds the
  // parameter-map lock.
  CItemTarget findItemTarget(const CString& key, bool withPersistent);
  // Step one of every activation, under the parameter-map lock: finds the target of each item
  // (in the order of items) and checks that each stored one reads as the activation would
  // read it; makes, defines and changes nothing, so that a refused preset leaves nothing behind.
  // reads (when given) gets, for each target, what was read for the import.
  CErrorCode checkItems(const CMap<CString, CAudioPresetItem>& items, bool setDefaults, bool withPersistent,
                        int group, CArray<CItemTarget, 48>& targets,
                        CStructArray<CAudioParamImportRead, 32>* reads = nullptr);
  // Step two, after checkItems passed: makes the parameters of stored items that have none yet,
  // defines every named parameter, and fills resolved, with the reads of checkItems when given.
  void resolveItems(const CMap<CString, CAudioPresetItem>& items, const CArray<CItemTarget, 48>& targets,
                    bool withPersistent, const CAudioParamDist& dist, CArray<CResolvedItem, 48>& resolved,
                    CStructArray<CAudioParamImportRead, 32>* reads);
  // Checks that every item of a preset would apply, as its activation for all groups would
  // read it; makes and changes nothing.
  CErrorCode checkPresetData(const CMap<CString, CAudioPresetItem>& items, bool withPersistent);
  // activatePreset of a preset object, returning the error instead of logging it.
  CErrorCode applyPreset(const CAudioPreset& preset, CAudioParamUndoData* record, bool withPersistent, int group);
  // Fills preset as acquirePreset does; persistentKeys (when given) gets the keys of the
  // persistent parameters captured.
  void capturePreset(CAudioPreset& preset, int group, CStructArray<CString, 32>* persistentKeys);
  // setCurrentProgramNameNoSync with a whole distribution.
  void nameCurrentProgram(const CString& fullName, bool withUndo, bool updateSlot, bool updateParameter,
                          void* sender, const CAudioParamDist& dist, int group);
  // The label of group g in undo entries: its group-names element, or g + 1.
  CString getGroupLabel(int group);
  // A new undo record of that name (not combinable, combine id -1), or null without an undo
  // object.
  CAudioParamUndoData* makeUndoRecord(const CString& name) const;
  // Hands a batch to the collector and empties list.
  void handOver(CPtrKeeper<CAudioEventList*>& list);
  // Sends the registry update {sender, filter 0}.
  void sendRegistryUpdate(void* sender);
  // The name listener's reaction: renames now when the registry lock is free or held by this
  // thread, else leaves the rename to the lock's holder.
  void onPresetNameChange();
  // With the registry lock held: names the current program after the preset-name parameter if
  // a rename is pending.
  void takePendingRename();
  // Ends one hold of the registry lock, making pending renames at the outermost one.
  void unlockRegistry();

  CAppData* localStore;
  CAppData* globalStore;
  // Holds of the registry lock by its owning thread; guarded by the lock itself.
  int registryDepth = 0;
  // A rename of the current program the name listener left to the registry lock's holder.
  std::atomic<bool> renamePending{false};
};

}  // namespace qen
