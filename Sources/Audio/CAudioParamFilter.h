#pragma once
// A parameter filter: derives the values of destination parameters from source parameters.
#include "Audio/CAudioParamSync.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilterDef;
class CAudioParamInfo;
class CAudioParamStorage;
struct CAudioParamChangeData;
struct CAudioParamDist;
struct CAudioParamStorageInfo;

/// Base of the filters: whenever a source parameter changes, the filter computes destination
/// elements and writes them as ordinary changes (never recorded for undo). Made by its
/// definition, initialised with full parameter names and attached by the process that owns it;
/// the parameters it is attached to do not own it. Runs on the thread that changed a source,
/// inside that thread's lock of it; takes the other sources, then the destinations, in list
/// order.
class CAudioParamFilter : public CCheckedObject {
 public:
  /// The most sources and the most destinations a filter takes.
  static constexpr int MaxParams = 9;

  /// One parameter locked for the filter while it computes a change.
  class CAudioParamAcquirer {
   public:
    CAudioParamAcquirer() noexcept = default;
    /// Ends the lock scope. A scope of its own passes the host updates queued on it to the
    /// caller's scope, so the host hears of them only once every parameter lock is released.
    ~CAudioParamAcquirer();
    CAudioParamAcquirer(const CAudioParamAcquirer&) = delete;
    CAudioParamAcquirer& operator=(const CAudioParamAcquirer&) = delete;

    /// Locks param: joins callerSync when that scope holds param, else opens a scope of its
    /// own. True when the parameter's values are defined. Once per acquirer.
    bool acquire(CAudioParam* param, CAudioParamSync& callerSync);

    /// The parameter, its description (null while undefined) and its values, valid after acquire.
    CAudioParam* param = nullptr;
    const CAudioParamInfo* info = nullptr;
    CAudioParamStorage* values = nullptr;
    /// The lock scope on param.
    CAudioParamSync sync;

   private:
    CAudioParamSync* callerRoot = nullptr;
  };

  CAudioParamFilter() noexcept = default;
  /// An attached filter first locks its sources in order and leaves their filter lists.
  virtual ~CAudioParamFilter();
  CAudioParamFilter(const CAudioParamFilter&) = delete;
  CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;

  /// Checks the counts of names (at least the required ones, at most MaxParams each) and
  /// resolves every full name through the collector's remaps into its parameter (created when
  /// new, so never null). def and collector are remembered, not owned. A failed init leaves
  /// the filter unusable.
  virtual CErrorCode init(const CAudioParamFilterDef* def, CAudioParamCollector* collector,
                          const CStructArray<CString, 32>& sourceNames,
                          const CStructArray<CString, 32>& destinationNames);
  /// How many sources the filter needs at least.
  virtual int getReqSrcParamCount() const = 0;
  /// How many destinations the filter needs at least.
  virtual int getReqDstParamCount() const = 0;
  /// Writes the destinations for an applied source change, under the acquirers' locks, with
  /// dist. The base computes every element the change reaches through getDstValues and keeps
  /// the current values of the destinations it leaves out.
  virtual void onChange(CAudioParamAcquirer* sources, CAudioParamAcquirer* destinations,
                        const CAudioParamChangeData& change, const CAudioParamDist& dist);
  /// Writes the values of element element of group group for the first destinations (one
  /// value each, in destination order) into values (room for MaxParams) and returns how many
  /// it wrote; the base writes none.
  virtual int getDstValues(CAudioParamAcquirer* sources, int group, int element, double* values);

  /// Hooks the filter into its sources, which replay their layout and groups to it at once, so
  /// the destinations take their derived values. Once, after a successful init.
  void attach();
  /// Called by a source after change was applied to it (and by attachParamFilter for its
  /// replay), with the caller's lock scope on that source: locks the sources and destinations
  /// and, when all of them are defined, runs onChange with dist's event list and immediacy and
  /// no undo record. Overridden only by filters that observe changes for tests.
  virtual void filterChange(CAudioParamSync& sync, const CAudioParamChangeData& change, const CAudioParamDist& dist);

  /// True once attach ran.
  bool isAttached() const noexcept { return attached; }
  /// The definition the filter was made from, or null.
  const CAudioParamFilterDef* getDefinition() const noexcept { return definition; }
  /// The source parameters, in the order of their names.
  const CArray<CAudioParam*, 32>& getSources() const noexcept { return sources; }
  /// The destination parameters, in the order of their names.
  const CArray<CAudioParam*, 32>& getDestinations() const noexcept { return destinations; }

 protected:
  /// The layout changes of destination d carry: its description's, else its values'.
  static const CAudioParamStorageInfo& destinationLayout(const CAudioParamAcquirer& d);

 private:
  // Puts into out (esize values) what element e of group g of a destination holds now: the
  // element, else its default element e, else the first default, else zeros.
  static void readCurrentElement(const CAudioParamAcquirer& d, int g, int e, int esize, double* out);

  bool attached = false;
  const CAudioParamFilterDef* definition = nullptr;
  CAudioParamCollector* collector = nullptr;
  CArray<CAudioParam*, 32> sources;
  CArray<CAudioParam*, 32> destinations;
};

}  // namespace qen
