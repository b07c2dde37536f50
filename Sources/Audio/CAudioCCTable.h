#pragma once
// The MIDI controller table ("audio:cctable"): which audio parameter each of the 128 MIDI
// controller numbers drives, as stored in the local settings item "ccmap".
#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CSyncObject.h"

namespace qen {

class CAudioCCTable;
class CAudioParam;
class CAudioParamCollector;

/// Hears the store's writes of "ccmap"; the table ignores them.
class CAudioCCTableListener : public CAppDataListener<CAudioCCTable> {
 public:
  explicit CAudioCCTableListener(CAudioCCTable* owner) noexcept : CAppDataListener(owner) {}
  ~CAudioCCTableListener() override;
  /// Passes the update to the owner's onUpdate.
  void onUpdate(CUpdateData const* data) override;
};

/// Controller number to parameter (not owned), loaded once when the tree is built. The item's
/// payload ("adat"): an i32 count, then per mapping an i32 controller number and the
/// parameter's full name as a stream string. A name maps only to a parameter the instance's
/// collector (the sibling "param-collector") already holds; a controller outside 0..127 is
/// skipped with a log line. Nothing writes the item.
class CAudioCCTable : public CObject {
 public:
  /// The key of the item in the local settings store.
  static const char* const CCItemName;
  /// Number of MIDI controllers.
  static constexpr int ControllerCount = 128;
  /// The object, relative to the table, whose parameters stored names are looked up in.
  static const char* const CollectorName;

  /// An empty table (creator of "audio:cctable").
  static CObject* create();

  CAudioCCTable();
  ~CAudioCCTable() override;

  /// Attaches to the store's writes of "ccmap" and loads the table; a load error is written to
  /// the log and does not fail the step.
  CErrorCode initChilds() override;
  /// Detaches from the store, then gives up the object's subscriptions.
  void releaseListeners() override;
  /// A write of the item is noticed and ignored: the table keeps what it loaded.
  virtual void onUpdate(CUpdateData const* data);

  /// Reads the item again: every controller unmapped, then the stored mappings, later ones
  /// replacing earlier ones of the same controller. A damaged item fails with the stream's
  /// error; the mappings read before it stay.
  CErrorCode loadTable();
  /// Stores nothing; success.
  CErrorCode storeTable();

  /// The parameter mapped to controller, or null (also for a number outside 0..127).
  CAudioParam* getParam(int controller);
  /// Uses store in place of the local settings store; for tests, before initChilds.
  void setStore(CAppData* replacement) noexcept { store = replacement; }

 private:
  CSyncObject sync;
  CAudioParam* entries[ControllerCount] = {};
  CAudioCCTableListener listener{this};
  CAppData* store;
};

}  // namespace qen
