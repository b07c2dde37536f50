#pragma once
// The interface-side distributor of visualisation data ("ui:viz-exchange"): subscribes views
// at the audio side through the audio client, polls on every tick of its timer, hands each
// record to the matching listeners at the record's time stamp, clears listeners whose data
// stopped, and keeps the names of the export slots.
#include <cstdint>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Core/CMap.h"
#include "Core/CListenerPresence.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "UI/CIdleTickListener.h"
#include "UI/CVizListener.h"

namespace qen {

class CAudioVizData;

/// See the file comment. Everything runs on the interface thread (the timer's ticks and the
/// audio client's deliveries); no lock is taken.
class CVizExchange : public CObject, public CAudioInterfaceVizProcessor, public CIdleTickListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// One listener's subscription under one visualisation name.
  struct CListener {
    /// The audio client's viz listener id.
    int listenId = 0;
    /// The export slot asked for; -1 is the named visualisation itself.
    int slot = -1;
    /// The channel group wanted; -1 any.
    int groupFilter = -1;
    /// The channel wanted; -1 any.
    int channelFilter = -1;
    /// Ticks since the last record, up to the idle tick count.
    int idleCounter = 0;
    /// Told to clear, or no data yet.
    bool isIdle = true;
  };

  /// A record that came before its time stamp, with its visualisation name; owns the record.
  struct CHoldDataItem {
    CHoldDataItem() = default;
    CHoldDataItem(const CHoldDataItem&) = delete;
    CHoldDataItem& operator=(const CHoldDataItem&) = delete;
    ~CHoldDataItem();
    CString vizName;
    CAudioVizData* record = nullptr;
  };

  /// Creator of "ui:viz-exchange".
  static CObject* create();
  /// CObject's handlers, the attribute "fps" and the event "on-timer".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrFPS(CObject* object, CAttribute& attribute);
  static CErrorCode _onTimer(CObject* object);

  /// Inactive, no timer, no listeners, nothing held.
  CVizExchange() = default;
  /// Deletes the held records and the tables; the timer goes with the tree.
  ~CVizExchange() override;

  /// CObject::init; binds "interface-client" (required), becomes active, attaches itself as the
  /// client's processor and asks for the export slot names. A client that does not resolve is
  /// logged by the reference; the exchange then attaches nothing and polls nothing.
  CErrorCode init() override;
  /// Detaches from the client and ends every subscription at the audio side (the tables stay).
  void releaseListeners() override;

  /// "fps": stores the rate, recomputes the idle tick count from "inactive-timeout", and sets
  /// the timer's rate, making the timer ("timer-tag", named "timer") the first time. Errors of
  /// the timer are returned with a location line.
  virtual CErrorCode attrFPS(CAttribute& attribute);
  /// One tick: counts idle listeners (while active), clears those that reached the idle tick
  /// count, then polls the audio side when anybody reads what the poll brings.
  virtual CErrorCode onTimer();

  // CAudioInterfaceVizProcessor
  /// Idle detection on.
  void startViz() override;
  /// Idle detection off; polls and records go on.
  void stopViz() override;
  /// Drops the held records and tells every listener to clear.
  void clearViz() override;
  /// Reads a "viz-data" body: releases the held records now due, then spreads the message's
  /// due records and holds the others. A read or load error is returned; what was read stays.
  CErrorCode onVizData(CInputStream& reader) override;
  /// Reads an "export-slot-names" body into the names and raises "export-slot-names-changed".
  /// A read error is returned and the event is not raised.
  CErrorCode onExportSlotNames(CInputStream& reader) override;

  /// Subscribes listener (not owned) to a visualisation or export slot; a second registration
  /// under the same name does nothing.
  void registerVizListener(CVizListener* listener, const CString& vizName, int slot, int groupFilter,
                           int channelFilter);
  /// Ends a listener's subscription under a name; nothing when it is not registered there.
  void unregisterVizListener(CVizListener* listener, const CString& vizName);
  /// The stored name of an export slot, or the empty string.
  CString getExportSlotName(int slot) const;

  // --- state ---
  double getFPS() const noexcept { return fps; }
  int getIdleTickCount() const noexcept { return idleTickCount; }
  bool isVizActive() const noexcept { return vizActive; }
  /// The timer child, or null before the first "fps".
  CObject* getTimer() const noexcept { return timer; }
  /// The subscription of a listener under a name, or null.
  const CListener* findListener(CVizListener* listener, const CString& vizName) const;
  /// The number of time stamps with held records.
  int getHeldTimeCount() const noexcept;

 private:
  using CListenerMap = CMap<CVizListener*, CListener>;

  /// True when a listener of visualisations or of the export slot names would read a poll's
  /// answer.
  bool isPollRead() const;
  /// The idle check of its update timer: a tick has work only while the poll is read (see
  /// isPollRead); without listeners the running visualisation's countdowns have nothing to count.
  bool hasTickWork() override { return isPollRead(); }
  /// Hands a record to every listener of the name that it matches.
  void spreadVizData(const CString& vizName, CAudioVizData* record);
  /// Spreads and deletes the held records whose time stamp is at most time.
  void releaseDueRecords(double time);
  /// Sends "unlisten-viz" for every registered listener; the tables stay.
  void unregisterAllListeners();
  /// The audio client, or null (logged by the reference) when "interface-client" finds none.
  CAudioInterfaceClient* client();

  bool vizActive = false;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  double fps = 0.0;
  CObject* timer = nullptr;
  CMap<int, CString> exportSlotNames;
  CMap<CString, CListenerMap> listeners;
  int idleTickCount = 0;
  CMap<double, CStructArray<CHoldDataItem, 32>> heldRecords;
  mutable CListenerPresence slotNamesListeners;  // of "export-slot-names-changed"
};

}  // namespace qen
