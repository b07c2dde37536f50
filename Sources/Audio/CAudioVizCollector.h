#pragma once
// The visualisation hub of one plug-in instance's audio side ("audio:viz-collector"): counts
// the viewers of each named visualisation and switches its enable parameter, keeps submitted
// records until the interface polls, publishes the records of selected channel groups into
// the process-wide export slots and reads, for its own interface, the slots it subscribed to.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/COwnedUpdateListener.h"
#include "Core/CPair.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateNotifier.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamInfo;
class CAudioParamSync;
class CAudioVizCollector;

/// One named visualisation of an instance, held in its collector's map for the collector's
/// life; producers keep a pointer to it. Its counts belong to the audio thread.
struct CAudioViz {
  /// Channel groups a visualisation distinguishes for export.
  static constexpr int GroupCount = 8;

  /// The owning collector.
  CAudioVizCollector* collector = nullptr;
  /// All viewers: own interface subscriptions plus export listeners; never below 0.
  std::int32_t viewerCount = 0;
  /// The part of the viewer count that comes through export slots.
  std::int32_t exportViewerCount = 0;
  /// Export listeners per channel group.
  std::int32_t groupViewerCounts[GroupCount] = {};
  /// The name (the collector's map key).
  const CString* name = nullptr;
};

/// See the file comment. Threads: the interface thread subscribes and polls; the audio thread
/// applies subscription changes once per processing call and producers submit records on it;
/// any thread that changes a naming parameter renames the export slots. Its update notifier
/// sends an update without data when the export slot names changed.
class CAudioVizCollector : public CObject, public CUpdateNotifier {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Channel groups with export slots.
  static constexpr int GroupCount = CAudioViz::GroupCount;
  /// Records a visualisation keeps between two polls; the oldest goes first.
  static constexpr int MaxRecordsPerViz = 1024;

  /// A change of own-interface viewers of one visualisation, applied on the audio thread.
  using CAttachment = CPair<CAudioViz*, std::int32_t>;
  /// The pending changes, one entry per visualisation.
  using CAttachmentList = CArray<CAttachment, 32>;

  /// The export slots of the process; made by the first collector with an export slot
  /// parameter, kept until the program is unloaded.
  static CPtrKeeper<CAudioVizSlotManager*> GlobalVizSlotManager;
  /// Guards the making of GlobalVizSlotManager and the taking of instance ids.
  static CSyncObject GlobalVizSlotManagerSync;

  /// Creator of "audio:viz-collector".
  static CObject* create();

  /// No slot manager, every group without a slot, the slots-changed flag set, empty maps.
  CAudioVizCollector();
  /// Frees the records, maps and listeners; the slot manager stays.
  ~CAudioVizCollector() override;

  /// Finds the description "audio.param-enable-viz", the environment ("env") and the parameter
  /// collector ("param-collector"). With an "export-slot-param" it also joins the slot manager,
  /// follows the export slot, colour, instance-name and group-names parameters and names its
  /// slots. Look-up errors are returned with a location line.
  CErrorCode init() override;
  /// Detaches the parameter listeners, unnames and releases the export slots it holds.
  void releaseListeners() override;

  // --- interface thread ---

  /// The visualisation of that name, made on first use; never moves. Any thread.
  CAudioViz* getViz(const CString& name);
  /// One own-interface viewer more, counted at the next processing call.
  void attachViz(CAudioViz* viz);
  /// One own-interface viewer less, counted at the next processing call.
  void detachViz(CAudioViz* viz);
  /// One subscription of the own interface to a name in an export slot more; a slot outside
  /// 0 to 47 is ignored.
  void attachExportViz(int slot, const CString& name);
  /// One such subscription less; a slot outside 0 to 47 is ignored.
  void detachExportViz(int slot, const CString& name);
  /// Writes the body of "viz-data": the block end time, the records submitted since the last
  /// poll and those of the subscribed export slots not read yet, then i32 0. rate becomes the
  /// interface polling rate. The first write error is returned; the records taken are lost.
  CErrorCode requestVizData(COutputStream& stream, double rate);
  /// Writes the body of "export-slot-names" (i32 0 without a slot manager).
  CErrorCode requestExportSlotNames(COutputStream& stream);

  // --- audio thread (host wrapper) ---

  /// Under the environment's spin lock, held by the caller: moves the pending own-interface
  /// viewer changes into keeper (freeing what it held) and reports whether the export slot
  /// parameter changed since the last call. // audio thread
  void acquireLatestAttachments(CPtrKeeper<CAttachmentList*>& keeper, bool& slotsChanged) noexcept;
  /// Under the same lock: false when there is no slot manager, no pending viewer change and
  /// keeper holds nothing, so that acquireLatestAttachments and updateAttachments would change
  /// nothing and a block can leave both out. // audio thread
  bool hasAttachmentWork(const CPtrKeeper<CAttachmentList*>& keeper) const noexcept {
    return slotManager || pendingAttachments.get() || keeper.get();
  }
  /// Right after, without the spin lock: re-acquires the export slots when they changed,
  /// expires and counts the export listeners of the held slots, and applies the viewer
  /// changes of keeper, switching enable parameters. // audio thread
  void updateAttachments(CPtrKeeper<CAttachmentList*>& keeper, bool slotsChanged);
  /// When processing stops: drops every submitted and published record; counts stay. Waits
  /// for no other thread: while an interface poll holds the submitted records, they are
  /// dropped by whichever thread takes them next (hosts stop processing on their audio thread).
  void clear();

  // --- audio thread (producers) ---

  /// Takes ownership of a record of viz: publishes it (or a copy) into its group's export slot
  /// while export listeners watch, keeps it for the next poll while the own interface watches,
  /// and deletes it otherwise. A record whose group lies outside 0 to 7 is deleted. // audio thread
  void submitVizData(CAudioViz* viz, CAudioVizData* record);

  // --- inspection ---

  /// The process's slot manager when this collector has an export slot parameter, else null.
  CAudioVizSlotManager* getSlotManager() const noexcept { return slotManager; }
  /// This collector's instance id in the slot manager (0 without one).
  int getInstanceId() const noexcept { return instanceId; }
  /// The export slot number group g publishes into, -1 for none. Audio thread.
  int getGroupSlotNumber(int g) const noexcept { return groupSlotNumbers[g]; }
  /// The slot group g holds, or null. Audio thread.
  CAudioVizSlot* getGroupSlot(int g) const noexcept { return groupSlots[g]; }

 private:
  /// The parameters the slot names are made of.
  enum class CNameSource { SlotNumbers, Colors, InstanceName, GroupNames };
  /// What the slot names are made of, as last read from the naming parameters.
  struct CSlotNameSources {
    std::int32_t slotNumbers[GroupCount];
    std::int32_t colors[GroupCount];
    CString instanceName;
    CString groupNames[GroupCount];
  };

  /// Follows the export slot parameter: marks the slots changed and renames the slots.
  class CExportSlotParamListener : public COwnedUpdateListener<CAudioVizCollector> {
   public:
    using COwnedUpdateListener::COwnedUpdateListener;
    void onUpdate(const CUpdateData* data) override;
  };
  /// Follows a parameter that the slot names show: renames the slots.
  class CNameParamListener : public COwnedUpdateListener<CAudioVizCollector> {
   public:
    CNameParamListener(CAudioVizCollector* owner, CNameSource source) noexcept
        : COwnedUpdateListener(owner), source(source) {}
    void onUpdate(const CUpdateData* data) override;

   private:
    CNameSource source;
  };

  using CRecordList = CInitArray<CPtrKeeper<CAudioVizData*>, 32>;
  using CSubmittedData = CMap<CAudioViz*, CRecordList>;
  using CSlotCounts = CArray<CPair<std::int32_t, std::int32_t>, 32>;
  using CExportCounts = CMap<CString, CSlotCounts>;

  /// Adds change to the pending own-interface viewer change of viz.
  void changePendingViewers(CAudioViz* viz, int change);
  /// Adds change to the pending export subscription change of name in slot.
  void changePendingExport(int slot, const CString& name, int change);
  /// Applies a viewer change to viz (group -1: own interface; 0 to 7: export listeners of that
  /// group) and switches its enable parameter when the first viewer came or the last went.
  void changeVizRefCount(CAudioViz* viz, int change, int group);
  /// Sets "<name>-enable" to 1.0 or 0.0, giving it the enable description first if needed.
  void setVizEnabled(const CAudioViz& viz, bool enabled);
  /// Releases and acquires export slots after the export slot parameter changed. // audio thread
  void updateExportSlots();
  /// Counts the export listeners taken over by the slot of group g. // audio thread
  void takeExportListeners(int g);
  /// Publishes the names of the slots the export slot parameter selects, from the name sources.
  void updateExportSlotNames();
  /// Takes the part of the name sources that source's parameter gives, from that parameter's
  /// values; the caller holds its lock through sync.
  void takeNameSource(CNameSource source, CAudioParamSync& sync);
  /// Reads the part of the name sources of source from param under the parameter's own lock.
  void readNameSource(CNameSource source, CAudioParam* param);
  /// A naming parameter changed: takes its values from the update and renames the slots.
  void onNameParamUpdate(CNameSource source, const CUpdateData* data);
  /// Detaches the four parameter listeners; returns once none of them runs any more.
  void detachParamListeners();
  /// Attaches listener to param's changes.
  void listenToParam(CPtrKeeper<CUpdateListener*>& listener, CUpdateListener* made, CAudioParam* param);
  /// Moves the pending export subscriptions into the taken-over ones; the export read mutex is held.
  void mergeExportAttachments();
  /// Reads the subscribed export slots into stream; the export read mutex is held.
  CErrorCode readExportSlots(COutputStream& stream, CWriteSeqBuffer& scratch);
  /// The slot number (0 to 47, or -1 for none) group g of the export slot parameter selects.
  static int slotNumberOf(double value) noexcept;
  /// Writes the record count, the name and each record framed as type, payload length and
  /// payload (staged in scratch).
  static CErrorCode storeVizDataItems(COutputStream& stream, CWriteSeqBuffer& scratch, const CString& name,
                                      const CRecordList& records);
  /// The same for one record.
  static CErrorCode storeVizData(COutputStream& stream, CWriteSeqBuffer& scratch, const CString& name,
                                 const CAudioVizData& record);
  /// One framed record.
  static CErrorCode storeFramed(COutputStream& stream, CWriteSeqBuffer& scratch, const CAudioVizData& record);

  CAudioVizSlotManager* slotManager = nullptr;
  CSyncObject exportReadSync;
  std::int32_t namesVersionSeen = -1;
  const CAudioParamInfo* enableInfo = nullptr;
  std::int32_t groupSlotNumbers[GroupCount];
  CAudioVizSlot* groupSlots[GroupCount] = {};
  std::int32_t acquiredSlotCount = 0;
  // Set by a listener of the slot numbers on any thread, taken by the audio thread.
  std::atomic<bool> slotsChanged{true};
  std::int32_t instanceId = 0;
  CAudioEnv* env = nullptr;
  CAudioParamCollector* paramCollector = nullptr;
  CPtrKeeper<CAttachmentList*> pendingAttachments;
  CSyncObject vizSync;
  CMap<CString, CAudioViz> vizMap;
  // Waited for by polling: stopping processing takes it by trylock on the audio thread, and its
  // release must wake nobody.
  CSyncObject dataSync;
  CPtrKeeper<CSubmittedData*> submittedData;
  // Set by a clear that found dataSync held: the records submitted before it are dropped by the
  // next holder.
  std::atomic<bool> submittedDataCleared{false};
  CSyncObject exportAttachSync;
  CPtrKeeper<CExportCounts*> pendingExportAttachments;
  CExportCounts exportSubscriptions;
  CPtrKeeper<CUpdateListener*> exportSlotParamListener;
  CAudioParam* exportSlotParam = nullptr;
  CAudioParam* groupNamesParam = nullptr;
  CAudioParam* instanceNameParam = nullptr;
  CAudioParam* exportColorParam = nullptr;
  CPtrKeeper<CUpdateListener*> groupNamesListener;
  CPtrKeeper<CUpdateListener*> instanceNameListener;
  CPtrKeeper<CUpdateListener*> exportColorListener;
  // Guards nameSources and orders the publication of names.
  CSyncObject namesSync;
  CSlotNameSources nameSources;
};

}  // namespace qen
