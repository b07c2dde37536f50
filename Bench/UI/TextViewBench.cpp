// A text view drawing one 128 × 128 sector of a long list (400 items, the view scrolled to the
// middle), beside drawing the same visible glyph layers directly with the software renderer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Other/CImage.h"
#include "TextViewTestSupport.h"
#include "UI/CSector.h"

namespace {

using namespace qen;

constexpr int ItemCount = 400;

/// A window "ui.main" holding the list "ui.main.text" of 200 × 150 scrolled to its middle.
class CBenchList : public test::TextViewFixture {
 public:
  CBenchList() {
    SetUp();
    std::vector<std::string> items;
    for (int i = 0; i < ItemCount; ++i) items.push_back("list item number " + std::to_string(i));
    buildViews({test::textView("text", 0, 0, 200, 150, {{"is-scrollable", "true"}, {"is-paragraph-hoverable", "true"}}, items)});
    if (isError(tv()->setAttribute("offset-y", 0.5, true))) return;
    loop.pump();
    tv()->prepareDraw();
    ready = !isError(bitmap.resize(CSector::Size, CSector::Size));
    sector.targetBitmap = &bitmap;
    sector.sectorRect = CRectangleInt(0, 0, CSector::Size, CSector::Size);
    sector.drawArea = CRectangleInt(0, 0, CSector::Size, CSector::Size);
  }
  ~CBenchList() override { TearDown(); }
  CTextView* list() const { return tv(); }
  void TestBody() override {}

  CLinearBitmap bitmap;
  CSector sector;
  bool ready = false;
};

void BM_TextViewDrawSector(benchmark::State& state) {
  CBenchList list;
  if (!list.ready) {
    state.SkipWithError("the list was not built");
    return;
  }
  CTextView* view = list.list();
  for (auto _ : state) view->draw(list.sector);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextViewDrawSector);

// The reference: the glyph layers of the lines inside the sector, drawn straight into the bitmap.
void BM_TextViewDrawSectorReference(benchmark::State& state) {
  CBenchList list;
  if (!list.ready) {
    state.SkipWithError("the list was not built");
    return;
  }
  CTextView* view = list.list();
  CTextWrapper& wrapper = *view->getWrapper();
  const double originX = view->getDrawOriginX(), originY = view->getDrawOriginY();
  const CColor* color = view->getViewColors()->getColor(CTextView::ColorText);
  const CRectangleInt clip(0, 0, CSector::Size, CSector::Size);
  for (auto _ : state) {
    for (const CTextWrapper::CLine* line = wrapper.findLineAtOrAbove(-originY); line && line->top + originY < CSector::Size;
         line = line->next) {
      double x = originX + line->left;
      for (int i = 0; i < line->characters.getItemCount() && x < CSector::Size; ++i) {
        const CTextWrapper::CLine::CCharacter& c = line->characters[i];
        for (int layer = 0; c.image && layer < c.image->getLayerCount(); ++layer)
          list.bitmap.drawImageLayer(c.image->getLayer(layer), int(x), int(originY + line->top + c.verticalOffset), clip,
                                     color, 1.0, false);
        x += c.advance;
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextViewDrawSectorReference);

}  // namespace
