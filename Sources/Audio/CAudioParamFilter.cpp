// Parameter filters: name checks, attachment, locking of sources and destinations, and the
// element-wise derivation of destination values.
#include "Audio/CAudioParamFilter.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CBuffer.h"

namespace qen {

// An acquirer whose sync is its own root passes its automation items to the caller's root as it
// ends. Unacquired ones (null param) do nothing.
CAudioParamFilter::CAudioParamAcquirer::~CAudioParamAcquirer() {
  if (param && sync.isRoot() && callerRoot) sync.passAutomationItems(*callerRoot);
}

// A parameter that is the caller's own, or its root's, gets a sync assigned under callerSync; any
// other gets a sync with no parent. The answer tells whether the storage is defined, and
// filterChange stops on false.
bool CAudioParamFilter::CAudioParamAcquirer::acquire(CAudioParam* acquired, CAudioParamSync& callerSync) {
  param = acquired;
  callerRoot = callerSync.getRoot();
  const bool held = acquired == callerSync.getParam() || acquired == callerRoot->getParam();
  sync.assign(acquired, held ? &callerSync : nullptr);
  info = acquired->getInfo();
  values = &sync.getStorage();
  return values->getIsDefined();
}

// Each source gets a sync before any source is detached, mirroring attach.
CAudioParamFilter::~CAudioParamFilter() {
  if (!attached) return;
  CAudioParamSync syncs[MaxParams];
  for (int i = 0; i < sources.getItemCount(); ++i) syncs[i].assign(sources[i], nullptr);
  for (int i = 0; i < sources.getItemCount(); ++i) sources[i]->detachParamFilter(this, syncs[i]);
}

// All four count checks run before anything is stored, so a failed init leaves the filter as it
// was. Names are resolved through the collector's remapping. Attaching is left to attach().
CErrorCode CAudioParamFilter::init(const CAudioParamFilterDef* def, CAudioParamCollector* paramCollector,
                                   const CStructArray<CString, 32>& sourceNames,
                                   const CStructArray<CString, 32>& destinationNames) {
  const int sourceCount = sourceNames.getItemCount(), destinationCount = destinationNames.getItemCount();
  if (sourceCount < getReqSrcParamCount())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 defined in the param filter (required %2).",
                   CString::itos(sourceCount), CString::itos(getReqSrcParamCount()));
  if (sourceCount > MaxParams)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in the param filter.",
                   CString::itos(sourceCount));
  if (destinationCount < getReqDstParamCount())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 defined in the param filter (required %2).",
                   CString::itos(destinationCount), CString::itos(getReqDstParamCount()));
  if (destinationCount > MaxParams)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 defined in the param filter.",
                   CString::itos(destinationCount));
  definition = def;
  collector = paramCollector;
  sources.clear();
  destinations.clear();
  for (int i = 0; i < sourceCount; ++i) sources.add(collector->getParamRemapped(sourceNames[i]));
  for (int i = 0; i < destinationCount; ++i) destinations.add(collector->getParamRemapped(destinationNames[i]));
  return {};
}

// The attached flag makes repeated calls do nothing. Destinations get syncs for the duration too,
// though only sources are attached.
void CAudioParamFilter::attach() {
  if (attached) return;
  CAudioParamSync sourceSyncs[MaxParams], destinationSyncs[MaxParams];
  for (int i = 0; i < sources.getItemCount(); ++i) sourceSyncs[i].assign(sources[i], nullptr);
  for (int i = 0; i < destinations.getItemCount(); ++i) destinationSyncs[i].assign(destinations[i], nullptr);
  for (int i = 0; i < sources.getItemCount(); ++i) sources[i]->attachParamFilter(this, sourceSyncs[i]);
  attached = true;
  // The destination scopes end before the source scopes (arrays end from the last item).
}

// If any storage is undefined, nothing is changed; the acquirers made so far end as the function
// returns.
void CAudioParamFilter::filterChange(CAudioParamSync& sync, const CAudioParamChangeData& change,
                                     const CAudioParamDist& dist) {
  // Declared in this order, the destinations are released before the sources.
  CAudioParamAcquirer sourceAcquirers[MaxParams];
  CAudioParamAcquirer destinationAcquirers[MaxParams];
  for (int i = 0; i < sources.getItemCount(); ++i)
    if (!sourceAcquirers[i].acquire(sources[i], sync)) return;
  for (int i = 0; i < destinations.getItemCount(); ++i)
    if (!destinationAcquirers[i].acquire(destinations[i], sync)) return;
  // Built from three fields, this copy carries no undo record and no sending listener, so
  // destination changes are not recorded in the caller's undo record.
  const CAudioParamDist forwarded(nullptr, dist.eventList, dist.isImmediate);
  onChange(sourceAcquirers, destinationAcquirers, change, forwarded);
}

// The parameter's description is used when it has one; otherwise the storage's own layout is used.
const CAudioParamStorageInfo& CAudioParamFilter::destinationLayout(const CAudioParamAcquirer& d) {
  return d.info ? d.info->storageInfo : d.values->getInfo();
}

// An element past the group's end falls back to the defaults: element e when it is within them,
// else default element 0. For example, with 3 group elements and 1 default, e = 5 reads default 0.
// A mismatched size or no source gives zeros.
void CAudioParamFilter::readCurrentElement(const CAudioParamAcquirer& d, int g, int e, int esize, double* out) {
  const CAudioParamStorage& values = *d.values;
  const double* from = nullptr;
  // Values of another element size cannot stand for this one.
  if (values.getInfo().esize == esize) {
    if (e < values.getElementCount(g))
      from = values.getGroupValues(g) + std::int64_t(e) * esize;
    else if (values.getDefElementCount() > 0)
      from = values.getDefElements() + std::int64_t(e < values.getDefElementCount() ? e : 0) * esize;
  }
  for (int p = 0; p < esize; ++p) out[p] = from ? from[p] : 0.0;
}

void CAudioParamFilter::onChange(CAudioParamAcquirer* sourceAcquirers, CAudioParamAcquirer* destinationAcquirers,
                                 const CAudioParamChangeData& change, const CAudioParamDist& dist) {
  // A change that makes a new layout is derived as group 0; a negative count derives nothing.
  const int g = change.group == CAudioParamStorage::NewLayoutGroup ? 0 : change.group;
  int n = change.count > 0 ? change.count : 0;
  if (change.isTruncating) {
    // A truncating change reaches the end of the longest source group.
    int longest = 0;
    for (int i = 0; i < sources.getItemCount(); ++i) {
      const int count = sourceAcquirers[i].values->getElementCount(g);
      if (count > longest) longest = count;
    }
    // For example, first 2 and count 1 with a longest source of 6 elements gives n = 4.
    if (change.first + n < longest) n = longest - change.first;
  }
  const int destinationCount = destinations.getItemCount();
  CBuffer<double, 64> buffers[MaxParams];
  for (int j = 0; j < destinationCount; ++j) {
    // An allocation failure returns before any destination is set, so no destination receives a
    // partial change.
    if (n > 0 && !buffers[j].allocinit(n * destinationLayout(destinationAcquirers[j]).esize)) return;
  }
  double computed[MaxParams];
  for (int k = 0; k < n; ++k) {
    const int e = change.first + k;
    // Only the first value of each element is replaced by a computed one, and only for
    // destinations below written; the rest keep their current values.
    const int written = getDstValues(sourceAcquirers, g, e, computed);
    for (int j = 0; j < destinationCount; ++j) {
      const int esize = destinationLayout(destinationAcquirers[j]).esize;
      double* element = buffers[j].getData() + std::int64_t(k) * esize;
      readCurrentElement(destinationAcquirers[j], g, e, esize, element);
      if (j < written) element[0] = computed[j];
    }
  }
  for (int j = 0; j < destinationCount; ++j) {
    CAudioParamChangeData derived = change;
    derived.count = n;
    derived.storageInfo = destinationLayout(destinationAcquirers[j]);
    derived.values = n > 0 ? buffers[j].getData() : nullptr;
    // Each destination is set under its own acquired sync and the forwarded dist.
    destinationAcquirers[j].param->setElements(derived, &destinationAcquirers[j].sync, dist);
  }
}

// Computes no values, so every destination is set to its current elements.
int CAudioParamFilter::getDstValues(CAudioParamAcquirer*, int, int, double*) { return 0; }

}  // namespace qen
