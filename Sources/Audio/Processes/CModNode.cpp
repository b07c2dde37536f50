// The fan-out node.
#include "Audio/Processes/CModNode.h"

namespace qen {

// Reset to a default record first, so no field of the previous layout survives; only id, group and
// latency come from the slot.
void CModNode::update() {  // audio thread
  if (!inputChanged) return;
  outputSampleRate = inputSampleRate;
  outputChannelCount = port0->slotCount;
  for (int j = 0; j < port0->slotCount; ++j) {
    const CAudioBlock& slot = port0->slots[j];
    outputBlocks[j] = CAudioBlock{};
    outputBlocks[j].channelId = slot.channelId;
    outputBlocks[j].group = slot.group;
    outputBlocks[j].latency = slot.latency;
  }
  configureDownlinks();
}

void CModNode::process() {  // audio thread
  acquireInputData();
  for (int j = 0; j < port0->slotCount; ++j) {
    const CAudioBlock* record = port0->blockPtrs[j];
    // A slot without a block this round is skipped; each block goes out under its slot's channel
    // id.
    if (record) sendOutput(port0->slots[j].channelId, record->data, false);
  }
  closeInputData();
}

}  // namespace qen
