// A steady stereo block of 512 samples through a container of three chained pass-through
// children (each copies its input into a block of its own), beside three plain copies of the
// same buffers, in the same run: the difference is what the container and the block hand-offs
// cost per block.
#include <benchmark/benchmark.h>

#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CDSPContext.h"
#include "BenchObjectTrees.h"
#include "BenchProcessRun.h"

namespace {

using qen::CObject;
using qen::CString;

constexpr int Children = 3;

/// The container "main" of three pass-through children with automatic links.
struct CContainerDef {
  CContainerDef() {
    qen::bench::addCreator("audio:process-def", &qen::CAudioProcessDef::create);
    qen::bench::addCreator("bench:pass", &qen::bench::CBenchPassDef::create);
    CObject* shared = qen::bench::makeSharedTree();
    CObject* object = nullptr;
    (void)shared->addChild(object, "audio:process-def", "main", false);
    def = static_cast<qen::CAudioProcessDef*>(object);
    (void)def->setAttribute("is-auto-links", "true", true);
    for (int i = 0; i < Children; ++i)
      (void)def->createChild(object, "bench:pass", CString("pass") + CString::itos(i, 0, 10), false);
    (void)def->init();
    (void)def->initAttrs();
    (void)def->initChilds();
    root = qen::bench::makeInstanceRoot();
    processEnv.dspContext = &context;
  }
  ~CContainerDef() { qen::bench::releaseTrees(root); }

  qen::CDSPContext context;
  qen::CAudioProcessEnv processEnv;
  qen::CAudioProcessDef* def = nullptr;
  CObject* root = nullptr;
};

void containerOfThreePassThroughs(benchmark::State& state) {
  CContainerDef tree;
  qen::bench::CBenchProcessRun run(*tree.def, tree.processEnv, tree.context.getBlockManager(0));
  run.measure(state);
}

void plainCopies(benchmark::State& state) { qen::bench::copyStereoBlock(state, Children); }

}  // namespace

BENCHMARK(containerOfThreePassThroughs)->Name("AudioProcess/steadyBlockThroughThreeChildren");
BENCHMARK(plainCopies)->Name("PlainLoop/copyStereoBlockThreeTimes");
