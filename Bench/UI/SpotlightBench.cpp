// The spotlight's draw over one 128 × 128 sector, per pixel, beside a blended fill of the same
// area through the view's own drawFilledRect, in the same run.
#include <benchmark/benchmark.h>

#include "CViewTestSupport.h"
#include "UI/Controls/CSpotlightBase.h"

namespace {

using namespace qen;

/// A root of one sector holding a spotlight and a translucent box over all of it.
class CBenchSpotlight : public test::ConcreteViews {
 public:
  CBenchSpotlight() {
    SetUp();
    addCreator("ui:spotlight-base", &CSpotlightBase::create, &CView::registerHandlers);
    build({test::drawnRoot(
        "main", CSector::Size, CSector::Size, {},
        {test::node("ui:spotlight-base", "light",
                    test::with(test::overlayAt(0, 0, CSector::Size, CSector::Size),
                               {{"color", "Grey"}, {"center-x", "30%"}, {"center-y", "20%"}, {"radius", "100"},
                                {"brightness", "1.0"}})),
         test::drawnAt("box", 0, 0, CSector::Size, CSector::Size, {{"color", "Knob"}, {"draw-opacity", "0.5"}})})});
    layout(get("ui.main"));
    light = get<CSpotlightBase>("ui.main.light");
    box = get("ui.main.box");
    sector = test::makeSector(0, 0);
    if (light) light->getIsPrepareDraw(1);
    if (box) box->getIsPrepareDraw(1);
  }
  ~CBenchSpotlight() override { TearDown(); }
  void TestBody() override {}

  CSpotlightBase* light = nullptr;
  test::CDrawnView* box = nullptr;
  std::unique_ptr<CSector> sector;
};

void BM_SpotlightDrawSector(benchmark::State& state) {
  CBenchSpotlight bench;
  if (!bench.light) {
    state.SkipWithError("the spotlight was not built");
    return;
  }
  for (auto _ : state) {
    bench.light->draw(*bench.sector);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CSector::Size * CSector::Size);
}
BENCHMARK(BM_SpotlightDrawSector);

void BM_BlendedFillSector(benchmark::State& state) {
  CBenchSpotlight bench;
  if (!bench.box) {
    state.SkipWithError("the box was not built");
    return;
  }
  for (auto _ : state) {
    bench.box->draw(*bench.sector);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CSector::Size * CSector::Size);
}
BENCHMARK(BM_BlendedFillSector);

}  // namespace
