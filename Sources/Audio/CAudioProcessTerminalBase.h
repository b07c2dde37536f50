#pragma once
// The base of the leaf processes that do their signal work in modules: one module for the
// whole input or one per input channel, their parameters, rebuilds and crossfades.
#include <cstdint>

#include "Audio/CAudioModule.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CDSPModXFade.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CPtrKeeper.h"
#include "Core/CStructArray.h"

namespace qen {

/// A leaf of the graph that owns its modules: it decides how many there are (the definition's
/// "is-terminal-whole": one for the whole of port 0, else one per port-0 slot), configures
/// them, hands them their parameter changes, updates them in place or, for a smooth change
/// ("is-smooth-update" of the definition or of the changed parameter's slot), rebuilds them
/// and crossfades from the old instance to the new one over "xfade-length" seconds, and
/// publishes their outputs as the process output. Retired modules wait on a spare stack and are
/// reused, so rebuilds allocate nothing once the stack holds enough. The concrete terminal
/// supplies the module type (allocateModule) and its process() runs, each block:
/// acquireInputData, every module of the process sequence, processCrossfades,
/// sendModuleOutputs, closeInputData; while every module only forwards its inputs
/// (getIsPassingInputs), and in each block that a module asked block by block answers it only
/// forwards them (getIsAskingToPass), passInputs takes the place of the modules and their
/// outputs. update, clear and the block work run on the audio thread and take no lock.
class CAudioProcessTerminalBase : public CAudioProcessBase {
 public:
  /// The most outputs over all modules (the size of outputBlocks).
  static constexpr int MaxOutputs = MaxOutputChannels;
  /// The shortest crossfade, in seconds, and the one used without "xfade-length".
  static constexpr double MinCrossfadeSeconds = 0.0001;

  /// One module parameter: a parameter slot of the definition and its private copy.
  struct CModParam {
    /// The slot's "index"; also the entry of the modules' changed-flag tables.
    std::int32_t index = 0;
    /// Flag word of the changed groups: bit g for group g, all bits for every group; set by
    /// the base process, cleared after every update.
    std::int32_t changedGroups = 0;
    /// A change rebuilds the modules with a crossfade.
    bool isSmoothUpdate = false;
    /// Every module follows every group of the parameter.
    bool useAllGroups = false;
    /// The private copy of the parameter's values.
    CAudioParamStorageP* storage = nullptr;
  };

  /// One module entry: the module in service and, while crossfading, the one it replaces.
  class CModule : public CCheckedObject {
   public:
    /// An entry without modules; the terminal gives it one at once.
    CModule() noexcept = default;
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    /// The module in service; every entry has one.
    CPtrKeeper<CAudioModule*> current;
    /// The replaced module, set only while crossfading.
    CPtrKeeper<CAudioModule*> outgoing;
    /// The outgoing module still runs and the entry is on the crossfade list.
    bool isCrossfading = false;
    /// Set by the internal event that ends the crossfade.
    bool isCrossfadeDone = false;
    /// A smooth change arrived during the crossfade: rebuild again when it ends.
    bool isRebuildAgain = false;
    /// The module was put in service by the update now running.
    bool isNewInService = false;
    /// Samples of the old output still to pass before the mix.
    std::int32_t holdLeft = 0;
    /// Samples of the mix still to go.
    std::int32_t crossfadeLeft = 0;
    /// One oscillator per output channel.
    std::int32_t oscillatorCount = 0;
    /// Samples of the mix the oscillators have not stepped over yet: blocks in which both
    /// modules hand on the same blocks need no mix, and the oscillators catch up only when a
    /// mix follows in the same crossfade.
    std::int32_t oscillatorLag = 0;
    CBuffer<CDSPModXFade, 32> oscillators;
  };

  /// A terminal without modules; they appear at the first block.
  CAudioProcessTerminalBase() = default;
  /// Deletes the modules (also the spare ones) and the entries, then the base goes.
  ~CAudioProcessTerminalBase() override = default;

  /// Registers one private parameter copy per parameter slot of the definition, in index
  /// order, and reads "xfade-length" (at least MinCrossfadeSeconds). Fails when a slot's
  /// parameter could not be registered. Runs once, where the graph is built.
  CErrorCode init() override;
  /// Clears the delay lines, drops pending internal events, clears every module in service (for
  /// the host's reset, resets it) and stops every crossfade (a rebuild that waited for one
  /// updates its module in place).
  void clear() noexcept override;  // audio thread
  /// After a reconfiguration rebuilds the module set and updates every module in full, and
  /// when parameter events came with it and changes are smooth, also rebuilds every module
  /// that was already in service with a crossfade (so a change is never lost to the rebuild);
  /// otherwise passes the changed parameters to the modules concerned and updates them in
  /// place or starts crossfades; ends finished crossfades; republishes the output layout.
  void update() override;  // audio thread
  /// A new module of the concrete type, owned by the caller; null when memory is exhausted.
  virtual CAudioModule* allocateModule() const = 0;
  /// The base's count and, for the worst overlap of crossfades (every module crossfading at
  /// once), three more per module output: the outgoing module's output, the mix, and one
  /// block either module may take for its own work.
  int countPeakBlocks() const noexcept override;
  /// For the worst overlap of crossfades (every module crossfading at once), so that no
  /// crossfade makes a module or grows a list: room for one pending crossfade event per
  /// module and a spare module per module in service. A per-channel terminal reserves so for
  /// as many channels again as it has now (at least one more): hosts start processing before
  /// their first block tells the channel count, and each channel that appears then takes a
  /// spare into service and needs another for its first crossfade. Also block-pool stock for
  /// two more module entries and modules per module in service (at least two). From then on
  /// every reconfiguration renews the reservation for the layout it brings
  /// (reserveForCrossfades).
  bool reserveForProcessing() noexcept override;
  /// Off the audio thread: takes count blocks of each size a new module entry and its module
  /// take and gives them back, so that the block pool holds them in stock. False when memory
  /// is out.
  bool stockModuleMemory(int count) noexcept;

  /// For each of count wanted channels (wanted[j] holds the record whose channel id and group
  /// are wanted), dst[j] = the blockPtrs entry of input port `port` whose slot has the same
  /// channel id and group, or null. With count 1 the last slot of the same group stands in
  /// when no slot has the channel id. All null when there is no such port.
  void findBlockPtrs(CAudioModuleInput* dst, const CAudioModuleInput* wanted, int count,
                     int port) noexcept;  // audio thread

  /// The private copy of the parameter of slot index, or null when there is no such slot.
  CAudioParamStorageP* findModuleParamStorage(int index) const noexcept;
  /// The module parameters, in index order.
  int getModuleParamCount() const noexcept { return modParamCount; }
  const CModParam& getModuleParam(int i) const noexcept { return modParams[i]; }
  /// The highest slot index; -1 without module parameters.
  int getHighestParamIndex() const noexcept { return highestParamIndex; }
  /// The crossfade length in seconds and, from the first configuration on, in samples.
  double getCrossfadeSeconds() const noexcept { return crossfadeSeconds; }
  int getCrossfadeSamples() const noexcept { return crossfadeSamples; }
  /// The module entries, in order.
  int getModuleCount() const noexcept { return modules.getItemCount(); }
  const CModule& getModule(int i) const noexcept { return modules[i]; }
  /// Retired modules waiting for reuse.
  int getSpareModuleCount() const noexcept { return spareModules.getItemCount(); }
  /// The spare module reused next, or null.
  const CAudioModule* peekSpareModule() const noexcept;
  /// Entries whose crossfade is running.
  int getCrossfadeCount() const noexcept { return crossfades.getItemCount(); }
  /// The modules run each block, null-terminated when not empty.
  int getProcessSeqLength() const noexcept { return processSeqLength; }
  CAudioModule* const* getProcessSeq() const noexcept { return processSeq.getData(); }
  /// The published output records: count, and record i in entry and output order.
  int getOutputTableCount() const noexcept { return outputTableCount; }
  const CAudioBlock* getOutputTableRecord(int i) const noexcept { return outputTable[i]; }
  /// True when the modules have more outputs than the table holds (the rest are released).
  bool getIsOutputTableCut() const noexcept { return isOutputTableCut; }
  /// True while every module in service only forwards its inputs (isForwardingInputs), none
  /// crossfades and each output has an input slot of port 0 of its own: the block hands the
  /// input blocks on without running the modules.
  bool getIsPassingInputs() const noexcept { return isPassingInputs; }
  /// True while the one module in service answers block by block whether its inputs are only
  /// forwarded (isAskedPerBlock) and the inputs could be handed on as for getIsPassingInputs:
  /// each block it answers yes to is handed on without running it.
  bool getIsAskingToPass() const noexcept { return isAskingToPass; }
  /// True while getIsAskingToPass holds for the one entry during its crossfade: both of its
  /// modules are asked, and a block both skip is handed on as the crossfade of two equal
  /// outputs would hand it on, counted as that crossfade counts it.
  bool getIsAskingCrossfade() const noexcept { return isAskingCrossfade; }
  /// While its inputs are at rest: true when passing its inputs (getIsPassingInputs), or when
  /// asking its module block by block (getIsAskingToPass), then added to asked; an asking
  /// terminal may have internal events waiting (its skipped blocks count them down).
  bool isOnlyPassingInputs(CAskedStages& asked) noexcept override;  // audio thread
  /// While getIsAskingToPass, for a block of length samples that the graph may not run: true
  /// when the module in service would skip it; nothing of the module advances.
  virtual bool isSkippingBlock(int length) noexcept = 0;  // audio thread
  /// The block of length samples, which isSkippingBlock said the module skips, passes without
  /// the graph running: the module's state advances as the block would have advanced it.
  virtual void skipBlock(int length) noexcept = 0;  // audio thread
  /// While getIsAskingToPass and nothing else in the graph acts on a block: true when the
  /// module in service may run such a block that it does not skip on the samples of `channels`
  /// host channels straight away (processDirect): it reads only its input samples
  /// (isReadingInputsOnly), no crossfade runs, and its inputs k, with the same channel id as
  /// its outputs k, are the channel ids 0 to channels - 1, each once, and hold no block.
  bool canProcessDirect(int channels) const noexcept;  // audio thread
  /// A block of length samples that the module in service does not skip (isSkippingBlock
  /// said no), run as the graph would run it but on samples outside the block pool: the
  /// module reads input channel id c from in[c] and its output of channel id c is copied to
  /// out[c] (silence where it made no block; out[c] may be in[c]). Its output blocks go back
  /// to the pool, its input records are left empty, as after a graph run. Only while
  /// canProcessDirect holds for the channels of in and out.
  virtual void processDirect(const double* const* in, double* const* out, int length) noexcept = 0;  // audio thread

 protected:
  /// Mixes one crossfading entry's outputs for the current block: the old output for the
  /// hold, then (0.5 - x)·new + (0.5 + x)·old, then the new output; the results replace the
  /// new module's output blocks. Both modules ran this block. Where both handed on the same
  /// block on every output (both only forward their inputs), the mix of a block with itself
  /// is that block: it is handed on as it is, and the crossfade only counts the samples.
  void processCrossfade(CModule& entry) noexcept;  // audio thread
  /// True when the count outputs of both modules, all they have, hold one and the same block each.
  static bool isSameOutputs(const CAudioModule& fresh, const CAudioModule& old, int count) noexcept;  // audio thread
  /// processCrossfade's block of length samples where isSameOutputs: the hold and the
  /// crossfade count the samples, the oscillators fall behind by the mixed ones, the new
  /// module's blocks are handed on and the old module's released.
  void passSameOutputs(CModule& entry, int length) noexcept;  // audio thread
  /// What a block of length samples in which both modules hand on the same blocks counts of
  /// the entry's crossfade: the hold, then the mix, which the oscillators fall behind by.
  static void countSameOutputs(CModule& entry, int length) noexcept;  // audio thread
  /// processCrossfade for every entry of the crossfade list, in list order. Inline, like
  /// sendModuleOutputs: every terminal calls both in every block, mostly with nothing to mix.
  void processCrossfades() noexcept {  // audio thread
    for (int i = 0; i < crossfades.getItemCount(); ++i) processCrossfade(*crossfades[i]);
  }
  /// Hands every record of the output table to the downlinks (the record's reference moves;
  /// without a downlink it is released) and empties the record.
  void sendModuleOutputs() noexcept {  // audio thread
    for (int i = 0; i < outputTableCount; ++i) {
      CAudioBlock& record = *outputTable[i];
      sendOutput(record.channelId, record.data, true);
      record.data = nullptr;
    }
    if (isOutputTableCut) releaseCutOutputs();
  }
  /// Releases the blocks of the module outputs that did not fit in the output table.
  void releaseCutOutputs() noexcept;  // audio thread
  /// While isPassingInputs, or for a block that the module asked skips: hands each passed
  /// slot's block to the downlinks of its output channel, moving the reference the slot's
  /// record holds (closeInputData then has nothing of it to release), as the modules' forwards
  /// and sendModuleOutputs would with one reference more and one less. Inline: a forwarding
  /// terminal does only this each block.
  void passInputs() noexcept {  // audio thread
    for (int i = 0; i < passedInputCount; ++i) {
      CAudioBlock* record = *passedInputs[i].slot;
      if (!record) continue;
      const dspblk block = record->data;
      record->data = nullptr;
      sendOutput(passedInputs[i].channelId, block, true);
    }
  }
  /// Decides isPassingInputs and isAskingToPass and fills the passed slots from the modules in
  /// service; after every change of the modules, their state, the crossfades or the output
  /// table.
  void updatePassedInputs() noexcept;  // audio thread
  /// Replaces the entry's module by a new instance, fully updated; true when a crossfade
  /// started, false when the new module took over at once (its output layout differs).
  bool startCrossfade(CModule& entry) noexcept;  // audio thread
  /// startCrossfade, and the entry listed among the running crossfades when one started.
  void rebuildWithCrossfade(CModule& entry) noexcept;  // audio thread
  /// Parameter changes rebuild the modules: the definition's or some slot's
  /// "is-smooth-update" is set.
  bool isSmoothOnChange() const noexcept;
  /// Ends the entry's crossfade: the outgoing module goes on the spare stack.
  void stopCrossfade(CModule& entry) noexcept;  // audio thread
  /// stopCrossfade for every listed entry; empties the list.
  void stopCrossfades() noexcept;  // audio thread
  /// Fits the module entries to the current layout of port 0 and configures every module in
  /// service; new modules get init.
  void updateModules() noexcept;  // audio thread
  /// Rebuilds the process sequence from the entries.
  void updateProcessSeq() noexcept;  // audio thread
  /// Marks parameter index changed in every module the groups of mask concern (-1: all).
  void setModuleParamUpdate(int index, int mask) noexcept;  // audio thread
  /// Puts the top spare module, or a new configured one (regParam0 done), into keeper;
  /// keeper stays empty when memory is exhausted. init is the caller's.
  void constructModule(CPtrKeeper<CAudioModule*>& keeper) noexcept;  // audio thread

  /// One output handed on from an input while isPassingInputs: the port-0 blockPtrs entry of
  /// the input slot and the output's channel id.
  struct CPassedInput {
    CAudioBlock** slot;
    std::int32_t channelId;
  };
  /// The passed inputs in output table order.
  CPassedInput passedInputs[MaxOutputs] = {};
  std::int32_t passedInputCount = 0;
  bool isPassingInputs = false;
  bool isAskingToPass = false;
  bool isAskingCrossfade = false;
  /// Output table: the modules' output records in entry and output order.
  CAudioBlock* outputTable[MaxOutputs] = {};
  std::int32_t outputTableCount = 0;
  /// Some module outputs did not fit in the table.
  bool isOutputTableCut = false;
  bool isOutputConfigChanged = false;
  bool isOutputTableChanged = false;
  bool isProcessSeqChanged = false;
  CStructArray<CModule, 32> modules;
  /// The modules run each block, null-terminated when not empty.
  CBuffer<CAudioModule*, 48> processSeq;
  std::int32_t processSeqLength = 0;
  /// Retired modules; the last one is reused first.
  CInitArray<CPtrKeeper<CAudioModule*>, 32> spareModules;
  /// Entries whose crossfade is running.
  CArray<CModule*, 32> crossfades;
  std::int32_t crossfadeSamples = 1;
  double crossfadeSeconds = MinCrossfadeSeconds;
  std::int32_t highestParamIndex = -1;
  std::int32_t modParamCount = 0;
  CBuffer<CModParam, 32> modParams;

 private:
  // The module parameter of slot index, or null.
  const CModParam* findModParam(int index) const noexcept;
  // A new module from allocateModule, given this process's context and regParam0 run; null
  // when memory is exhausted.
  CAudioModule* makeModule() noexcept;
  // Puts a retired module on the spare stack (deleted when the stack cannot grow).
  void pushSpare(CAudioModule* module) noexcept;
  // A new entry whose module is constructed; null when memory is exhausted.
  CModule* addModuleEntry() noexcept;
  // One output per input of the module, with the input record's channel id and group and the
  // given latency.
  static void configureOutputs(CAudioModule& module, int latency) noexcept;
  // Brings the module in service up to date with every parameter, as a new instance would be.
  static void updateFully(CAudioModule& module) noexcept;
  // Rebuilds the output table, and with it outputBlocks when withLayout is set.
  void rebuildOutputs(bool withLayout) noexcept;
  // True when the entry crossfades between two modules that are both asked block by block,
  // read the same inputs and have one oscillator per output: blocks both skip hand on the
  // same blocks from each.
  static bool isCrossfadeAskable(const CModule& entry) noexcept;
  // Ends the crossfade that startCrossfade could not run: the new module takes over at once.
  void dropOutgoing(CModule& entry) noexcept;
  // What a crossfade of `entries` entries at once takes, so that none makes or grows
  // anything: two modules and a pending event per entry (the modules in service count),
  // room for every entry on the crossfade list and, with its outgoing module, in the process
  // sequence, and an oscillator per output of the entries there are. Makes only what is
  // missing: at activation off the audio thread, later on it only when a reconfiguration
  // brought more channels than were reserved for. False when memory ran out.
  bool reserveForCrossfades(int entries) noexcept;

  // reserveForProcessing ran: reconfigurations keep the reservation up with the layout.
  bool isReservedForProcessing = false;
};

}  // namespace qen
