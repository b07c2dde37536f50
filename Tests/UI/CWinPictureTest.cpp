// The error-message and progress windows as a user sees them, drawn into headless windows with
// the embedded text font: the error window's title, message and buttons (its copy button
// wired to "copy-to-clipboard"), the progress window's caption, half-full current bar and
// quarter-full overall bar. With KADRIN_WINDOW_PICTURE set to a file name the pictures are
// also written there (binary PPM, suffixes "-error" and "-progress") for a look.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/CClipboard.h"
#include "Core/CResourceReader.h"
#include "PopupTestSupport.h"
#include "SurfacePictureSupport.h"
#include "TextViewTestSupport.h"
#include "UI/Controls/CProgressBar.h"
#include "UI/Controls/CWinErrorMessage.h"

namespace qen::test {
namespace {

// Relative path that is both the lookup key in the application's resource table and the "file" of
// the font style compiled in SetUp; the two must match character for character, because SetUp
// registers the resource block only on an exact name match.
const char* const EmbeddedFont = "../../../Gfx/Fonts/base.fnt";

// Packs the channels as 0xRRGGBB with no alpha byte, which is why every pixel read below is masked
// with 0xffffff before it is compared; for example rgb(10, 10, 200) gives 0x0A0AC8.
std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }
const std::uint32_t Grey = rgb(128, 128, 128);      // the windows' background
const std::uint32_t Accent = rgb(10, 10, 200);      // "Panel_Active": title bar, bar fills
const std::uint32_t Button = rgb(10, 200, 10);      // "Panel_Hover": buttons
const std::uint32_t Track = rgb(40, 40, 40);        // "Knob": empty bar

/// A text of the embedded font at (x, y) of its parent.
markup::Node label(const std::string& name, int x, int y, int width, int height, const std::string& title,
                   const char* color = "/Tick", const Attributes& more = {}) {
  // The font name resolves to the "real" font object that SetUp loads from test/RealFont.xml. The
  // label is click-through, so a press on a button's text reaches the button's command and not the
  // label. "more" merges extra attributes, such as is-text-wrapped for the message.
  return textView(name, x, y, width, height,
                  with({{"font-name", "shared::embedded-font.real"}, {"title", title}, {"text-color", color}, {"is-click-through", "true"}},
                       more));
}

/// A filled rectangle of the palette colour.
markup::Node fill(const std::string& name, int x, int y, int width, int height, const char* color,
                  std::vector<markup::Node> children = {}, Attributes more = {}) {
  // The colour is a palette name ("Grey", "Panel_Active", ...) rather than a packed value; the
  // test constants above give the RGB each name is expected to draw as. Children are placed
  // relative to this rectangle, which is how a bar's fill sits inside its track.
  return drawn(name, overlayAt(x, y, width, height, with({{"color", color}}, more)), std::move(children));
}

/// A button: a filled rectangle with a centred label, whose release runs event on target.
markup::Node button(const std::string& name, int x, int y, int width, const std::string& title, const std::string& event,
                    const std::string& target) {
  // Every button is 22 pixels high with its label inset 6 and 4 and narrowed by 12, so the 150×22
  // and 80×22 rectangles the tests count cover the whole button. The command fires on release, so
  // a full click is needed to run the event.
  return fill(name, x, y, width, 22, "Panel_Hover",
              {label("label", 6, 4, width - 12, 16, title, "/Default"),
               command("click", "mouse-release", {{"run-event", event}, {"run-event-target", target}})});
}

markup::Node errorTemplate() {
  // Full name the created window will have: it is created as child "error" of the event view
  // ui.main.op, so the buttons' targets and the close button's title binding point back at that
  // window itself.
  const std::string self = "ui.main.op.error";
  markup::Node window = windowNode(
      "error", 0, 0, 340, 150,
      {{"title", "Error occured"}, {"title-message", "..."}, {"title-close", "Close"}, {"is-copy-to-clipboard-hidden", "false"},
       {"is-window-draggable", "true"}, {"window-alignment", "center"}},
      {fill("back", 0, 0, 340, 150, "Grey"), fill("bar", 0, 0, 340, 26, "Panel_Active"),
       label("title", 10, 6, 320, 16, "{*/^ title}", "/Default"), label("message", 12, 38, 316, 60, "{*/^ title-message}", "/Tick", {{"is-text-wrapped", "true"}}),
       button("copy", 12, 116, 150, "Copy to clipboard", "copy-to-clipboard", self),
       button("close", 248, 116, 80, "{*/" + self + " title-close}", "close-window", self)});
  // The tag must equal the one passed to addCreator in SetUp, so the template is instantiated as a
  // CWinErrorMessage.
  window.tag = "ui:win-error-message";
  return templateOf("ui:win-error-message", std::move(window));
}

markup::Node progressTemplate() {
  // Full name of the window that createProgressBar makes under ui.main.op; the pause and cancel
  // buttons send their events here.
  const std::string self = "ui.main.op.progress-bar";
  auto bar = [](const char* name, int y) {
    // A 316×12 dark track whose child "fill" starts 0 wide. The window's path-*-bar-fill
    // attributes name these children, and the tests expect the fill to cover 316 × progress
    // pixels: 158 at 0.5 and 79 at 0.25.
    return fill(name, 12, y, 316, 12, "Knob", {fill("fill", 0, 0, 0, 12, "Panel_Active")});
  };
  markup::Node window = windowNode(
      "progress", 0, 0, 340, 130,
      {{"path-current-bar-fill", ".current.fill"}, {"path-overall-bar-fill", ".overall.fill"}, {"current-caption", ""},
       {"is-window-draggable", "true"}},
      {fill("back", 0, 0, 340, 130, "Grey"), label("title", 12, 6, 316, 16, "{*/^ title}", "/Default"),
       label("caption", 12, 28, 316, 16, "{*/^ current-caption}"), bar("current", 50), bar("overall", 70),
       button("pause", 12, 96, 80, "Pause", "pause", self), button("cancel", 248, 96, 80, "Cancel", "cancel", self)});
  // Must match the "ui:progress-bar" creator registered in SetUp, so the template becomes a
  // CProgressBar.
  window.tag = "ui:progress-bar";
  return templateOf("ui:progress-bar", std::move(window));
}

class WindowPictures : public TextViewFixture {
 protected:
  void SetUp() override {
    TextViewFixture::SetUp();
    // Binds each template tag to its class, so creating a child of that tag builds the real window
    // class with its handlers.
    addCreator("ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::registerHandlers);
    addCreator("ui:progress-bar", &CProgressBar::create, &CProgressBar::registerHandlers);
    // Walks the resource table until the entry with null data and registers only the embedded
    // font, so the font file can be read by its path.
    for (const auto* row = CApplication::Resources; row->data; ++row)
      if (std::string(row->name) == EmbeddedFont) CResourceReader::registerResourceBlock(CString(row->name), row->data);
    // The compiled document is kept as a fixture member so the scoped resource stays registered
    // while loadXMLData reads it and for the rest of the test; it declares shared object
    // embedded-font with font "real" whose "regular" style reads the embedded file.
    realFontDocument = std::make_unique<CScopedResource>(
        "test/RealFont.xml",
        markup::Writer().compile(node("", "", {}, {node("core:object", "embedded-font", {}, {node("font", "real", {}, {
            node("core:object", "regular", {{"is-font-style", "true"}, {"file", EmbeddedFont}})})})})));
    // Loads the font into the shared object tree; without it the labels'
    // "shared::embedded-font.real" cannot be found and no text is drawn.
    CErrorCode err = CObject::SharedObject->loadXMLData(CString("test/RealFont.xml"), false);
    ASSERT_FALSE(err) << lines(err);
    // The templates come before "main" so they exist when the windows are created; the event view
    // "op" inside main is the parent both tests create their window under.
    buildWindows({valueListTemplate(), errorTemplate(), progressTemplate(),
                  windowNode("main", 100, 100, 400, 300, {{"color", "Panel"}}, {eventView("op", 20, 20, 50, 20)})});
    // Lets the queued layout and creation work run before any test starts.
    loop.pump();
  }
  /// Draws a frame of the window and shows it.
  void frame(CWindowRenderer* window) {
    ASSERT_TRUE(window);
    // Renders into the headless surface; the pump afterwards processes what the render queued, so
    // the surface is complete before it is read.
    ok(window->render());
    loop.pump();
  }
  /// Pixels of colour in the window's rectangle (x, y, width, height).
  static int count(const CMemorySurface& s, int x, int y, int width, int height, std::uint32_t color) {
    // Counts pixels of rows y to y+height-1 and columns x to x+width-1 whose low 24 bits equal the
    // colour; a 316×1 rectangle holds at most 316.
    int n = 0;
    for (int row = y; row < y + height; ++row)
      for (int column = x; column < x + width; ++column) n += (s.getPixel(column, row) & 0xffffff) == color ? 1 : 0;
    return n;
  }
  /// Pixels in the rectangle that are not of the colour (the text drawn over it).
  static int others(const CMemorySurface& s, int x, int y, int width, int height, std::uint32_t color) {
    // The complement of count: every pixel in the rectangle that differs from the background
    // colour, which here means the anti-aliased or solid text glyphs.
    return width * height - count(s, x, y, width, height, color);
  }
  std::unique_ptr<CScopedResource> realFontDocument;
};

TEST_F(WindowPictures, TheErrorWindowShowsTitleMessageAndButtonsAndItsCopyButtonCopies) {
  CEventParams params;
  // Long enough that it cannot fit on one line of the 316-pixel-wide wrapped label, which is what
  // the second-line check further down relies on.
  params["title-message"].assignOptimal(CString("Unable to read the preset file 'Warm Pad.cpf'."));
  params["owner-window"].assignOptimal(CString("ui.main"));
  CWinErrorMessage* window = nullptr;
  ok(get<CView>("ui.main.op")->createChild(window, CString("ui:win-error-message"), CString("error"), true, &params));
  ASSERT_TRUE(window);
  CWindowRenderer* renderer = rendererOf("ui.main.op.error");
  frame(renderer);
  const CMemorySurface& s = headlessSurface(renderer);
  // Writes the picture only when the environment variable names a file; otherwise the test just
  // checks pixels.
  writeSurfacePicture(s, "KADRIN_WINDOW_PICTURE", "-error");
  ASSERT_EQ(s.getWidth(), 340);
  // (5, 140) lies below the buttons (rows 116 to 137) and left of the message, so only the grey
  // back can cover it.
  EXPECT_EQ(s.getPixel(5, 140) & 0xffffff, Grey);
  // x = 335 is right of the title label (x 10 to 329) but inside the 26-row bar, so only the bar's
  // accent colour lies there.
  EXPECT_EQ(s.getPixel(335, 3) & 0xffffff, Accent) << "the title bar";
  EXPECT_GT(others(s, 10, 4, 200, 20, Accent), 40) << "the title's text on the bar";
  // The first 20 rows of the message label; the threshold of more than 100 non-grey pixels needs
  // real glyphs, not just a stray pixel.
  EXPECT_GT(others(s, 12, 38, 316, 20, Grey), 100) << "the message's text";
  // The copy button covers 150 × 22 = 3300 pixels; the label can cover at most the rest, so more
  // than 1000 green ones shows the button itself is drawn.
  EXPECT_GT(count(s, 12, 116, 150, 22, Button), 1000) << "the copy button";
  EXPECT_GT(others(s, 12, 116, 150, 22, Button), 40) << "its label";
  EXPECT_GT(count(s, 248, 116, 80, 22, Button), 500) << "the close button";
  EXPECT_GT(others(s, 248, 116, 80, 22, Button), 40) << "its label";
  // Rows 58 to 75 lie below the first line's 20 rows and are empty unless wrapping moved words
  // down.
  EXPECT_GT(others(s, 12, 58, 316, 18, Grey), 60) << "the message wraps onto a second line";

  // Seeds the clipboard so that a click that copied nothing would leave "before" there and fail
  // the check.
  CClipboard::setText(CString("before"));
  clickOn(renderer, get<CView>("ui.main.op.error.copy"));
  CString copied;
  CClipboard::getText(copied);
  EXPECT_EQ(str(copied), "Unable to read the preset file 'Warm Pad.cpf'.");
}

TEST_F(WindowPictures, TheProgressWindowShowsCaptionAndBothBars) {
  CProgressBar* bar = nullptr;
  ok(CProgressBar::createProgressBar(get<CView>("ui.main.op"), bar, CString("Reading wave file"), true, true));
  ASSERT_TRUE(bar);
  ok(bar->setCaption(CString("Block 2 of 4")));
  ok(bar->setOverallProgress(0.25));
  ok(bar->setCurrentProgress(0.5));
  CWindowRenderer* renderer = rendererOf("ui.main.op.progress-bar");
  frame(renderer);
  const CMemorySurface& s = headlessSurface(renderer);
  writeSurfacePicture(s, "KADRIN_WINDOW_PICTURE", "-progress");
  // Row 56 runs through the middle of the current bar (rows 50 to 61). 316 × 0.5 = 158 accent
  // pixels, and the other 158 must be track, so nothing else is drawn in that row.
  EXPECT_EQ(count(s, 12, 56, 316, 1, Accent), 158) << "half of the current bar";
  EXPECT_EQ(count(s, 12, 56, 316, 1, Track), 158);
  // Row 76 is inside the overall bar (rows 70 to 81); 316 × 0.25 = 79.
  EXPECT_EQ(count(s, 12, 76, 316, 1, Accent), 79) << "a quarter of the overall bar";
  EXPECT_GT(others(s, 12, 6, 316, 16, Grey), 100) << "the title's text";
  EXPECT_GT(others(s, 12, 28, 316, 16, Grey), 60) << "the caption's text";

  // The cancel button's release runs "cancel" on the progress window, which must set the flag the
  // caller polls.
  clickOn(renderer, get<CView>("ui.main.op.progress-bar.cancel"));
  EXPECT_TRUE(bar->getIsCancelled());
}

}  // namespace
}  // namespace qen::test
