// The stacked process: group stacks that follow the groups of input port 0, columns that
// follow the channels of every input port, levels that follow the stack parameter, and the two
// flat sequences every block walks.
#include "Audio/CAudioProcessStack.h"

#include <cstdint>

#include "Audio/CAudioEvent.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CErrorCodeInfo.h"
#include "Core/CNumeric.h"
#include "Core/CString.h"

namespace qen {

namespace {

// The bit of a channel id or group number in a 32-bit mask.
std::uint32_t bitOf(int number) noexcept { return std::uint32_t(1) << (number & 31); }

}  // namespace

// Both indices are bounds-checked, so callers can probe a level that holds fewer columns because a
// copy could not be added there. The copy stays owned by its column's keeper; only the raw pointer
// is returned.
CAudioProcessBase* CAudioProcessStack::CGroupStack::getCopy(int level, int column) const noexcept {
  if (level < 0 || level >= levels.getItemCount()) return nullptr;
  const CStructArray<CSubProcess, 32>& columns = levels[level].columns;
  return column >= 0 && column < columns.getItemCount() ? columns[column].process.get() : nullptr;
}

// The composite has no output blocks of its own. Its outputs are those of the last-level copies,
// which attachChildOutput hands over.
CAudioProcessStack::CAudioProcessStack() { hasOwnOutput = false; }

CAudioProcessStack::~CAudioProcessStack() = default;

CErrorCode CAudioProcessStack::init() {
  // The parameter is followed only when there is a definition, a name and a non-empty
  // "stack-param". Otherwise stackParam.param stays unset, and stackSizeFor gives every group one
  // level.
  if (def && name && !def->getStackParam().isEmpty())
    attachParamByName(CAudioProcessDefBase::expandParamName(def->getStackParam(), *name), stackParam, false, false);
  // The result of the attachment is not passed on, so init returns an empty error code in every
  // case.
  return {};
}

void CAudioProcessStack::clear() noexcept {  // audio thread
  CAudioProcessBase::clear();
  // The walk stops at the process sequence's null terminator, so only copies that made it into the
  // sequence are cleared.
  for (CAudioProcessBase* const* copy = processSeq.begin(); *copy; ++copy) (*copy)->clear();
}

void CAudioProcessStack::update() {  // audio thread
  bool stackChanged = false;
  for (CAudioEventListItem* item = events.getHead(); item; item = item->next) {
    const CAudioEvent& event = *item->event;
    // Only events for the stack parameter count. Each change is applied in arrival order, so with
    // several changes to one element in a block, the last one wins.
    if (!stackParam.param || event.param != stackParam.param) continue;
    stackParam.setElements(event.change);
    stackChanged = true;
  }
  // The list is emptied even when nothing matched, so events for other parameters end here.
  events.clear();
  // A block with neither change keeps the structure and both sequences as they are, and allocates
  // nothing.
  if (!stackChanged && !inputChanged) return;

  ++rebuildCount;
  // The order matters. Removed groups go first. Inputs then open and close columns. Only then does
  // updateStackSize build levels, because each new level gets gs.columnCount copies and so needs
  // the columns settled.
  updateGroupStacks();
  processSeq.clear();
  for (int i = 0; i < groupStacks.getItemCount(); ++i) {
    CGroupStack& gs = groupStacks[i];
    updateStackInputs(gs);
    updateStackSize(gs);
    // Level k is appended in full before level k + 1, so each copy runs after the copy that feeds
    // it on port 0.
    for (int k = 0; k < gs.getLevelCount(); ++k)
      for (int c = 0; c < gs.levels[k].columns.getItemCount(); ++c) addToProcessSeq(gs.getCopy(k, c));
  }
  // The port sequence is rebuilt last because it reads the level-0 port data objects that the
  // steps above create or drop.
  updatePortSeq();
}

void CAudioProcessStack::process() {  // audio thread
  acquireInputData();
  // The port sequence ends with an entry whose target is null.
  for (const CPortSeqEntry* entry = portSeq.begin(); entry->target; ++entry) {
    if (entry->source) {
      const CAudioBlock* record = *entry->source;
      // A null record, a record without data, or an id the target lacks hands nothing over.
      CAudioBlock* channel = record ? entry->target->findChannel(record->channelId) : nullptr;
      if (channel && record->data) {
        // The copy gets its own reference before closeInputData below lets go of the stacked
        // process's hold. In the other order, the block could be released before the copy held it.
        CDSPBlockManager::addReferences(record->data, 1);
        channel->data = record->data;
      }
    }
    // Every entry sets the block length, including source-less ones, so a copy fed no channel
    // still runs with the block's length.
    entry->target->blockLength = blockLength;
  }
  closeInputData();
  // The copies run in process-sequence order: all columns of one level, then the next level.
  for (CAudioProcessBase* const* copy = processSeq.begin(); *copy; ++copy) (*copy)->process();
}

void CAudioProcessStack::disconnect() {
  // The copies are disconnected before the base part, so the copies' links to the composite's
  // outputs go first.
  for (int i = 0; i < groupStacks.getItemCount(); ++i) {
    const CGroupStack& gs = groupStacks[i];
    for (int k = 0; k < gs.getLevelCount(); ++k)
      for (int c = 0; c < gs.levels[k].columns.getItemCount(); ++c)
        if (CAudioProcessBase* copy = gs.getCopy(k, c)) copy->disconnect();
  }
  CAudioProcessBase::disconnect();
}

int CAudioProcessStack::countPeakBlocks() const noexcept { return countPeakBlocksWith(processSeq.begin()); }

bool CAudioProcessStack::reserveForProcessing() noexcept { return reserveForProcessingWith(processSeq.begin()); }

void CAudioProcessStack::updateGroupStacks() {
  // Example: port 0 slots in groups 0 and 2 give mask 0b101. An existing stack for group 0 is kept
  // and its bit cleared, an existing stack for group 1 is removed, and a stack for group 2 is
  // appended. Groups 3 and 35 share bit 3.
  std::uint32_t mask = 0;
  for (int j = 0; j < port0->slotCount; ++j) mask |= bitOf(port0->slots[j].group);
  for (int i = 0; i < groupStacks.getItemCount();) {
    const std::uint32_t bit = bitOf(groupStacks[i].group);
    if (mask & bit) {
      mask &= ~bit;
      ++i;
      continue;
    }
    // Only the last level is linked to the composite's outputs, so only it is detached before
    // erase drops the stack with every copy.
    removeGroupStackConnections(groupStacks[i]);
    groupStacks.erase(i);
  }
  for (int group = 0; group < 32; ++group) {
    if (!(mask & bitOf(group))) continue;
    const int count = groupStacks.getItemCount();
    CGroupStack& gs = groupStacks.add();
    // A failed add leaves the count unchanged; that is how running out of memory is detected here.
    if (groupStacks.getItemCount() == count) {
      logLine("Unable to allocate memory for a group stack; the group is not processed.");
      continue;
    }
    gs.group = group;
  }
}

void CAudioProcessStack::removeGroupStackConnections(CGroupStack& gs) {
  const int last = gs.getLevelCount() - 1;
  if (last < 0) return;
  for (int c = 0; c < gs.levels[last].columns.getItemCount(); ++c) {
    CAudioProcessBase* copy = gs.getCopy(last, c);
    if (!copy) continue;
    detachChildOutput(copy);
    copy->disconnect();
  }
}

void CAudioProcessStack::updateStackInputs(CGroupStack& gs) {
  // Every rebuild first clears isSeen. Each visit by updateGroupStackInput sets it again, and
  // inputs left unseen are removed in the loop below. n does not advance on removal because erase
  // shifts the later inputs down.
  for (int n = 0; n < gs.inputs.getItemCount(); ++n) gs.inputs[n].isSeen = false;
  for (int p = 0; p < inputPorts.getItemCount(); ++p) updateGroupStackInput(gs, inputPorts[p]);
  for (int n = 0; n < gs.inputs.getItemCount();) {
    if (gs.inputs[n].isSeen)
      ++n;
    else
      removeStackInput(gs, n);
  }
}

void CAudioProcessStack::removeStackInput(CGroupStack& gs, int n) {
  // The channels the input carried are counted out, so that a column no input carries any
  // more closes.
  CGroupStackInput& input = gs.inputs[n];
  // Each channel is counted out once for this input, matching the one count this input added when
  // it attached the channel.
  for (int i = 0; i < input.channelCount; ++i) detachGroupStackChannel(gs, input.channels[i]);
  input.channelCount = 0;
  if (gs.getLevelCount() > 0) {
    CStructArray<CSubProcess, 32>& columns = gs.levels[0].columns;
    for (int c = 0; c < columns.getItemCount(); ++c) {
      CSubProcess& copy = columns[c];
      if (n >= copy.portData.getItemCount()) continue;
      dropCopyPortData(gs, copy, n);
      // Erasing at index n keeps each level-0 copy's portData parallel to gs.inputs.
      copy.portData.erase(n);
    }
  }
  gs.inputs.erase(n);
}

void CAudioProcessStack::updateGroupStackInput(CGroupStack& gs, const CInputPort& port) {
  int n = 0;
  while (n < gs.inputs.getItemCount() && gs.inputs[n].portNumber != port.number) ++n;
  if (n == gs.inputs.getItemCount()) {
    // A new input starts with no channels. isSeen is set below.
    gs.inputs.add(CGroupStackInput{port.number, &port, false, {}, 0});
    if (gs.inputs.getItemCount() == n) {
      logLine("Unable to allocate memory for a group stack input; the port is not processed.");
      return;
    }
    if (gs.getLevelCount() > 0) {
      CStructArray<CSubProcess, 32>& columns = gs.levels[0].columns;
      // Every existing level-0 copy gets a null entry at the new index, so portData stays parallel
      // to gs.inputs.
      for (int c = 0; c < columns.getItemCount(); ++c) columns[c].portData.add(nullptr);
    }
  }
  CGroupStackInput& input = gs.inputs[n];
  input.port = &port;
  input.isSeen = true;

  // Slot numbers run from 0 to 15, so every id has its place in the tables.
  std::uint32_t mask = 0;
  for (int j = 0; j < port.slotCount; ++j)
    if (port.slots[j].group == gs.group) mask |= bitOf(port.slots[j].channelId & (MaxStackChannels - 1));
  // Kept channels stay in their attach order. Missing ones are detached, and each found bit is
  // cleared so that only new ids remain in the mask. Example: channels {3, 1} against mask {1, 2}
  // keep 1, detach 3, then attach 2, giving {1, 2}.
  int kept = 0;
  for (int i = 0; i < input.channelCount; ++i) {
    const int channel = input.channels[i];
    if (mask & bitOf(channel)) {
      mask &= ~bitOf(channel);
      input.channels[kept++] = channel;
    } else {
      detachGroupStackChannel(gs, channel);
    }
  }
  input.channelCount = kept;
  for (int channel = 0; channel < MaxStackChannels; ++channel) {
    if (!(mask & bitOf(channel))) continue;
    input.channels[input.channelCount++] = channel;
    attachGroupStackChannel(gs, channel);
  }

  if (gs.getLevelCount() > 0) {
    CStructArray<CSubProcess, 32>& columns = gs.levels[0].columns;
    // Port data objects are created or dropped only after the channel count is final.
    for (int c = 0; c < columns.getItemCount(); ++c) updateCopyPortData(gs, columns[c], n);
  }
}

void CAudioProcessStack::attachGroupStackChannel(CGroupStack& gs, int channel) {
  // channelRefs counts the inputs that carry a channel, and channelTotal is their sum. A column
  // opens for a channel's first carrier in a channel stack, or, in any other stack, only when the
  // group goes from no channels to one. Example: in a group stack, attaching 0 and then 1 opens
  // one column, and the second call returns with channelTotal 2.
  ++gs.channelRefs[channel];
  ++gs.channelTotal;
  if (gs.channelRefs[channel] > 1 || (!def->getIsChannelStack() && gs.channelTotal > 1)) return;

  const int column = gs.columnCount;
  // A new column always takes the next index, columnCount.
  gs.channelColumns[channel] = column;
  gs.columnChannels[column] = channel;
  ++gs.columnCount;
  const int levelCount = gs.getLevelCount();
  for (int k = 0; k < levelCount; ++k) {
    CSubProcess* copy = addCopy(gs, k);
    // A level where the copy could not be made is skipped, so that level stays without this
    // column.
    if (!copy || !copy->process) continue;
    if (k > 0) {
      // The previous level's copy feeds this copy from its output port 0 into input port 0.
      if (CAudioProcessBase* previous = gs.getCopy(k - 1, column)) previous->attachDownlink(copy->process, 0, 0);
    } else {
      // A level-0 copy gets port data for every input that already carries channels.
      for (int n = 0; n < gs.inputs.getItemCount(); ++n) updateCopyPortData(gs, *copy, n);
    }
    // Only the last level's copy feeds the composite's outputs.
    if (k == levelCount - 1) attachChildOutput(copy->process);
  }
}

void CAudioProcessStack::detachGroupStackChannel(CGroupStack& gs, int channel) {
  --gs.channelRefs[channel];
  --gs.channelTotal;
  // The column closes after its channel's last carrier in a channel stack, or in any other stack
  // only when the group carries no channel at all.
  if (gs.channelRefs[channel] > 0 || (!def->getIsChannelStack() && gs.channelTotal > 0)) return;

  const int column = gs.channelColumns[channel];
  // Later columns shift down by one. Example: columns for channels [2, 5, 7], detaching 5, removes
  // column 1; channel 7 moves from column 2 to 1, and columnChannels becomes [2, 7].
  for (int j = column + 1; j < gs.columnCount; ++j) {
    --gs.channelColumns[gs.columnChannels[j]];
    gs.columnChannels[j - 1] = gs.columnChannels[j];
  }
  --gs.columnCount;
  const int levelCount = gs.getLevelCount();
  for (int k = 0; k < levelCount; ++k) {
    CStructArray<CSubProcess, 32>& columns = gs.levels[k].columns;
    if (column >= columns.getItemCount()) continue;
    if (CAudioProcessBase* copy = columns[column].process) {
      // The last-level copy leaves the composite's outputs and is disconnected before erase drops
      // it with its entry.
      if (k == levelCount - 1) detachChildOutput(copy);
      copy->disconnect();
    }
    columns.erase(column);
  }
}

void CAudioProcessStack::updateStackSize(CGroupStack& gs) {
  const int wanted = stackSizeFor(gs.group);
  const int built = gs.getLevelCount();
  if (wanted == built) return;
  // The last level changes whichever way the size moves, so its outputs are detached first and
  // attached again at the end.
  if (built > 0)
    for (int c = 0; c < gs.levels[built - 1].columns.getItemCount(); ++c)
      if (CAudioProcessBase* copy = gs.getCopy(built - 1, c)) detachChildOutput(copy);

  if (wanted < built) {
    // When shrinking, only the link from the new top level to the first removed level is cut; the
    // removed levels go with their copies. With wanted 0 every level is erased, and the group has
    // no copies and no outputs.
    if (wanted > 0)
      for (int c = 0; c < gs.levels[wanted - 1].columns.getItemCount(); ++c) {
        CAudioProcessBase* previous = gs.getCopy(wanted - 1, c);
        CAudioProcessBase* next = gs.getCopy(wanted, c);
        if (previous && next) previous->detachDownlink(next, 0, 0);
      }
    for (int k = built - 1; k >= wanted; --k) gs.levels.erase(k);
  } else {
    // Example: built 2 and wanted 4 add levels 2 and 3, link 1 to 2 and 2 to 3, and then attach
    // level 3's outputs.
    for (int k = built; k < wanted; ++k) {
      (void)gs.levels.add();
      if (gs.levels.getItemCount() == k) {
        logLine("Unable to allocate memory for a stack level; the stack is shorter than asked.");
        // The stack stays as deep as memory allowed, and the outputs below are attached to its
        // actual top level.
        break;
      }
      for (int c = 0; c < gs.columnCount; ++c) {
        CSubProcess* copy = addCopy(gs, k);
        CAudioProcessBase* previous = k > 0 ? gs.getCopy(k - 1, c) : nullptr;
        if (copy && copy->process && previous) previous->attachDownlink(copy->process, 0, 0);
      }
    }
  }

  const int levelCount = gs.getLevelCount();
  if (levelCount == 0) return;
  // Only a newly made level 0 needs port data here. Its copies start with null entries from
  // addCopy, while an existing level 0 keeps its own.
  if (built == 0) {
    CStructArray<CSubProcess, 32>& columns = gs.levels[0].columns;
    for (int c = 0; c < columns.getItemCount(); ++c)
      for (int n = 0; n < gs.inputs.getItemCount(); ++n) updateCopyPortData(gs, columns[c], n);
  }
  for (int c = 0; c < gs.levels[levelCount - 1].columns.getItemCount(); ++c)
    if (CAudioProcessBase* copy = gs.getCopy(levelCount - 1, c)) attachChildOutput(copy);
}

int CAudioProcessStack::stackSizeFor(int group) const noexcept {
  if (!stackParam.param) return 1;
  // A single-group parameter gives every group the value of group 0.
  const int g = stackParam.getInfo().isSingleGroup ? 0 : group;
  // A count of levels: a value that rounds below 0 asks for none.
  const int size = roundSaturated<int>(stackParam.getElementValue(g, 0, 1.0));
  // Example: a value of 2.6 asks for 3 levels, and a value that rounds to -1 asks for 0.
  return size < 0 ? 0 : size;
}

CAudioProcessStack::CSubProcess* CAudioProcessStack::addCopy(CGroupStack& gs, int k) {
  CStructArray<CSubProcess, 32>& columns = gs.levels[k].columns;
  const int count = columns.getItemCount();
  CSubProcess& copy = columns.add();
  if (columns.getItemCount() == count) {
    logLine("Unable to allocate memory for a stacked copy; its column is left out at this level.");
    return nullptr;
  }
  // The copy gets the group and its level as index. If the copy cannot be made, its process stays
  // null, but the entry still takes its column's place.
  createProcess(copy.process, gs.group, k);
  if (k == 0)
    for (int n = 0; n < gs.inputs.getItemCount(); ++n) copy.portData.add(nullptr);
  return &copy;
}

void CAudioProcessStack::updateCopyPortData(CGroupStack& gs, CSubProcess& copy, int n) {
  // A copy that could not be made, or whose portData has no entry n, is left alone.
  if (!copy.process || n >= copy.portData.getItemCount()) return;
  const CGroupStackInput& input = gs.inputs[n];
  if (input.channelCount > 0 && !copy.portData[n])
    copy.portData[n] = copy.process->createPortData(input.portNumber, 0);
  else if (input.channelCount == 0 && copy.portData[n])
    dropCopyPortData(gs, copy, n);
}

void CAudioProcessStack::dropCopyPortData(CGroupStack& gs, CSubProcess& copy, int n) {
  CAudioProcessPortData* portData = copy.portData[n];
  if (!portData) return;
  // The object is deleted through the copy that made it, on the input's port number.
  if (copy.process) copy.process->deletePortData(gs.inputs[n].portNumber, portData);
  copy.portData[n] = nullptr;
}

void CAudioProcessStack::updatePortSeq() {
  portSeq.clear();
  const bool isChannelStack = def->getIsChannelStack();
  for (int i = 0; i < groupStacks.getItemCount(); ++i) {
    CGroupStack& gs = groupStacks[i];
    // A group stack without levels has no level-0 copies to feed, so it gets no entries.
    if (gs.getLevelCount() == 0) continue;
    const CStructArray<CSubProcess, 32>& columns = gs.levels[0].columns;
    for (int n = 0; n < gs.inputs.getItemCount(); ++n) {
      const CGroupStackInput& input = gs.inputs[n];
      if (input.channelCount == 0) continue;
      CAudioBlock layout[MaxStackChannels];
      CAudioBlock* const* sources[MaxStackChannels];
      int count = 0;
      for (int k = 0; k < input.channelCount; ++k) {
        CAudioBlock** source = nullptr;
        findDataPtr(source, input.portNumber, input.channels[k], gs.group);
        // findDataPtr looks up the stacked process's own slot for the port, channel and group.
        // Channels it does not find are left out, so count may be below channelCount.
        if (!source) continue;
        layout[count] = CAudioBlock{};
        layout[count].channelId = input.channels[k];
        layout[count].group = gs.group;
        layout[count].latency = inputLatency;
        sources[count++] = source;
      }
      // A stack that is not a channel stack has a single column: every channel goes to column 0,
      // with one entry per channel.
      if (!isChannelStack) {
        CAudioProcessPortData* target = columns.getItemCount() > 0 && n < columns[0].portData.getItemCount()
                                            ? columns[0].portData[n]
                                            : nullptr;
        if (!target) continue;
        target->initConfig(inputSampleRate, layout, count);
        for (int k = 0; k < count; ++k) addToPortSeq(CPortSeqEntry{target, sources[k]});
        continue;
      }
      // A column whose channel this input does not carry still holds a port data object for
      // it: it takes the input rate and no channels, and every block its block length, so that
      // it neither leaves a former channel of the column unfed nor sets the copy's rate or
      // block length from nothing.
      for (int c = 0; c < columns.getItemCount(); ++c) {
        CAudioProcessPortData* target = n < columns[c].portData.getItemCount() ? columns[c].portData[n] : nullptr;
        if (!target) continue;
        int k = 0;
        while (k < count && gs.channelColumns[layout[k].channelId] != c) ++k;
        if (k == count) {
          target->initConfig(inputSampleRate, nullptr, 0);
          addToPortSeq(CPortSeqEntry{target, nullptr});
        } else {
          target->initConfig(inputSampleRate, &layout[k], 1);
          addToPortSeq(CPortSeqEntry{target, sources[k]});
        }
      }
    }
  }
}

void CAudioProcessStack::createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, int group, int index) {
  // The error is written out. The keeper is left as the definition's createProcess left it, and
  // addCopy keeps the entry either way.
  if (CErrorCode err = def->createProcess(keeper, name, env, group, index, blockManager, true, false))
    err->echoLines();
}

void CAudioProcessStack::addToProcessSeq(CAudioProcessBase* process) {
  // Copies that could not be made are skipped, so the sequence holds only existing copies.
  if (process && !processSeq.add(process))
    logLine("Unable to allocate memory for the stacked process sequence; a copy does not run.");
}

void CAudioProcessStack::addToPortSeq(const CPortSeqEntry& entry) {
  // A failed add drops the entry, so its target receives neither the block nor the block length.
  if (!portSeq.add(entry)) logLine("Unable to allocate memory for the stacked port sequence; a channel is not fed.");
}

}  // namespace qen
