#pragma once
// A terminal process of the tests and benchmarks: a template that runs its modules each block as
// the concrete terminals do, its definition, and two modules: a pass-through and a stand-in whose
// gain, output latency and output channel ids follow parameter slots.
#include <cstddef>

#include "Audio/CAudioModule.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CDSPBlockManager.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace qen::test {

/// A terminal of module type T with its protected state opened, counting the modules it makes.
/// Each block: acquire the inputs, run the process sequence, mix the crossfades, hand the
/// outputs on, release the inputs.
template <class T>
class CTestTerminal : public CAudioProcessTerminal<T> {
 public:
  using CAudioProcessTerminalBase::crossfades;
  using CAudioProcessTerminalBase::crossfadeSeconds;
  using CAudioProcessTerminalBase::eventsPending;
  using CAudioProcessTerminalBase::getModule;
  using CAudioProcessTerminalBase::modParamCount;
  using CAudioProcessTerminalBase::modParams;
  using CAudioProcessTerminalBase::modules;
  using CAudioProcessTerminalBase::paramsChanged;
  using CAudioProcessTerminalBase::startCrossfade;
  using CModule = CAudioProcessTerminalBase::CModule;

  CAudioModule* allocateModule() const override {
    ++allocations;
    return CAudioProcessTerminal<T>::allocateModule();
  }

  /// The module in service of entry i.
  T& module(int i) const { return *static_cast<T*>(getModule(i).current.get()); }
  /// The outgoing module of entry i, or null.
  T* outgoing(int i) const { return static_cast<T*>(getModule(i).outgoing.get()); }

  /// Marks groups of the module parameter of slot index changed, as a received event does;
  /// the next block updates the modules.
  void markChanged(int index, int mask) {
    for (int i = 0; i < modParamCount; ++i)
      if (modParams[i].index == index) modParams[i].changedGroups |= mask;
    paramsChanged = true;
    eventsPending = true;
  }

  /// Rebuilds every module in service with a crossfade, as a smooth change concerning every
  /// module does at the start of a block (a running crossfade rebuilds again when it ends).
  void rebuildSmoothly() {
    for (int i = 0; i < modules.getItemCount(); ++i) {
      CModule& entry = modules[i];
      if (entry.isCrossfading)
        entry.isRebuildAgain = true;
      else if (startCrossfade(entry))
        crossfades.add(&entry);
    }
  }

  /// Modules made by allocateModule.
  mutable int allocations = 0;
};

/// A definition ("test:terminal-def") whose processes are CTestTerminal<T>.
template <class T>
class CTestTerminalDef : public CAudioProcessDefBase {
 public:
  static CObject* create() { return new CTestTerminalDef; }
  CAudioProcessBase* createProcessObject() const override { return new CTestTerminal<T>; }
};

/// Hands every input block on by reference.
class CPassModule : public CAudioModule {
 public:
  void process() noexcept {  // audio thread
    for (int k = 0; k < outputCount; ++k) forwardBlock(k, *inputs[k]);
  }
};

/// Output k = input k x gain, in a block of its own. Parameter slots, read at update for the
/// module's group: 0 the gain (1 without the slot), 1 latency added to the outputs, 2 added to
/// the outputs' channel ids (a layout change). Counts its calls.
class CStubModule : public CAudioModule {
 public:
  static constexpr int SlotCount = 3;

  void init() override { ++inits; }
  void clear() override { ++clears; }
  void update() override {
    ++updates;
    if (isFullUpdate) ++fullUpdates;
    for (int i = 0; i < SlotCount; ++i) seen[i] = changed[i];
    if (isFullUpdate || changed[0]) gain = value(0, 1.0);
    if (isFullUpdate || changed[1]) extraLatency = int(value(1, 0.0));
    if (isFullUpdate || changed[2]) idShift = int(value(2, 0.0));
    for (int k = 0; k < outputCount && k < inputCount; ++k) {
      outputs[k].latency = latency + extraLatency;
      outputs[k].channelId = (*inputs[k])->channelId + idShift;
    }
  }
  void regParam0() override {
    for (int i = 0; i < SlotCount; ++i) {
      regParamFlag(i, &changed[i]);
      storages[i] = terminal->findModuleParamStorage(i);
    }
  }

  void process() noexcept {  // audio thread
    for (int k = 0; k < outputCount && k < inputCount; ++k) {
      if (forwardingAtUnity && gain == 1.0) {
        forwardBlock(k, *inputs[k]);
        continue;
      }
      const double* in = (*inputs[k])->data;
      dspblk out = blockManager->alloc(blockLength * int(sizeof(double)));
      for (int t = 0; t < blockLength; ++t) out[t] = in[t] * gain;
      outputs[k].data = out;
    }
  }

  /// Element 0 of the slot's values for the module's group (group 0 when single-group).
  double value(int slot, double fallback) const {
    const CAudioParamStorage* storage = storages[slot];
    if (!storage) return fallback;
    const int g = storage->getInfo().isSingleGroup ? 0 : groupIndex;
    if (g < 0 || g >= storage->getGroupCount() || storage->getElementCount(g) < 1) return fallback;
    return storage->getGroupValues(g)[0];
  }

  bool changed[SlotCount] = {};
  /// The changed flags the last update found.
  bool seen[SlotCount] = {};
  CAudioParamStorageP* storages[SlotCount] = {};
  double gain = 1.0;
  /// While set, every stub module at gain 1 hands its input blocks on by reference, as a
  /// signal module does between its events.
  static inline bool forwardingAtUnity = false;
  int extraLatency = 0;
  int idShift = 0;
  int inits = 0;
  int clears = 0;
  int updates = 0;
  int fullUpdates = 0;
};

}  // namespace qen::test
