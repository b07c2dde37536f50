#pragma once
// The stacked process: a composite that runs copies of the process its definition makes
// otherwise, one group stack per channel group of its main input, one column per group or per
// channel, and a chain of levels as deep as a parameter says.
#include <cstdint>

#include "Audio/CAudioBlock.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessSeq.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"
#include "Core/CStructArray.h"

namespace qen {

/// Made for a definition with "is-stacked" (and not "is-multiband"). For every channel group of
/// input port 0 it keeps a group stack; each has one column for the whole group, or one per
/// channel of the group with "is-channel-stack"; each column is a chain of copies of the
/// definition's own process, as many levels as the "stack-param" parameter says (1 without
/// one). Level 0 of a column receives, on the same port numbers, its group's channels (or its
/// column's channel) from every input port; each further level takes the previous level's
/// output on port 0; the last level's outputs are the stacked process's outputs. A copy of
/// group g at level k has groupIndex g and reads element k + "stack-index-shift". The structure
/// follows its inputs and the parameter inside update, on the audio thread at the start of a
/// block; a block without such a change walks two flat sequences and allocates nothing. Owns
/// every copy; the owner disconnects it before deleting it.
class CAudioProcessStack : public CAudioProcessBase {
 public:
  /// Channel ids 0 to MaxStackChannels - 1 have a place in the per-channel tables.
  static constexpr int MaxStackChannels = 16;

  /// One input port as one group stack sees it.
  struct CGroupStackInput {
    /// The stacked process's input port number.
    std::int32_t portNumber;
    /// That port, refreshed at every rebuild; not valid once the port went.
    const CInputPort* port;
    /// The current rebuild met the port.
    bool isSeen;
    /// The ids of the port's channels of the group, in the order they were attached.
    std::int32_t channels[MaxStackChannels];
    /// Entries used in channels.
    std::int32_t channelCount;
  };

  /// One copy of the definition's process.
  struct CSubProcess : public CCheckedObject {
    /// Level 0 only: per input of the group stack (same index), the port data object on the
    /// copy's input port of that number, owned by the copy; null while the input carries no
    /// channel of the group.
    CArray<CAudioProcessPortData*, 32> portData;
    /// The copy; null only when it could not be made.
    CPtrKeeper<CAudioProcessBase*> process;
  };

  /// One level of a group stack: one copy per column, in column order.
  struct CLevel : public CCheckedObject {
    CStructArray<CSubProcess, 32> columns;
  };

  /// The copies of one channel group.
  struct CGroupStack : public CCheckedObject {
    /// The copy at that level and column, or null.
    CAudioProcessBase* getCopy(int level, int column) const noexcept;
    /// Levels built: the current stack size.
    int getLevelCount() const noexcept { return levels.getItemCount(); }

    /// The channel group (its bit in a group mask: 1 << (group % 32)).
    std::int32_t group = 0;
    /// One entry per input port seen, in the order first seen.
    CArray<CGroupStackInput, 32> inputs;
    /// Column of each channel id; all 0 in a stack that is not a channel stack.
    std::int32_t channelColumns[MaxStackChannels] = {};
    /// Sum of channelRefs.
    std::int32_t channelTotal = 0;
    /// Per channel id, how many inputs carry it.
    std::int32_t channelRefs[MaxStackChannels] = {};
    /// Channel id of each column (in a stack that is not a channel stack: the channel that
    /// opened the single column).
    std::int32_t columnChannels[MaxStackChannels] = {};
    /// Columns in every level.
    std::int32_t columnCount = 0;
    /// The levels, level 0 first.
    CStructArray<CLevel, 32> levels;
  };

  /// One hand-over of the port sequence: the record that source points to gives its block to
  /// target's channel of the same id. An entry without a source only passes on the block length
  /// (a channel-stack copy fed by an input that carries none of its column's channels).
  struct CPortSeqEntry {
    CAudioProcessPortData* target;
    CAudioBlock* const* source;
  };

  /// A composite without group stacks: its consumers receive input port 0 until the first block.
  CAudioProcessStack();
  /// Deletes every group stack with its copies (not disconnected), then the base part.
  ~CAudioProcessStack() override;

  /// Follows the definition's "stack-param" (relative to the process name) for the process's
  /// group and element; always succeeds.
  CErrorCode init() override;
  /// The base's clear, then clear of every copy. // audio thread
  void clear() noexcept override;
  /// Takes the received events; when the stack parameter changed or the inputs did, brings the
  /// group stacks, columns and levels up to date and rebuilds both sequences. // audio thread
  void update() override;
  /// Acquires the inputs (which may rebuild), hands each channel to its level-0 copy by
  /// reference, lets go of its own hold, and runs the copies level by level. // audio thread
  void process() override;
  /// Disconnects every copy, then the stacked process itself.
  void disconnect() override;
  /// The base's count and that of every copy.
  int countPeakBlocks() const noexcept override;
  /// The base's reservation and that of every copy.
  bool reserveForProcessing() noexcept override;

  /// The group stacks in order.
  int getGroupStackCount() const noexcept { return groupStacks.getItemCount(); }
  const CGroupStack& getGroupStack(int i) const noexcept { return groupStacks[i]; }
  /// The copies in run order, ended by a null pointer.
  CAudioProcessBase* const* getProcessSeq() const noexcept { return processSeq.begin(); }
  /// The hand-overs of every block, ended by an entry whose target is null.
  const CPortSeqEntry* getPortSeq() const noexcept { return portSeq.begin(); }
  /// How many times update brought the structure up to date.
  int getRebuildCount() const noexcept { return rebuildCount; }

 private:
  // Follows the groups of input port 0: keeps the stacks of present groups, removes the others
  // with their copies, appends stacks for new groups.
  void updateGroupStacks();
  // Follows every input port for one group stack; inputs whose port went are removed.
  void updateStackInputs(CGroupStack& gs);
  // Follows one input port's channels of the group.
  void updateGroupStackInput(CGroupStack& gs, const CInputPort& port);
  // Removes input n of the group stack: its channels are counted out, its level-0 port data
  // objects deleted.
  void removeStackInput(CGroupStack& gs, int n);
  // Counts a channel in; opens a column, with a copy at every level, for its first carrier.
  void attachGroupStackChannel(CGroupStack& gs, int channel);
  // Counts a channel out; closes its column, with its copies, after its last carrier.
  void detachGroupStackChannel(CGroupStack& gs, int channel);
  // Builds or removes levels to match the stack parameter.
  void updateStackSize(CGroupStack& gs);
  // Takes the group stack's last level out of the output.
  void removeGroupStackConnections(CGroupStack& gs);
  // Rebuilds the port sequence and configures the level-0 port data objects.
  void updatePortSeq();
  // The levels the stack parameter asks of the group: 1 without the parameter, never negative.
  int stackSizeFor(int group) const noexcept;
  // Appends a copy to level k of the group stack and makes its process; null when memory is
  // exhausted.
  CSubProcess* addCopy(CGroupStack& gs, int k);
  // Gives the level-0 copy a port data object for input n of the group stack when the input
  // carries channels and the copy has none for it, and takes it away when the input carries none.
  void updateCopyPortData(CGroupStack& gs, CSubProcess& copy, int n);
  // Deletes the port data object of input n from a level-0 copy and sets the entry null.
  void dropCopyPortData(CGroupStack& gs, CSubProcess& copy, int n);
  // Makes one copy with the group and level index; an error is written to the log.
  void createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, int group, int index);
  // Appends process (when there is one) to the process sequence, with a log line when memory
  // is exhausted.
  void addToProcessSeq(CAudioProcessBase* process);
  // Appends an entry to the port sequence, with a log line when memory is exhausted.
  void addToPortSeq(const CPortSeqEntry& entry);

  CAudioParamStorageP stackParam;
  CStructArray<CGroupStack, 32> groupStacks;
  CAudioProcessSeq<CAudioProcessBase*> processSeq;
  CAudioProcessSeq<CPortSeqEntry> portSeq;
  std::int32_t rebuildCount = 0;
};

}  // namespace qen
