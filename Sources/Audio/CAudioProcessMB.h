#pragma once
// The multiband process: a composite that splits its input into frequency bands with
// crossover processes and runs, per band, a copy of the process its definition makes otherwise.
#include <cstdint>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessSeq.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/cptr.h"

namespace qen {

class CAudioProcessDefBase;

/// Made for a definition with "is-multiband". The band count follows "multiband-count-param"
/// and the ascending crossover frequencies of "multiband-freq-param" (a frequency at or above
/// half the input rate, or below its predecessor, ends the list). For every band and input port
/// it builds a chain of processes made from the definitions named by "multiband-lp" (required),
/// "multiband-hp" and "multiband-pre": with a high-pass definition the bands form a cascade in
/// which each band's high-pass feeds the next band's split and the last band takes what remains;
/// without one every band filters the whole input by its own low-pass. The band processes,
/// copies of the definition's own process, are the multiband process's outputs, so a consumer
/// combines the bands on its input port. Every process made for band k has the multiband
/// process's groupIndex and reads element k + its definition's "stack-index-shift". Bands and
/// chains follow the parameters and the inputs inside update, on the audio thread at the start
/// of a block, rebuilding only the bands whose chains change; a block without such a change
/// walks one flat sequence and allocates nothing. Owns every process it makes; the owner
/// disconnects it before deleting it.
class CAudioProcessMB : public CAudioProcessBase {
 public:
  /// One band: its band process and, per input port, its chain of crossover processes.
  struct CBand : public CCheckedObject {
    /// Band number, 0 lowest.
    std::int32_t index = 0;
    /// Built as the highest band (its chains then take what the band below passes up).
    bool isLast = false;
    /// The input port numbers this band has built chains for; no false entry at the end.
    CArray<bool, 32> portFlags;
    /// Per port number, the process of each kind in the chain; null where there is none.
    CInitArray<CPtrKeeper<CAudioProcessBase*>, 32> preProcesses;
    CInitArray<CPtrKeeper<CAudioProcessBase*>, 32> lpProcesses;
    CInitArray<CPtrKeeper<CAudioProcessBase*>, 32> hpProcesses;
    /// The band process; null only when it could not be made.
    CPtrKeeper<CAudioProcessBase*> process;
  };

  /// A composite without bands: its consumers receive input port 0 until the first block.
  CAudioProcessMB();
  /// Deletes every band with all its processes (not disconnected), then the base part.
  ~CAudioProcessMB() override;

  /// Follows the two parameters (named relative to the process) and finds the crossover
  /// definitions; fails when a parameter attribute is empty or "multiband-lp" names no process
  /// definition. No band exists before the first block.
  CErrorCode init() override;
  /// The base's clear, then clear of every sub-process. // audio thread
  void clear() noexcept override;
  /// Takes the received events; when a parameter changed or the inputs did, brings the bands,
  /// their chains and the process sequence up to date. // audio thread
  void update() override;
  /// Acquires the inputs (which may rebuild and which hands them along the input routes), lets
  /// go of its own hold, and runs every sub-process in order. // audio thread
  void process() override;
  /// Disconnects every sub-process, then the multiband process itself.
  void disconnect() override;
  /// The base's count and that of every sub-process.
  int countPeakBlocks() const noexcept override;
  /// The base's reservation and that of every sub-process.
  bool reserveForProcessing() noexcept override;

  /// The bands, band 0 lowest.
  int getBandCount() const noexcept { return bands.getItemCount(); }
  const CBand& getBand(int k) const noexcept { return bands[k]; }
  /// The sub-processes in run order, ended by a null pointer.
  CAudioProcessBase* const* getProcessSeq() const noexcept { return processSeq.begin(); }

 private:
  // The band count the parameters and the input rate allow.
  int wantedBandCount() const noexcept;
  // Adds bands or removes them; a band whose chains differ between a middle and a highest band
  // is rebuilt when it becomes or stops being the highest.
  void updateBandCount(int count);
  // Builds or takes down the band's chains so that they match flags.
  void updateBandInputPorts(CBand& band, bool last, const CArray<bool, 32>& flags);
  // Takes down the band's chains of ports flags no longer has.
  void removeGoneInputPorts(CBand& band, const CArray<bool, 32>& flags);
  // Cuts the band's flags after the last set one and its process arrays to the same length.
  void trimBandInputPorts(CBand& band);
  // Builds the chain of input port `port` in the band.
  void addBandInputPort(CBand& band, int port, bool last);
  // Undoes what addBandInputPort made for the band's case and deletes the port's chain processes.
  void removeBandInputPort(CBand& band, int port);
  // Appends a band with its band process and chains, and makes the band process an output.
  void addBand(bool last);
  // Takes the chains of band k down and its band process out of the output; the caller deletes
  // the band.
  void removeBand(int k);
  // Rebuilds the process sequence: per band its low-pass, pre and high-pass processes, then its
  // band process.
  void updateProcessSeq();
  // The entry of port `port` in a chain array, grown to hold it; null when memory is exhausted.
  CPtrKeeper<CAudioProcessBase*>* chainEntry(CInitArray<CPtrKeeper<CAudioProcessBase*>, 32>& chain, int port);
  // The high-pass process that band k - 1 has for the port, or null.
  CAudioProcessBase* previousHighPass(const CBand& band, int port) const noexcept;
  // Makes one sub-process of the definition for the band; an error is written to the log.
  void createProcess(const CAudioProcessDefBase* processDef, const CString& processName,
                     CPtrKeeper<CAudioProcessBase*>& keeper, int band);
  // Appends the processes of a chain array (nulls skipped) to the process sequence.
  void addToProcessSeq(const CInitArray<CPtrKeeper<CAudioProcessBase*>, 32>& chain);
  // Appends process (when there is one) to the process sequence, with a log line when memory
  // is exhausted.
  void addToProcessSeq(CAudioProcessBase* process);

  CString lpName;
  CString hpName;
  CString preName;
  CString modName;
  CAudioParamStorageP freqParam;
  CAudioParamStorageP countParam;
  CAudioProcessSeq<CAudioProcessBase*> processSeq;
  /// Per port number: the multiband process has an input port of that number.
  CArray<bool, 32> portFlags;
  CStructArray<CBand, 32> bands;
  const CAudioProcessDefBase* preDef = nullptr;
  cptr<const CAudioProcessDefBase*> lpDef;
  const CAudioProcessDefBase* hpDef = nullptr;
};

}  // namespace qen
