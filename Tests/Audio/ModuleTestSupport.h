#pragma once
// A module run by hand as its terminal runs it: input records over blocks of the test's own
// manager, one output record per input, the outputs read and released after every block.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Audio/CAudioBlock.h"
#include "Audio/CDSPBlockManager.h"
#include "Audio/CDSPContext.h"

namespace qen::test {

/// Samples of input channel c at time t.
using CModuleSignal = std::function<double(int c, int t)>;

/// One module of type Module with `channels` inputs (channel ids 0, 1, ...) at `rate`.
/// run() writes a block of every input channel, runs the module, keeps what every output
/// carried (its samples, and whether it was the input block itself) and releases the blocks.
template <class Module>
class CModuleRig {
 public:
  CModuleRig(int channels, double rate) {
    module.blockManager = manager;
    module.sampleRate = rate;
    module.inputCount = channels;
    module.outputCount = channels;
    for (int c = 0; c < channels; ++c) {
      records[c].channelId = c;
      pointers[c] = &records[c];
      module.inputs[c] = &pointers[c];
    }
    out.resize(std::size_t(channels));
    forwarded.resize(std::size_t(channels));
  }
  CModuleRig(const CModuleRig&) = delete;
  CModuleRig& operator=(const CModuleRig&) = delete;

  /// One block of `length` samples of signal; out[c] gets the output samples of the block.
  void run(int length, const CModuleSignal& signal) {
    for (int c = 0; c < module.inputCount; ++c) {
      dspblk block = manager->alloc(length * int(sizeof(double)));
      for (int t = 0; t < length; ++t) block[t] = signal(c, now + t);
      records[c].data = block;
    }
    module.blockLength = length;
    module.process();
    for (int c = 0; c < module.outputCount; ++c) {
      dspblk block = module.outputs[c].data;
      std::vector<double>& samples = out[std::size_t(c)];
      samples.assign(block ? block : nullptr, block ? block + length : nullptr);
      forwarded[std::size_t(c)] = block && block == records[c].data;
      if (forwarded[std::size_t(c)]) {
        EXPECT_EQ(CDSPBlockManager::getRefCount(block), 2) << "channel " << c;
      }
      if (block) CDSPBlockManager::release(block);
      module.outputs[c].data = nullptr;
    }
    for (int c = 0; c < module.inputCount; ++c) {
      CDSPBlockManager::release(records[c].data);
      records[c].data = nullptr;
    }
    now += length;
  }

  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
  CAudioBlock records[16];
  const CAudioBlock* pointers[16] = {};
  Module module;
  /// The output samples of the last block, per channel.
  std::vector<std::vector<double>> out;
  /// Per channel: the last block's output was its input block.
  std::vector<bool> forwarded;
  /// Samples run so far.
  int now = 0;
};

}  // namespace qen::test
