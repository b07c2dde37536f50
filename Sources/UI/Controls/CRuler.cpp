/*
 * Draws a ruler strip beside a ruled view and places label child views along it. A min-max object
 * supplies the value range, and the ruled view supplies the pixel geometry. Attribute and event
 * handlers only request a layout of the view area. The work happens in handleViewAreaUpdate, which
 * copies range and geometry into calc, has it compute hairline positions, turns those into
 * per-level pixel points and calls placeLabels. Points are split into every drawn point and the
 * main ones; draw uses the first, and getLineCoords exports the second normalised to the ruler's
 * span. Stepping comes from "ruler-stepping" or an optional stepping parameter.
 */
#include "UI/Controls/CRuler.h"

#include <cfloat>
#include <cmath>

#include "Core/Application.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"

namespace qen {

using C = CRuler;

namespace {

// "hairline-lengths" must name exactly this many lengths, one per level. draw skips any level
// outside them.
constexpr int LevelCount = 4;
// Labels snap to hairlines no farther than this.
constexpr double SnapReach = 999999;

// A coordinate rounded to one decimal, then to whole pixels.
int roundPixel(double v) { return static_cast<int>(std::lround(CPoint::preroundCoord(v))); }
// Plain rounding to whole pixels, used for scaled sizes rather than coordinates.
int nearest(double v) { return static_cast<int>(std::lround(v)); }

CErrorCode badStepping(const CString& context) {
  return QEN_ERR({}, context, "@qenstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
}

}  // namespace

CObject* C::create() { return new CRuler; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regAttr("label-format", &_attrLabelFormat);
  handlers.regAttr("label-shift", &_attrLabelShift);
  handlers.regAttr("label-size", &_attrLabelSize);
  handlers.regAttr("min-max", &_attrMinMax);
  handlers.regAttr("ruler-stepping", &_attrRulerStepping);
  handlers.regEvent("titles-update", &_onTitlesUpdate);
  handlers.regEvent("update-hint", &_onUpdateHint);
  handlers.regEvent("update-ruler", &_onUpdateRuler);
}

CErrorCode C::_attrLabelFormat(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CRuler*>(object)->attrLabelFormat(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_attrLabelShift(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CRuler*>(object)->attrLabelShift(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_attrLabelSize(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CRuler*>(object)->attrLabelSize(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_attrMinMax(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CRuler*>(object)->attrMinMax(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_attrRulerStepping(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CRuler*>(object)->attrRulerStepping(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_onTitlesUpdate(CObject* object) {
  if (auto err = static_cast<CRuler*>(object)->onTitlesUpdate()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_onUpdateHint(CObject* object) {
  if (auto err = static_cast<CRuler*>(object)->onUpdateHint()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode C::_onUpdateRuler(CObject* object) {
  if (auto err = static_cast<CRuler*>(object)->onUpdateRuler()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// The targets are reset first so that none of them still refers to this view while it is torn
// down.
C::CRuler() = default;

C::~CRuler() {
  calc.titles.reset();
  ruledView.reset();
  range.reset();
  routingLabels.reset();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Most rulers have no stepping parameter; its absence must not disable the ruler.
  disableWhenUnbound = false;
  steppingSlot = registerUIParam(CString(".ui-param-ruler-stepping"), true);

  // Both the range object and the ruled view re-run layout when they report a change.
  range.bind(this, CString(), CString("update-ruler"), nullptr, CString("min-max"));
  range.listen(CString("min-max-update"), CString("update-ruler"));
  ruledView.bind(this, CString(), CString("update-ruler"), nullptr, CString("ruled-view"));
  ruledView.listen(CString("view-area-update"), CString("update-ruler"));
  const CString& ruledName = getStringAttribute("ruled-view");
  // The ruled view may not exist yet at init. Its "view-ready" then triggers a layout, and
  // releaseListeners drops that subscription by the stored name.
  if (!ruledName.isEmpty() && !findObject(ruledName)) {
    viewReadyName = buildObjectName(ruledName);
    listenObject(viewReadyName, CString("view-ready"), CString("update-ruler"));
  }

  CStructArray<CString, 32> lengths;
  getStringAttribute("hairline-lengths").split(lengths, ' ', true);
  if (lengths.getItemCount() != LevelCount)
    return QEN_ERR({}, getFullName(), "@qenstr_CRuler_init_InvalidHairlineLengths Invalid 'hairline-lengths' value.");
  hairlineLengths.clear();
  // Each length is scaled and rounded; for example, "2 4 6 8" at a scale of 1.5 gives 3 6 9 12.
  for (int i = 0; i < LevelCount; ++i) hairlineLengths.add(nearest(applyScale(lengths[i].getDouble(0))));

  isExportChannelsToHint = getBoolAttribute("is-export-channels-to-hint");
  isShowHairlines = getBoolAttribute("is-show-hairlines");
  isShowLabels = getBoolAttribute("is-show-labels");
  labelFontHeight = getDoubleAttribute("label-font-height");
  labelShift = getDoubleAttribute("label-shift");
  labelTag = getStringAttribute("label-tag");
  rulerSize = getDoubleAttribute("ruler-size");
  calc.isLabelsLinear = getBoolAttribute("is-labels-linear");
  calc.isWaveform = getBoolAttribute("is-waveform");
  calc.labelSize = nearest(applyScale(getDoubleAttribute("label-size")));
  calc.lineCount = getIntAttribute("line-count");
  // Labels need 1.6 times their size between them; a label size of 20 gives 32.
  calc.minLabelSpacing = 1.6 * calc.labelSize;
  // This is only a start value; the placement read during each layout decides the orientation.
  isVertical = true;
  isCoordsFromOwner = false;
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  calc.titles.bind(this, CString(), CString(), nullptr, CString("titles"));
  // "is-ignore-titles-update" keeps the titles bound but stops their changes from re-running
  // layout.
  if (!getBoolAttribute("is-ignore-titles-update")) calc.titles.listen(CString("values-changed"), CString("titles-update"));
  if (isExportChannelsToHint) {
    hintTemplate = getStringAttribute("hint");
    routingLabels.bindRequired(this, CString(), CString(), nullptr, CString("audio-routing-labels"));
    routingLabels.listen(CString("values-changed"), CString("update-hint"));
    // The hint is filled at once so that it is right before the first label change arrives.
    if (auto err = onUpdateHint()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Sent only after every binding above is made.
  if (auto err = sendEvent("ruler-ready", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::releaseListeners() {
  calc.titles.reset();
  ruledView.reset();
  range.reset();
  routingLabels.reset();
  // The stored name is cleared so that a second release does not unlisten twice.
  if (!viewReadyName.isEmpty()) unlistenObject(viewReadyName, CString("view-ready"));
  viewReadyName = CString();
  CView::releaseListeners();
}

// --- handlers ---------------------------------------------------------------------------------------------

void C::requestLayout() {
  // Every handler below ends here. Layout itself runs in handleViewAreaUpdate when the area
  // updates.
  if (CViewArea* area = getViewArea()) area->requestUpdate();
}

CErrorCode C::attrLabelFormat(CAttribute& attribute) {
  const CString& format = attribute.getString();
  // An unchanged format does not trigger a layout.
  if (format == calc.getLabelFormat()) return {};
  calc.setLabelFormat(format);
  requestLayout();
  return {};
}

CErrorCode C::attrLabelShift(CAttribute& attribute) {
  const double value = attribute.getDouble(0);
  if (std::fabs(value - labelShift) <= DBL_EPSILON) return {};
  labelShift = value;
  requestLayout();
  return {};
}

CErrorCode C::attrLabelSize(CAttribute& attribute) {
  // The value is scaled and rounded before the comparison so that it matches the form stored in
  // calc.labelSize.
  const double value = nearest(applyScale(attribute.getDouble(0)));
  if (std::fabs(value - calc.labelSize) <= DBL_EPSILON) return {};
  calc.labelSize = value;
  requestLayout();
  return {};
}

CErrorCode C::attrMinMax(CAttribute&) {
  requestLayout();
  return {};
}

CErrorCode C::attrRulerStepping(CAttribute& attribute) {
  // A malformed text leaves no step set; the layout then shows the main lines only.
  const bool isParsed = parseRulerStepping(attribute.getString(), calc.stepping);
  // Layout is requested even on failure, so the cleared stepping shows at once.
  requestLayout();
  if (!isParsed) return badStepping(getFullName());
  return {};
}

CErrorCode C::onTitlesUpdate() {
  requestLayout();
  return {};
}

CErrorCode C::onUpdateRuler() {
  requestLayout();
  return {};
}

CErrorCode C::onUpdateHint() {
  CValueList* list = routingLabels.get();
  if (!list) return {};
  const CStructArray<CString, 32>& items = list->getValues(false);
  CString channels;
  for (int i = 0; i < items.getItemCount(); ++i) {
    if (i > 0) channels += ", ";
    channels += items[i];
  }
  // The items are joined with ", ", so "L" and "R" give "L, R". An empty list shows "N/A", and the
  // result replaces "%s" in the "hint" template.
  if (channels.isEmpty()) channels = "N/A";
  CString hint = hintTemplate;
  hint.replace(CString("%s"), channels);
  if (auto err = setAttribute(CString("hint"), hint, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleUIParam(const CUIParamChangeData& change) {
  // Only the stepping parameter is handled; any other slot, or a change without a parameter, is
  // ignored.
  if (change.slot != steppingSlot || !change.param) return {};
  CString text;
  change.param->getStringValue(0, text, -1);
  CArray<CRulerCalc::CRulerSteppingItem, 32> items;
  // Empty parameter text parses but yields no items, so it also falls back to the attribute. An
  // empty attribute leaves no stepping and reports no error.
  if (parseRulerStepping(text, items) && items.getItemCount() > 0) {
    calc.stepping = std::move(items);
  } else if (!parseRulerStepping(getStringAttribute("ruler-stepping"), calc.stepping)) {
    // Only the main lines show until a usable stepping comes.
    requestLayout();
    return badStepping(getFullName());
  }
  requestLayout();
  return {};
}

bool C::parseRulerStepping(const CString& text, CArray<CRulerCalc::CRulerSteppingItem, 32>& items) {
  items.clear();
  CStructArray<CString, 32> pieces;
  // Space-separated pieces, each "minor/major" or "minor/medium/major"; for example, "1/5" gives
  // 1, 1, 5 and "1/2/10" gives 1, 2, 10.
  text.split(pieces, ' ', true);
  for (int i = 0; i < pieces.getItemCount(); ++i) {
    CStructArray<CString, 32> parts;
    pieces[i].split(parts, '/', false);
    const int count = parts.getItemCount();
    double steps[3] = {0, 0, 0};
    bool isValid = count == 2 || count == 3;
    for (int k = 0; k < count && isValid; ++k) {
      steps[k] = parts[k].getDouble(0);
      // A step that is not a finite number above zero never reaches the end of the range.
      isValid = std::isfinite(steps[k]) && steps[k] > 0;
    }
    if (!isValid) {
      // One bad piece discards all of them, so a partial stepping is never kept.
      items.clear();
      return false;
    }
    CRulerCalc::CRulerSteppingItem& item = items.add();
    item.minorStep = steps[0];
    item.mediumStep = count == 2 ? steps[0] : steps[1];
    item.majorStep = steps[count - 1];
  }
  return true;
}

void C::getLineCoords(CArray<double, 32>& coords) {
  coords.clear();
  const double d = calc.endCoord - calc.startCoord;
  // A span under one pixel yields no coordinates.
  if (std::fabs(d) < 1) return;
  double offset = 0;
  if (!isCoordsFromOwner) {
    if (CView* view = ruledView.get()) offset = isVertical ? view->getDrawOriginY() : view->getDrawOriginX();
  }
  for (auto it = mainPoints.begin(); it != mainPoints.end(); ++it) {
    const CInitArray<CPointInt, 32>& points = it.value();
    for (int i = 0; i < points.getItemCount(); ++i) {
      const double e = isVertical ? points[i].y : points[i].x;
      // Each main point becomes its fraction of the span. With a reversed horizontal span, a width
      // of 101 gives start 100 and end 0; a point at 25 with no offset gives -(25)/(-100) = 0.25.
      // Vertically, a height of 100 puts a point at 50 at 50/99.
      coords.add(d > 0 ? (e - calc.startCoord - offset) / d : -(e - calc.endCoord - offset) / d);
    }
  }
}

// --- layout -----------------------------------------------------------------------------------------------

CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  CView* view = ruledView.get();
  // Nothing is computed until the ruled view has a view area.
  if (!view || !view->getViewArea()) return {};
  if (CMinMax* minMax = range.get()) {
    calc.isLog = minMax->getIsLog();
    calc.scalePower = minMax->getScalePower();
    calc.minValue = minMax->getMin();
    calc.maxValue = minMax->getMax();
  }
  const CViewArea::EPlacement placement = getPlacement();
  // Left and right placements are vertical; any other placement is handled as horizontal.
  isVertical = placement == CViewArea::PlacementLeft || placement == CViewArea::PlacementRight;
  if (CViewArea* area = getViewArea()) {
    if (isVertical)
      area->setSizeXManual(applyScale(rulerSize));
    else
      area->setSizeYManual(applyScale(rulerSize));
  }
  const CRectangle& ruledTotal = view->getViewArea()->getTotalArea();
  const CRectangle& ruledClip = view->getViewArea()->getClipArea();
  if (!isCoordsFromOwner) {
    if (isVertical) {
      calc.startCoord = 0;
      // Vertically the span runs down from 0. Horizontally it runs from width - 1 back to 0.
      calc.endCoord = ruledTotal.height - 1;
    } else {
      calc.startCoord = ruledTotal.width - 1;
      calc.endCoord = 0;
    }
  }
  // The ruled area is narrowed to its clip across the ruler, while the visible part along it is
  // kept relative to the ruled area's origin.
  CRectangle r = ruledTotal;
  if (isVertical) {
    r.x = ruledClip.x;
    r.width = ruledClip.width;
    calc.visibleStart = ruledClip.y - ruledTotal.y;
    calc.visibleEnd = calc.visibleStart + ruledClip.height;
  } else {
    r.y = ruledClip.y;
    r.height = ruledClip.height;
    calc.visibleStart = ruledClip.x - ruledTotal.x;
    calc.visibleEnd = calc.visibleStart + ruledClip.width;
  }
  if (!isLineCountParamLooked) {
    // The line-count parameter is searched for only once, on the first layout.
    isLineCountParamLooked = true;
    calc.lineCountParam = dynamic_cast<CUIParam*>(findObject(getStringAttribute("line-count-ui-param")));
  }
  calc.updatePositions(isVertical);

  drawnPoints.clear();
  mainPoints.clear();
  // The base line sits on the far edge of the ruled area for right and bottom placements, and on
  // the near edge otherwise.
  const int bx = roundPixel(placement == CViewArea::PlacementRight ? r.x + r.width : r.x);
  const int by = roundPixel(placement == CViewArea::PlacementBottom ? r.y + r.height : r.y);
  for (auto it = calc.hairlines.begin(); it != calc.hairlines.end(); ++it) {
    const CStructArray<CRulerCalc::CHairlineItem, 32>& lines = it.value();
    for (int i = 0; i < lines.getItemCount(); ++i) {
      CPointInt point;
      bool isVisible = true;
      if (isVertical) {
        point = CPointInt(bx, roundPixel(lines[i].position + r.y));
        // A point is kept only inside the clip; the upper bound is the last whole pixel row inside
        // it.
        isVisible = roundPixel(ruledClip.y) <= point.y && point.y <= roundPixel(ruledClip.y + ruledClip.height) - 1;
      } else if (placement == CViewArea::PlacementTop || placement == CViewArea::PlacementBottom) {
        point = CPointInt(roundPixel(lines[i].position + r.x), by);
        isVisible = roundPixel(ruledClip.x) <= point.x && point.x <= roundPixel(ruledClip.x + ruledClip.width) - 1;
      }
      if (!isVisible) continue;
      drawnPoints[it.key()].add(point);
      // Minor lines are drawn but not exported through getLineCoords.
      if (!lines[i].isMinor) mainPoints[it.key()].add(point);
    }
  }
  if (auto err = placeLabels(r, ruledClip)) return QEN_ERR(std::move(err), getFullName(), "");
  // The lines changed even where the strip itself did not move.
  redrawAll();
  if (auto err = sendEvent("hairlines-update", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

double C::snapToHairline(double p) const {
  double best = p, bestDistance = SnapReach;
  for (auto it = calc.hairlines.begin(); it != calc.hairlines.end(); ++it) {
    const CStructArray<CRulerCalc::CHairlineItem, 32>& lines = it.value();
    for (int i = 0; i < lines.getItemCount(); ++i) {
      const double distance = std::fabs(lines[i].position - p);
      // The strict comparison keeps the first of two equally near hairlines. The start distance
      // sets how far a label may move.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = lines[i].position;
      }
    }
  }
  return best;
}

CErrorCode C::createLabelView(int index) {
  CEventParams attrs;
  attrs["element"] = index;
  attrs["opacity"] = 0.0;
  // "?" is also stored in labelTitles below, so the first real title always differs and is set.
  attrs["title"] = "?";
  attrs["tab-group"].assignOptimal(getStringAttribute("tab-group"));
  if (isVertical) attrs["text-alignment-v"] = "center";
  CObject* child = nullptr;
  if (auto err = createChild(child, labelTag, CString("label"), true, &attrs)) return QEN_ERR(std::move(err), getFullName(), "");
  auto* label = dynamic_cast<CView*>(child);
  if (!label) {
    // A child that is not a view is released and reported as a failure.
    if (child) child->release();
    return QEN_ERR({}, getFullName(), "@qenstr_CRuler_update_FailLabel Unable to create a label.");
  }
  labelViews.add(cptr<CView*>(label));
  labelTitles.add(CString("?"));
  return {};
}

CErrorCode C::placeLabels(const CRectangle& r, const CRectangle& clip) {
  if (!isShowLabels) calc.labels.clear();
  const int count = calc.labels.getItemCount();
  // Label views are created as needed but never destroyed; the surplus ones are only hidden.
  for (int i = labelViews.getItemCount(); i < count; ++i) {
    if (auto err = createLabelView(i)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  for (int i = count; i < labelViews.getItemCount(); ++i) labelViews[i]->setOpacity(0);

  const CViewArea::EPlacement placement = getPlacement();
  const double h = calc.labelSize, s = LocalSettings;
  // With hairlines shown, one pixel less room is allowed at the far end of the clip.
  const int e = isShowHairlines ? 1 : 0;
  for (int k = 0; k < count; ++k) {
    CView* label = labelViews[k];
    const double snapped = snapToHairline(calc.labels[k].first);
    int left = 0, top = 0;
    if (isVertical) {
      const int y = roundPixel(snapped + r.y);
      if (y < roundPixel(clip.y) || y > roundPixel(clip.y + clip.height) - e) {
        label->setOpacity(0);
        continue;
      }
      // The label is centred on its line; for example, y 100 and a label size of 20 give top 91.
      top = y - nearest(h * 0.5) + 1;
      left = placement == CViewArea::PlacementRight ? roundPixel(r.x) + nearest(labelShift * s + r.width)
                                                      : roundPixel(r.x) - nearest((rulerSize + labelShift) * s);
    } else if (placement == CViewArea::PlacementTop || placement == CViewArea::PlacementBottom) {
      const int x = roundPixel(snapped + r.x);
      if (x < roundPixel(clip.x) || x > roundPixel(clip.x + clip.width) - e) {
        label->setOpacity(0);
        continue;
      }
      // Horizontally the label size serves as the width to centre on x.
      left = x - nearest(h * 0.5);
      top = placement == CViewArea::PlacementBottom ? roundPixel(r.y) + nearest(labelShift * s + r.height)
                                                    : roundPixel(r.y) - nearest((labelFontHeight + labelShift) * s);
    } else {
      left = roundPixel(r.x);
      top = roundPixel(r.y);
    }
    const CString& title = calc.labels[k].second;
    // A title is set only when it changed, so unchanged labels get no attribute update.
    if (!(title == labelTitles[k])) {
      if (auto err = label->setAttribute(CString("title"), title, true)) return QEN_ERR(std::move(err), getFullName(), "");
      labelTitles[k] = title;
    }
    if (CViewArea* area = label->getViewArea()) {
      area->setSizeXManual(isVertical ? rulerSize * s : h);
      area->setSizeYManual(isVertical ? h : rulerSize * s);
      // The borders are relative to this ruler's draw origin, while left and top are absolute.
      area->setOuterBorderLeft(left - getDrawOriginX());
      area->setOuterBorderTop(top - getDrawOriginY());
    }
    label->setOpacity(1.0);
  }
  return {};
}

// --- drawing ----------------------------------------------------------------------------------------------

bool C::prepareDraw() {
  if (!CView::prepareDraw()) return false;
  // The colour is looked up again before each draw and stays null while hairlines are hidden,
  // which disables line drawing.
  hairlineColor = nullptr;
  if (!isShowHairlines) return true;
  if (CViewColors* colors = getViewColors()) hairlineColor = colors->findColor(colors->getBaseColorName());
  return true;
}

void C::draw(CSector& sector) const {
  CView::draw(sector);
  if (!isShowHairlines || !hairlineColor) return;
  const CViewArea::EPlacement placement = getPlacement();
  for (auto it = drawnPoints.begin(); it != drawnPoints.end(); ++it) {
    const int level = it.key();
    if (level < 0 || level >= hairlineLengths.getItemCount()) continue;
    const int n = hairlineLengths[level];
    const CInitArray<CPointInt, 32>& points = it.value();
    for (int i = 0; i < points.getItemCount(); ++i) {
      const int x = points[i].x, y = points[i].y;
      CPointInt from, to;
      switch (placement) {
        case CViewArea::PlacementTop:
          // Each line starts 3 pixels off the base point (4 on the left) and runs n pixels
          // outward. For example, at the bottom with y 10 and n 6 it goes from 13 to 18.
          from = CPointInt(x, y - 3), to = CPointInt(x, y - n - 2);
          break;
        case CViewArea::PlacementBottom:
          from = CPointInt(x, y + 3), to = CPointInt(x, y + n + 2);
          break;
        case CViewArea::PlacementLeft:
          from = CPointInt(x - 4, y), to = CPointInt(x - n - 3, y);
          break;
        case CViewArea::PlacementRight:
          from = CPointInt(x + 3, y), to = CPointInt(x + n + 2, y);
          break;
        default:
          // Without an edge placement nothing is drawn.
          continue;
      }
      drawSimpleLine(sector, from, to, 1.0, hairlineColor, 255);
    }
  }
}

}  // namespace qen
