// The multiband process: the band count from its parameters, the crossover chains of every
// band and input port, and the flat sequence every block walks.
#include "Audio/CAudioProcessMB.h"

#include "Audio/CAudioEvent.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CErrorCodeInfo.h"
#include "Core/CNumeric.h"

namespace qen {

namespace {

// The process definition the definition's attribute names, or null when it names none.
const CAudioProcessDefBase* definitionNamedBy(const CAudioProcessDefBase& def, const char* attribute) {
  // The attribute's string is looked up as an object name through the definition. The dynamic_cast
  // gives null both when the lookup gives null and when the object found is not a process
  // definition, so "multiband-pre" and "multiband-hp" stay optional.
  return dynamic_cast<const CAudioProcessDefBase*>(def.findObjectInternal(def.getStringAttribute(attribute)));
}

// The process in entry port of a chain array, or null.
CAudioProcessBase* chainProcess(const CInitArray<CPtrKeeper<CAudioProcessBase*>, 32>& chain, int port) noexcept {
  // Ports past the array's end read as null, because chain arrays are only grown on demand by
  // chainEntry and cut back by trimBandInputPorts.
  return port < chain.getItemCount() ? chain[port].get() : nullptr;
}

}  // namespace

CAudioProcessMB::CAudioProcessMB() {
  hasOwnOutput = false;
  routesTakeInputs = true;
}

CAudioProcessMB::~CAudioProcessMB() = default;

CErrorCode CAudioProcessMB::init() {
  const CString& ownName = name ? *name : CString::EmptyString;
  if (def->getMultibandFreqParam().isEmpty())
    return QEN_ERR({}, ownName,
                   "@qenstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
  if (def->getMultibandCountParam().isEmpty())
    return QEN_ERR({}, ownName,
                   "@qenstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute defined.");
  attachParamByName(CAudioProcessDefBase::expandParamName(def->getMultibandFreqParam(), ownName), freqParam, false,
                    true);
  attachParamByName(CAudioProcessDefBase::expandParamName(def->getMultibandCountParam(), ownName), countParam, false,
                    false);
  processSeq.clear();
  preDef = definitionNamedBy(*def, "multiband-pre");
  // Only the low-pass definition is required: its lookup error is passed up with the process name,
  // while the pre and high-pass definitions simply stay null.
  if (auto err = def->findObjectByAttr(lpDef, "multiband-lp", true)) return QEN_ERR(std::move(err), ownName, "");
  hpDef = definitionNamedBy(*def, "multiband-hp");
  // The sub-process names derive from the own name; a process named "eq" makes "eq.lp", "eq.hp",
  // "eq.pre" and "eq.mod".
  lpName = ownName + ".lp";
  hpName = ownName + ".hp";
  preName = ownName + ".pre";
  modName = ownName + ".mod";
  return {};
}

void CAudioProcessMB::clear() noexcept {  // audio thread
  CAudioProcessBase::clear();
  // The walk stops at the sequence's null terminator, so a process without bands makes no further
  // call.
  for (CAudioProcessBase* const* process = processSeq.begin(); *process; ++process) (*process)->clear();
}

void CAudioProcessMB::update() {  // audio thread
  bool paramChanged = false;
  for (CAudioEventListItem* item = events.getHead(); item; item = item->next) {
    const CAudioEvent& event = *item->event;
    // Checking param first keeps an event whose param is null from matching a parameter that was
    // never attached.
    if (freqParam.param && event.param == freqParam.param) {
      freqParam.setElements(event.change);
      paramChanged = true;
    }
    if (countParam.param && event.param == countParam.param) {
      countParam.setElements(event.change);
      paramChanged = true;
    }
  }
  // Events are consumed on every call, even those that touch neither parameter.
  events.clear();
  // Without a parameter or input change nothing is rebuilt, so such a block allocates nothing.
  if (!paramChanged && !inputChanged) return;

  const int bandCount = wantedBandCount();
  int portCount = 0;
  // portCount is the highest port number plus one and negative numbers are skipped: ports {0, 3}
  // give portCount 4 and flags [true, false, false, true].
  for (int p = 0; p < inputPorts.getItemCount(); ++p)
    if (inputPorts[p].number >= portCount) portCount = inputPorts[p].number + 1;
  // Returning before any band is touched keeps bands and chains matching the previous flags.
  if (!portFlags.setItemCount(portCount)) {
    logLine("Unable to allocate memory for the port flags of a multiband process; its structure stays as it was.");
    return;
  }
  for (int i = 0; i < portCount; ++i) portFlags[i] = false;
  for (int p = 0; p < inputPorts.getItemCount(); ++p)
    if (inputPorts[p].number >= 0) portFlags[inputPorts[p].number] = true;

  // A band's chain hangs on the band below it: chains go from the highest band down and come
  // from band 0 up.
  for (int k = bands.getItemCount() - 1; k >= 0; --k) removeGoneInputPorts(bands[k], portFlags);
  // Each band keeps its own isLast case here; which band is highest is changed afterwards by
  // updateBandCount, whose addBand reads the portFlags just computed.
  for (int k = 0; k < bands.getItemCount(); ++k) updateBandInputPorts(bands[k], bands[k].isLast, portFlags);
  updateBandCount(bandCount);
  // The sequence is rebuilt after every structural pass, so it never points at a deleted
  // sub-process.
  updateProcessSeq();
}

void CAudioProcessMB::process() {  // audio thread
  acquireInputData();
  closeInputData();
  // The sequence order puts every crossover process after the processes that feed it (see
  // updateProcessSeq).
  for (CAudioProcessBase* const* process = processSeq.begin(); *process; ++process) (*process)->process();
}

void CAudioProcessMB::disconnect() {
  for (CAudioProcessBase* const* process = processSeq.begin(); *process; ++process) (*process)->disconnect();
  CAudioProcessBase::disconnect();
}

int CAudioProcessMB::countPeakBlocks() const noexcept { return countPeakBlocksWith(processSeq.begin()); }

bool CAudioProcessMB::reserveForProcessing() noexcept { return reserveForProcessingWith(processSeq.begin()); }

int CAudioProcessMB::wantedBandCount() const noexcept {
  // A single-group parameter is read at group 0, otherwise at this process's groupIndex; the
  // frequencies below follow the same rule.
  const int countGroup = countParam.getInfo().isSingleGroup ? 0 : groupIndex;
  const int wanted = roundSaturated<int>(countParam.getElementValue(countGroup, 0, 1.0));

  const double* frequencies = nullptr;
  int frequencyCount = 0;
  if (freqParam.getIsDefined()) {
    const int g = freqParam.getInfo().isSingleGroup ? 0 : groupIndex;
    frequencyCount = freqParam.getElementCount(g);
    frequencies = freqParam.getGroupValues(g);
    // When the group holds no frequencies, the definition's default elements are used instead.
    if (frequencyCount <= 0) {
      frequencyCount = freqParam.getDefElementCount();
      frequencies = freqParam.getDefElements();
    }
  }

  // Each accepted frequency adds one band, up to wanted. With wanted 4, frequencies {200, 2000,
  // 30000} and a 48000 Hz input, 200 and 2000 are taken, 30000 ends the list, and 3 bands result.
  // A wanted of 1 or less always yields 1.
  int count = 1;
  double previous = 0.0;
  for (int i = 0; i < frequencyCount && count < wanted; ++i) {
    const double frequency = frequencies[i];
    // At 48000 Hz any frequency of 24000 or more stops the list, and so does one lower than its
    // predecessor; later entries are never looked at.
    if (frequency >= inputSampleRate * 0.5 || frequency < previous) break;
    previous = frequency;
    ++count;
  }
  return count;
}

void CAudioProcessMB::updateBandCount(int count) {
  const int current = bands.getItemCount();
  if (count == current) return;
  if (count < current) {
    // With a high-pass definition the new highest band takes other chains than a middle band,
    // and a single band takes its input directly: that band is built anew.
    const int first = hpDef || count < 2 ? count - 1 : count;
    for (int k = current - 1; k >= first; --k) {
      removeBand(k);
      bands.erase(k);
    }
    if (hpDef || count == 1) addBand(true);
    return;
  }
  // A lone band or a highest cascade band is built differently from a middle band, so it is
  // removed here and added again as a middle band by the loop.
  if (current == 1 || (hpDef && current > 0)) {
    removeBand(current - 1);
    bands.erase(current - 1);
  }
  while (bands.getItemCount() < count) {
    const int before = bands.getItemCount();
    addBand(before == count - 1);
    // An addBand that could not append leaves the count unchanged; returning then avoids looping
    // forever.
    if (bands.getItemCount() == before) return;
  }
}

void CAudioProcessMB::updateBandInputPorts(CBand& band, bool last, const CArray<bool, 32>& flags) {
  // The loop covers the longer of the two arrays, so a port that is no longer in flags but is
  // still built in the band is reached and removed.
  const int count = flags.getItemCount() > band.portFlags.getItemCount() ? flags.getItemCount()
                                                                          : band.portFlags.getItemCount();
  for (int i = 0; i < count; ++i) {
    const bool wanted = i < flags.getItemCount() && flags[i];
    if (i == band.portFlags.getItemCount()) {
      band.portFlags.add(wanted);
      // add reports no failure itself, so an unchanged item count is how a failed allocation is
      // detected.
      if (band.portFlags.getItemCount() == i) {
        logLine("Unable to allocate memory for the port flags of a band; its chains stay as they are.");
        break;
      }
      if (wanted) addBandInputPort(band, i, last);
      continue;
    }
    if (band.portFlags[i] == wanted) continue;
    band.portFlags[i] = wanted;
    if (wanted)
      addBandInputPort(band, i, last);
    else
      removeBandInputPort(band, i);
  }
  trimBandInputPorts(band);
}

void CAudioProcessMB::removeGoneInputPorts(CBand& band, const CArray<bool, 32>& flags) {
  for (int i = 0; i < band.portFlags.getItemCount(); ++i) {
    // Only ports that the band built and the process no longer has are taken down; unlike
    // updateBandInputPorts, nothing is added.
    if (!band.portFlags[i] || (i < flags.getItemCount() && flags[i])) continue;
    band.portFlags[i] = false;
    removeBandInputPort(band, i);
  }
  trimBandInputPorts(band);
}

void CAudioProcessMB::trimBandInputPorts(CBand& band) {
  // Trailing unset flags are dropped: [true, false, true, false, false] becomes length 3.
  int length = band.portFlags.getItemCount();
  while (length > 0 && !band.portFlags[length - 1]) --length;
  (void)band.portFlags.setItemCount(length);
  // Entries beyond the flags hold no process any more; growing a shorter array only adds nulls.
  for (auto* chain : {&band.preProcesses, &band.lpProcesses, &band.hpProcesses})
    if (chain->getItemCount() > 0) (void)chain->setItemCount(length);
}

CPtrKeeper<CAudioProcessBase*>* CAudioProcessMB::chainEntry(CInitArray<CPtrKeeper<CAudioProcessBase*>, 32>& chain,
                                                             int port) {
  if (port >= chain.getItemCount() && !chain.setItemCount(port + 1)) {
    logLine("Unable to allocate memory for a crossover chain; a band misses an input port.");
    return nullptr;
  }
  return &chain[port];
}

CAudioProcessBase* CAudioProcessMB::previousHighPass(const CBand& band, int port) const noexcept {
  // Band 0 has no band below it and gets null.
  return band.index > 0 ? chainProcess(bands[band.index - 1].hpProcesses, port) : nullptr;
}

void CAudioProcessMB::addBandInputPort(CBand& band, int port, bool last) {
  CAudioProcessBase* const bandProcess = band.process;
  if (!bandProcess) return;
  // A lone band needs no crossover: input port `port` is routed straight to the band process's
  // port of the same number.
  if (band.index == 0 && last) {
    addInputRoute(port, bandProcess, port);
    return;
  }
  // The highest band of a cascade has no filters of its own; it takes what the band below's
  // high-pass passes up for this port.
  if (last && hpDef && band.index > 0) {
    if (CAudioProcessBase* below = previousHighPass(band, port)) below->attachDownlink(bandProcess, port, 0);
    return;
  }

  CPtrKeeper<CAudioProcessBase*>* lpEntry = chainEntry(band.lpProcesses, port);
  if (!lpEntry) return;
  createProcess(lpDef, lpName, *lpEntry, band.index);
  CAudioProcessBase* const lp = *lpEntry;
  if (!lp) return;
  // Without a high-pass definition every band's low-pass takes the whole input straight from the
  // input port.
  if (!hpDef) {
    addInputRoute(port, lp, 0);
    lp->attachDownlink(bandProcess, port, 0);
    return;
  }

  CPtrKeeper<CAudioProcessBase*>* hpEntry = chainEntry(band.hpProcesses, port);
  if (hpEntry) createProcess(hpDef, hpName, *hpEntry, band.index);
  CAudioProcessBase* const hp = hpEntry ? hpEntry->get() : nullptr;
  // Band 0 starts the cascade from the input; a higher band splits what the band below's high-pass
  // passes up. If that high-pass is missing, this chain stays unfed.
  if (band.index == 0) {
    addInputRoute(port, lp, 0);
    if (hp) addInputRoute(port, hp, 0);
  } else if (CAudioProcessBase* below = previousHighPass(band, port)) {
    below->attachDownlink(lp, 0, 0);
    if (hp) below->attachDownlink(hp, 0, 0);
  }

  CAudioProcessBase* toBand = lp;
  // When a pre definition exists and its process could be made, the pre process sits between the
  // low-pass and the band process.
  CPtrKeeper<CAudioProcessBase*>* preEntry = preDef ? chainEntry(band.preProcesses, port) : nullptr;
  if (preEntry) createProcess(preDef, preName, *preEntry, band.index);
  if (CAudioProcessBase* const pre = preEntry ? preEntry->get() : nullptr) {
    lp->attachDownlink(pre, 0, 0);
    toBand = pre;
  }
  // Crossover processes work on port 0, but the band process receives on the original port number,
  // so the ports stay apart at the band process.
  toBand->attachDownlink(bandProcess, port, 0);
}

void CAudioProcessMB::removeBandInputPort(CBand& band, int port) {
  CAudioProcessBase* const bandProcess = band.process;
  // below is read before any of this band's chain processes is released.
  CAudioProcessBase* const below = previousHighPass(band, port);
  if (band.index == 0 && band.isLast) {
    if (bandProcess) removeInputRoute(port, bandProcess, port);
    return;
  }
  if (band.isLast && hpDef && band.index > 0) {
    if (below && bandProcess) below->detachDownlink(bandProcess, port, 0);
    return;
  }
  // What feeds the chain is undone here; what the chain feeds goes when its processes are
  // disconnected (the chains of the bands above are down by now).
  for (CAudioProcessBase* split : {chainProcess(band.lpProcesses, port), chainProcess(band.hpProcesses, port)}) {
    if (!split) continue;
    if (!hpDef || band.index == 0)
      removeInputRoute(port, split, 0);
    else if (below)
      below->detachDownlink(split, 0, 0);
  }
  // Each remaining chain process is disconnected before reset deletes it.
  for (auto* chain : {&band.preProcesses, &band.hpProcesses, &band.lpProcesses}) {
    if (port >= chain->getItemCount() || !(*chain)[port]) continue;
    (*chain)[port]->disconnect();
    (*chain)[port].reset();
  }
}

void CAudioProcessMB::addBand(bool last) {
  const int index = bands.getItemCount();
  // A failed add is detected by the unchanged count, just as in updateBandInputPorts.
  CBand& band = bands.add();
  if (bands.getItemCount() == index) {
    logLine("Unable to allocate memory for a band; the multiband process has fewer bands than asked.");
    return;
  }
  band.index = index;
  band.isLast = last;
  // The band process is made from the multiband definition itself, with the band number as its
  // element index.
  createProcess(def, modName, band.process, index);
  // The chains are built before the band process becomes an output.
  updateBandInputPorts(band, last, portFlags);
  if (band.process) attachChildOutput(band.process);
}

void CAudioProcessMB::removeBand(int k) {
  CBand& band = bands[k];
  // An empty flag array makes updateBandInputPorts take down every port the band has built.
  const CArray<bool, 32> none;
  updateBandInputPorts(band, band.isLast, none);
  if (!band.process) return;
  detachChildOutput(band.process);
  band.process->disconnect();
}

void CAudioProcessMB::updateProcessSeq() {
  // Bands are appended from 0 up, so band k - 1's high-pass comes before band k's low-pass and
  // high-pass, which it feeds.
  processSeq.clear();
  for (int k = 0; k < bands.getItemCount(); ++k) {
    const CBand& band = bands[k];
    addToProcessSeq(band.lpProcesses);
    addToProcessSeq(band.preProcesses);
    addToProcessSeq(band.hpProcesses);
    addToProcessSeq(band.process.get());
  }
}

void CAudioProcessMB::addToProcessSeq(const CInitArray<CPtrKeeper<CAudioProcessBase*>, 32>& chain) {
  for (int i = 0; i < chain.getItemCount(); ++i) addToProcessSeq(chain[i].get());
}

void CAudioProcessMB::addToProcessSeq(CAudioProcessBase* process) {
  // Null entries are skipped; on a failed append that sub-process is simply not run.
  if (process && !processSeq.add(process))
    logLine("Unable to allocate memory for the multiband process sequence; a sub-process does not run.");
}

void CAudioProcessMB::createProcess(const CAudioProcessDefBase* processDef, const CString& processName,
                                    CPtrKeeper<CAudioProcessBase*>& keeper, int band) {
  // A failure is only echoed; callers check the keeper for null before wiring it.
  if (CErrorCode err = processDef->createProcess(keeper, &processName, env, groupIndex, band, blockManager, true, true))
    err->echoLines();
}

}  // namespace qen
