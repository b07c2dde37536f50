// The text wrapper's update after one paragraph of a long text changed, beside a full re-wrap
// of the same text (every paragraph stale), both with the embedded base font.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "UI/CTextWrapper.h"
#include "UI/Resources/CFontObject.h"

namespace {

using namespace qen;

constexpr int ParagraphCount = 400;

/// The application started once with the module's resources at scale 1.
CFontObject* baseFont() {
  static CFontObject* font = [] {
    LocalSettings = 1.0;
    for (const auto* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
    auto* app = new CApplication;
    if (app->init()) return static_cast<CFontObject*>(nullptr);
    return dynamic_cast<CFontObject*>(CObject::SharedObject->findObject("shared::font.base"));
  }();
  return font;
}

/// A wrapped layout of ParagraphCount paragraphs of about 240 characters with mark-up.
struct CLongText {
  CTextWrapper wrapper{nullptr};
  bool ready = false;

  CLongText() {
    CFontObject* font = baseFont();
    if (!font || wrapper.setFontObject(font)) return;
    wrapper.setIsWrapped(true);
    wrapper.setTextAlignment(CTextWrapper::AlignJustified);
    wrapper.setWrapWidth(400);
    wrapper.setParagraphSpacing(4);
    for (int k = 0; k < ParagraphCount; ++k) {
      const std::string text = "Paragraph " + std::to_string(k) +
                               " has [B]bold[/B] and [I]italic[/I] words, [C1]coloured[/C1] ones, x[SUP]2[/SUP] "
                               "and plain text that runs on long enough to wrap over several lines of the view, "
                               "so that every paragraph is laid out in four or five lines of glyphs.";
      wrapper.addParagraph(CString(text.c_str()));
    }
    wrapper.update();
    ready = true;
  }
};

void BM_TextWrapperUpdateOneParagraph(benchmark::State& state) {
  CLongText text;
  if (!text.ready) {
    state.SkipWithError("the base font is missing");
    return;
  }
  const CString texts[2] = {CString("A changed paragraph in the [B]middle[/B] of the text, long enough to wrap onto "
                                    "a second and a third line of the view."),
                            CString("Another text for the same paragraph, also with [I]mark-up[/I] and long "
                                    "enough to wrap onto a second line.")};
  int i = 0;
  for (auto _ : state) {
    text.wrapper.changeParagraph(ParagraphCount / 2, texts[i++ & 1]);
    text.wrapper.update();
    benchmark::DoNotOptimize(text.wrapper.getParagraph(ParagraphCount / 2));
  }
}
BENCHMARK(BM_TextWrapperUpdateOneParagraph);

// The reference: the same text re-wrapped in full.
void BM_TextWrapperFullUpdate(benchmark::State& state) {
  CLongText text;
  if (!text.ready) {
    state.SkipWithError("the base font is missing");
    return;
  }
  for (auto _ : state) {
    text.wrapper.requireFullUpdate();
    text.wrapper.update();
    benchmark::DoNotOptimize(text.wrapper.getParagraph(0));
  }
}
BENCHMARK(BM_TextWrapperFullUpdate);

}  // namespace
