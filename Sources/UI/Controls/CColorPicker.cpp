/*
 * Keeps one colour of the dynamic palette and a set of named views in step. The list selection
 * picks the colour, and its tone, contrast and opacity are loaded into the read-out and the two
 * sliders; the tone is then turned into hue, saturation and brightness marker positions. Mouse
 * drags in the field or strip move the markers and mark the read-out, and slider changes mark
 * contrast or opacity. Each update-timer tick writes the marked values into the colour, so a fast
 * drag causes at most one tone write per tick. A typed read-out text is written into the tone at
 * once.
 */
#include "UI/Controls/CColorPicker.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "Core/Application.h"
#include "Core/CConsole.h"
#include "Core/CNumeric.h"
#include "Core/CStructArray.h"
#include "Other/CColor.h"
#include "UI/CDynamicColor.h"
#include "UI/CTextEditor.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"

namespace qen {

using C = CColorPicker;

namespace {

// The field's side and the strip's height, in logical pixels.
constexpr double PictureSize = 256;
// The field marker's point that sits on the chosen colour, in logical pixels.
constexpr double MarkerCentre = 15;
// The longest text that is a colour: six digits, 0xffffff.
constexpr int MaxHexDigits = 6;

// The palette object: an edited colour's full name is this, a dot and the second field of a list
// entry.
constexpr const char* PaletteName = "ui.palette";
// Listened for on the palette; the picker handles it under the same name, importing the selected
// colour again.
constexpr const char* PaletteEvent = "palette-updated-from-param";


// A channel of 0..1 as a byte, halves away from zero.
int byteOf(double channel) { return int(std::lround(channel * 255)); }

// convertRGB2HSV uses this both to detect a grey and to find which channel equals the maximum.
bool isZero(double v) { return std::fabs(v) <= DBL_EPSILON; }

// The std::string copies the bytes within the full expression, while the converted temporary still
// exists; used only for the log line.
std::string ascii(const CString& text) {
  return std::string(reinterpret_cast<const char*>(text.convertToASCII().narrowData()));
}

}  // namespace

CObject* C::create() { return new CColorPicker; }

// Each event name here must match the second argument of a listen call in initChilds.
void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("color-index-update", &_onColorIndexUpdate);
  handlers.regEvent("color-readout-changed", &_onColorReadOutChanged);
  handlers.regEvent("contrast-update", &_onContrastUpdate);
  handlers.regEvent("opacity-update", &_onOpacityUpdate);
  handlers.regEvent("palette-updated-from-param", &_onPaletteUpdatedFromParam);
  handlers.regEvent("update-timer", &_onUpdateTimer);
}

C::~CColorPicker() { unbindAll(); }

// Also resets editedColor, which is bound by importValuesFromSelectedColor rather than initChilds;
// releaseListeners calls this too.
void C::unbindAll() {
  colorFill.reset();
  colorList.reset();
  colorListObject.reset();
  colorReadout.reset();
  contrastParam.reset();
  grad.reset();
  gradSelector.reset();
  opacityParam.reset();
  spec.reset();
  specSelector.reset();
  editedColor.reset();
  updateTimer.reset();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  isUpdatingColor = false;
  isDraggingGrad = false;
  isDraggingSpec = false;
  isReadoutDirty = true;
  isContrastDirty = true;
  // All three writes start marked. importValuesFromSelectedColor clears the marks once it has
  // loaded a colour; if it loads none, the first tick writes the markers' colour into the read-out
  // and logs "target null".
  isOpacityDirty = true;

  // Each reference is bound through the picker's attribute of the given name, and binding is
  // required.
  auto bind = [this](auto& target, const char* attribute) {
    target.bindRequired(this, CString(), CString(), this, CString(attribute));
  };
  bind(colorFill, "color-fill");
  bind(colorList, "color-list");
  bind(colorListObject, "color-list-object");
  bind(colorReadout, "color-readout");
  bind(contrastParam, "contrast-param");
  bind(grad, "grad");
  bind(gradSelector, "grad-selector");
  bind(opacityParam, "opacity-param");
  bind(spec, "spec");
  bind(specSelector, "spec-selector");
  bind(updateTimer, "update-timer");

  // Point (0, 0) gives saturation 0, brightness 1 and hue 1, the field's and strip's top; it also
  // colours the fill.
  setGradientPos(CPoint(0, 0));
  setSpectrumPos(CPoint(0, 0));

  // Each child event is forwarded to the picker under the name registered in registerHandlers.
  colorListObject.listen(CString("selected-paragraph-changed"), CString("color-index-update"));
  colorReadout.listen(CString("text-changed"), CString("color-readout-changed"));
  contrastParam.listen(CString("value-changed"), CString("contrast-update"));
  opacityParam.listen(CString("value-changed"), CString("opacity-update"));
  updateTimer.listen(CString("tick"), CString("update-timer"));

  // Loads the selected colour before the palette subscription is made.
  if (auto err = onColorIndexUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  listenObject(CString(PaletteName), CString(PaletteEvent), CString(PaletteEvent));
  return {};
}

void C::releaseListeners() {
  unbindAll();
  // Pairs the listenObject call made at the end of initChilds.
  unlistenObject(CString(PaletteName), CString(PaletteEvent));
  CView::releaseListeners();
}

// --- events -----------------------------------------------------------------------------------------------

CErrorCode C::onColorIndexUpdate() {
  if (auto err = importValuesFromSelectedColor()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPaletteUpdatedFromParam() {
  if (auto err = importValuesFromSelectedColor()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onColorReadOutChanged() {
  const CString text = readoutText();
  int color = 0;
  // A text that is no colour would store a tone the markers do not show.
  if (!parseColorText(text, color)) return {};
  // access logs when the reference does not resolve; the typed change is then dropped.
  CDynamicColor* edited = editedColor.access();
  if (!edited) return {};
  // Written at once, not on the tick. isUpdatingColor is not set here, so a re-import caused by
  // this write can place the markers from the same text.
  if (auto err = setColorAttribute(edited, "tone", text)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Only marks the write; onUpdateTimer reads the slider and writes the colour.
CErrorCode C::onContrastUpdate() {
  isContrastDirty = true;
  return {};
}

CErrorCode C::onOpacityUpdate() {
  isOpacityDirty = true;
  return {};
}

CErrorCode C::onUpdateTimer() {
  if (isReadoutDirty) {
    // Sets the read-out text from the markers and clears isReadoutDirty, even when no read-out
    // exists.
    if (auto err = updateReadoutFromGradSpec()) return QEN_ERR(std::move(err), getFullName(), "");
    // get, not access, so a missing colour gives the one "target null" line. Returning here leaves
    // the contrast and opacity marks set for a later tick.
    CDynamicColor* edited = editedColor.get();
    if (!edited) {
      logTargetNull();
      return {};
    }
    isUpdatingColor = true;
    CErrorCode err = setColorAttribute(edited, "tone", readoutText());
    // Cleared whatever the write gave: a flag left set would keep the markers from ever
    // following the read-out again.
    isUpdatingColor = false;
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (isContrastDirty) {
    // Cleared before the write, so a failing write is not retried on the next tick.
    isContrastDirty = false;
    CDynamicColor* edited = editedColor.get();
    if (!edited) {
      logTargetNull();
      return {};
    }
    if (CUIParam* param = contrastParam.access()) {
      // The slider holds the inverse: a slider at 0.25 writes contrast 0.75.
      // importValuesFromSelectedColor applies the same inversion back.
      const double contrast = 1 - param->getDoubleAttribute("shared-attribute-value");
      if (auto err = edited->setAttribute(CString("contrast"), contrast, true))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (isOpacityDirty) {
    isOpacityDirty = false;
    CDynamicColor* edited = editedColor.get();
    if (!edited) {
      logTargetNull();
      return {};
    }
    if (CUIParam* param = opacityParam.access()) {
      // Opacity passes through unchanged, unlike contrast.
      const double opacity = param->getDoubleAttribute("shared-attribute-value");
      if (auto err = edited->setAttribute(CString("opacity"), opacity, true))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

// --- input ------------------------------------------------------------------------------------------------

bool C::cursorIn(CTarget<CPicture*>& picture, CPoint& point) {
  CPicture* view = picture.access();
  if (!view) return false;
  return view->getCursorCoords(point, false);
}

CErrorCode C::onMousePress(CEventParams& params) {
  CPoint point;
  // The field is tested before the strip. A press in neither is handed to CView and marks nothing.
  if (cursorIn(grad, point)) {
    isDraggingGrad = true;
    setGradientPos(point);
  } else if (cursorIn(spec, point)) {
    isDraggingSpec = true;
    setSpectrumPos(point);
  } else {
    if (auto err = CView::onMousePress(params)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // The tick turns the new marker position into read-out text and tone.
  isReadoutDirty = true;
  return {};
}

CErrorCode C::onMouseMove(CEventParams& params) {
  CPoint point;
  if (isDraggingGrad) {
    // The result of cursorIn is ignored, so a drag goes on outside the picture; setGradientPos and
    // setSpectrumPos clamp the position.
    cursorIn(grad, point);
    setGradientPos(point);
  } else if (isDraggingSpec) {
    cursorIn(spec, point);
    setSpectrumPos(point);
  } else {
    if (auto err = CView::onMouseMove(params)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  isReadoutDirty = true;
  return {};
}

CErrorCode C::onMouseRelease(CEventParams& params) {
  // Any release ends both drags, wherever it happens.
  isDraggingGrad = false;
  isDraggingSpec = false;
  if (auto err = CView::onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- colour model -----------------------------------------------------------------------------------------

void C::convertRGB2HSV(double r, double g, double b, double& h, double& s, double& v) {
  // Example: r 1, g 0.5, b 0 gives v 1, d 1, s 1, dr 0.5, dg 0.5833, db 0.6667. Red is the
  // maximum, so h is db - dg = 0.0833 (30 of 360 degrees).
  const double max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
  const double d = max - min;
  v = max;
  // A grey, including black, stops here and so never divides by a zero d or max.
  if (isZero(d)) {
    h = 0;
    s = 0;
    return;
  }
  s = d / max;
  const double dr = ((max - r) / 6 + d / 2) / d;
  const double dg = ((max - g) / 6 + d / 2) / d;
  const double db = ((max - b) / 6 + d / 2) / d;
  h = 0;
  // The tests run red, green, blue, so when two channels share the maximum the earlier one
  // decides.
  if (isZero(max - r))
    h = db - dg;
  else if (isZero(max - g))
    h = 1.0 / 3 + dr - db;
  else if (isZero(max - b))
    h = 2.0 / 3 + dg - dr;
  // Brings h into 0..1. For r 1, g 0, b 0.5: dg 0.6667, db 0.5833, h -0.0833, which becomes
  // 0.9167.
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
}

bool C::parseColorText(const CString& text, int& color) {
  const int length = text.getLength();
  if (length < 1 || length > MaxHexDigits) return false;
  const int value = CColor::convertHexToColor(text);
  // A negative result from convertHexToColor is refused.
  if (value < 0) return false;
  color = value;
  return true;
}

// --- working steps ----------------------------------------------------------------------------------------

void C::setGradientPos(const CPoint& point) {
  const double scale = LocalSettings;
  // The view pixels are divided by LocalSettings and the field size. With LocalSettings 1, point
  // (64, 192) gives saturation 0.25 and brightness 1 - 0.75 = 0.25, because y grows downward.
  hsvSaturation = clamp01(point.x / scale / PictureSize);
  hsvValue = 1 - clamp01(point.y / scale / PictureSize);
  CPicture* marker = gradSelector.access();
  CViewArea* area = marker ? marker->getViewArea() : nullptr;
  if (!area) return;
  // Continuing the example, the marker goes to left 0.25 * 256 - 15 = 49 and top 256 * 0.75 - 15 =
  // 177 logical pixels, times LocalSettings. This puts its MarkerCentre point on the colour.
  area->setOuterBorderLeft((hsvSaturation * PictureSize - MarkerCentre) * scale);
  area->setOuterBorderTop((PictureSize * (1 - hsvValue) - MarkerCentre) * scale);
}

void C::setSpectrumPos(const CPoint& point) {
  const double scale = LocalSettings;
  // The top of the strip is hue 1; y 64 at LocalSettings 1 gives hue 0.75, and the strip's marker
  // top then becomes -192.
  hue = 1 - clamp01(point.y / scale / PictureSize);
  CColor::getSpectrumColor(hue, hueColor[0], hueColor[1], hueColor[2]);
  if (CColorFill* fill = colorFill.access()) {
    fill->getFillColor().assign(byteOf(hueColor[0]), byteOf(hueColor[1]), byteOf(hueColor[2]), 0.5, 1.0, 0.0);
    // Without a redraw the fill would keep showing the previous hue.
    fill->redrawAll();
  }
  CPicture* marker = specSelector.access();
  CViewArea* area = marker ? marker->getViewArea() : nullptr;
  if (area) area->setOuterBorderTop(-PictureSize * hue * scale);
}

CErrorCode C::updateReadoutFromGradSpec() {
  int bytes[3];
  for (int c = 0; c < 3; ++c) {
    const double channel = hueColor[c];
    // Each channel is lifted toward white by 1 - saturation, then scaled by brightness. For hue
    // colour (1, 0, 0), s 0.5 and v 0.8: red 1 * 0.8 gives 204, green (0 + 0.5) * 0.8 = 0.4 gives
    // 102, blue gives 102, so the text is "cc6666".
    bytes[c] = byteOf(clamp01(channel + (1 - channel) * (1 - hsvSaturation)) * hsvValue);
  }
  // Packs the three bytes as 0xRRGGBB.
  const CString text = CColor::convertColorToHex(bytes[0] * 65536 + bytes[1] * 256 + bytes[2]);
  if (auto err = setReadoutText(text)) return QEN_ERR(std::move(err), getFullName(), "");
  isReadoutDirty = false;
  return {};
}

CErrorCode C::updateGradSpecFromReadout() {
  // While the tick writes the tone, the markers already show the written colour.
  if (isUpdatingColor) return {};
  int color = 0;
  if (!parseColorText(readoutText(), color)) return {};
  const double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0, b = (color & 0xFF) / 255.0;
  double h, s, v;
  convertRGB2HSV(r, g, b, h, s, v);
  const double scale = LocalSettings;
  // Inverts the mapping of setSpectrumPos and setGradientPos, so hue h lands at y (1 - h) * 256
  // and the markers sit on h, s and v. A grey gives h 0 and so the strip's bottom.
  setSpectrumPos(CPoint(0, (1 - h) * PictureSize * scale));
  setGradientPos(CPoint(s * PictureSize * scale, (1 - v) * PictureSize * scale));
  return {};
}

CErrorCode C::importValuesFromSelectedColor() {
  CTextView* listView = colorListObject.access();
  CValueList* list = colorList.access();
  if (!listView || !list) return {};
  const CTextEditor* editor = listView->getEditor();
  // Without an editor the index is -1; that index and any out-of-range one give an empty entry and
  // change nothing.
  const int index = editor ? editor->getSelectedParagraph() : -1;
  const auto& values = list->getValues(true);
  const CString entry = index >= 0 && index < values.getItemCount() ? values[index] : CString();
  if (entry.isEmpty()) return {};
  CStructArray<CString, 32> pieces;
  // An entry must split into exactly two ';' fields. A second field "x" binds the colour
  // "ui.palette.x".
  entry.split(pieces, ';', false);
  if (pieces.getItemCount() != 2) return {};

  CString name(PaletteName);
  name += ".";
  name += pieces[1];
  // Rebinding replaces the previously edited colour.
  editedColor.bindRequired(this, name, CString(), this, CString());
  CDynamicColor* edited = editedColor.access();
  if (!edited) return {};
  if (auto err = setReadoutText(edited->getStringAttribute("tone"))) return QEN_ERR(std::move(err), getFullName(), "");
  if (CUIParam* param = contrastParam.access()) {
    // Inverse of the tick's write: a contrast of 0.75 sets the slider to 0.25.
    const double contrast = 1 - edited->getDoubleAttribute("contrast");
    if (auto err = param->setAttribute(CString("shared-attribute-value"), contrast, true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (CUIParam* param = opacityParam.access()) {
    if (auto err = param->setAttribute(CString("shared-attribute-value"), edited->getDoubleAttribute("opacity"), true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = updateGradSpecFromReadout()) return QEN_ERR(std::move(err), getFullName(), "");
  // Clears any marks set along the way, including by the slider writes above, so the next tick
  // does not write the values just read back into the colour.
  isReadoutDirty = false;
  isContrastDirty = false;
  isOpacityDirty = false;
  return {};
}

// --- helpers ----------------------------------------------------------------------------------------------

void C::logTargetNull() const {
  const CString& name = getFullName();
  char line[1024];
  if (name.isEmpty())
    std::snprintf(line, sizeof line, "target null");
  else
    std::snprintf(line, sizeof line, "target null // %s", ascii(name).c_str());
  // A name too long for the buffer is cut by snprintf.
  CConsole::writeToLog(line);
}

CErrorCode C::setColorAttribute(CDynamicColor* color, const char* name, const CString& value) {
  // The error is located at the colour's name rather than the picker's.
  if (auto err = color->setAttribute(CString(name), value, true)) return QEN_ERR(std::move(err), color->getFullName(), "");
  return {};
}

CString C::readoutText() {
  CReadOut* readout = colorReadout.access();
  return readout ? readout->getStringAttribute("title") : CString();
}

CErrorCode C::setReadoutText(const CString& text) {
  CReadOut* readout = colorReadout.access();
  if (!readout) return {};
  if (auto err = readout->setAttribute(CString("title"), text, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
