// The first opening of Kadrin's editor after the module started: the interface built headless
// inside a host's window up to its first drawn frame (wall time), while the shared tree's image
// sets, fonts and brush set are still unread, so that this opening reads those it draws with;
// beside, as the reference in the same run, the same opening with every set read before it, as
// a start-up that read them all would have left them. The difference is what reading the
// artwork at its first use adds to the first opening. Run them on their own
// (--benchmark_filter=FirstEditorOpening): the frame-loop benchmarks keep an editor open.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "Core/Application.h"
#include "UI/CWindowRenderer.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "VST/KadrinInterfaceSupport.h"

namespace {

using namespace qen;

/// Reads every image set, brush set and font of the tree.
void readEverySet(const CObject& tree) {
  if (auto* images = dynamic_cast<const CImageSetObject*>(&tree)) benchmark::DoNotOptimize(images->getImageSet());
  if (auto* brushes = dynamic_cast<const CBrushSetObject*>(&tree)) benchmark::DoNotOptimize(brushes->getBrushSet());
  if (auto* fonts = dynamic_cast<const CFontObject*>(&tree)) benchmark::DoNotOptimize(fonts->getFont(CFontObject::StyleRegular));
  const auto& childs = tree.getChilds();
  for (int i = 0; i < childs.getItemCount(); ++i)
    if (const CObject* child = childs[i].get()) readEverySet(*child);
}

/// One start of the module's project with a controller, ready for its first editor.
class CFirstOpening : public test::KadrinInterfaceFixture {
 public:
  explicit CFirstOpening(bool readSetsFirst) {
    SetUp();
    LocalSettings = 1.0;
    startKadrin();
    controller = makeController();
    if (readSetsFirst && CObject::SharedObject) readEverySet(*CObject::SharedObject);
  }
  ~CFirstOpening() override { TearDown(); }
  void TestBody() override {}

  /// Opens the editor in a parent window and draws its first frame; the seconds that took, or a
  /// negative value when it failed.
  double open() {
    const auto start = std::chrono::steady_clock::now();
    CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
    if (!editor || !attachTo(editor, reinterpret_cast<void*>(std::uintptr_t(0x400001)))) return -1;
    runLoop.pumpAll();
    CWindowRenderer* window = editor->getMainWindow();
    if (!window || window->render()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void firstOpening(benchmark::State& state, bool readSetsFirst) {
  for (auto _ : state) {
    CFirstOpening opening(readSetsFirst);
    const double seconds = opening.open();
    if (seconds < 0) return state.SkipWithError("the editor did not open");
    state.SetIterationTime(seconds);
  }
}

void BM_FirstEditorOpening(benchmark::State& state) { firstOpening(state, false); }
void BM_FirstEditorOpeningWithEverySetReadBefore(benchmark::State& state) { firstOpening(state, true); }

}  // namespace

BENCHMARK(BM_FirstEditorOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstEditorOpeningWithEverySetReadBefore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
