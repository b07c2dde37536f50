// The 31 placement attributes of a view: their registration, their value syntaxes (numbers,
// percentages, keywords, borders) and the area setters they call.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Core/Application.h"
#include "UI/CSectorMap.h"
#include "UI/CViewBasePlacement.h"

namespace qen {

namespace {

// The body of every static attribute handler: the virtual method, with this file's location
// line added to its error.
template <CErrorCode (CViewBasePlacement::*Method)(CAttribute&)>
CErrorCode callAttr(CObject* object, CAttribute& attribute) {
  // The object is cast without a type check, so register this handler only on CViewBasePlacement
  // objects or their subclasses. Calling through the member pointer still dispatches virtually. A
  // non-empty error from the member is wrapped with the object's full name and an empty message.
  // An empty CErrorCode means success.
  if (auto err = (static_cast<CViewBasePlacement*>(object)->*Method)(attribute))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// -1, 0 or 1 for the keywords of one axis ("left", "center", "right" or "top", "center",
// "bottom"); false for any other text.
bool parseAlignment(const CString& text, const char* nearName, const char* farName, int& alignment) {
  // The output argument is written only on success. When the text matches none of the three
  // keywords it is left unset, so callers must not read it after false.
  if (text == nearName) {
    alignment = -1;
  } else if (text == "center") {
    alignment = 0;
  } else if (text == farName) {
    alignment = 1;
  } else {
    return false;
  }
  return true;
}

// Limits a value to the range 0 to 1. For example, 1.5 gives 1 and -0.2 gives 0. A NaN fails both
// comparisons and is returned as it is.
double clampUnit(double value) { return value < 0 ? 0 : (value > 1 ? 1 : value); }

// These are the keywords attrPlacement accepts, checked in order by exact text. "match" is not
// listed here because it also needs a partner view, so attrPlacement handles it separately.
const struct {
  const char* name;
  CViewArea::EPlacement code;
} PlacementNames[] = {
    {"inline", CViewArea::PlacementInline},         {"full", CViewArea::PlacementFull},
    {"top", CViewArea::PlacementTop},               {"bottom", CViewArea::PlacementBottom},
    {"left", CViewArea::PlacementLeft},             {"right", CViewArea::PlacementRight},
    {"overlay", CViewArea::PlacementOverlay},       {"window-overlay", CViewArea::PlacementWindowOverlay},
    {"scroller-h", CViewArea::PlacementScrollerH},  {"scroller-v", CViewArea::PlacementScrollerV},
    {"scroller-p", CViewArea::PlacementScrollerP},
};

}  // namespace

// --- registration ---------------------------------------------------------------------------------

void CViewBasePlacement::registerHandlers(CObjectHandlers& handlers) {
  // The base class's handlers are registered first, then this class's attribute names. Each name
  // is bound to a static wrapper below that forwards to the matching virtual attr* member.
  CObject::registerHandlers(handlers);
  handlers.regAttr("alignment-h", &_attrAlignmentH);
  handlers.regAttr("alignment-v", &_attrAlignmentV);
  handlers.regAttr("compact-width", &_attrCompactWidth);
  handlers.regAttr("compact-height", &_attrCompactHeight);
  handlers.regAttr("draw-opacity", &_attrDrawOpacity);
  handlers.regAttr("inline-alignment-h", &_attrInlineAlignmentH);
  handlers.regAttr("inline-alignment-v", &_attrInlineAlignmentV);
  handlers.regAttr("inner-border", &_attrInnerBorder);
  handlers.regAttr("is-disabled", &_attrIsDisabled);
  handlers.regAttr("is-hidden", &_attrIsHidden);
  handlers.regAttr("is-inline-vertical", &_attrIsInlineVertical);
  handlers.regAttr("is-new-inline-row", &_attrIsNewInlineRow);
  handlers.regAttr("is-visible", &_attrIsVisible);
  handlers.regAttr("max-width", &_attrMaxWidth);
  handlers.regAttr("max-height", &_attrMaxHeight);
  handlers.regAttr("min-ratio-x", &_attrMinRatioX);
  handlers.regAttr("min-ratio-y", &_attrMinRatioY);
  handlers.regAttr("min-width", &_attrMinWidth);
  handlers.regAttr("min-height", &_attrMinHeight);
  handlers.regAttr("offset-x", &_attrOffsetX);
  handlers.regAttr("offset-y", &_attrOffsetY);
  handlers.regAttr("opacity", &_attrOpacity);
  handlers.regAttr("outer-border", &_attrOuterBorder);
  handlers.regAttr("placement", &_attrPlacement);
  handlers.regAttr("ratio-x", &_attrRatioX);
  handlers.regAttr("ratio-y", &_attrRatioY);
  handlers.regAttr("scroller-width", &_attrScrollerWidth);
  handlers.regAttr("scroller-height", &_attrScrollerHeight);
  handlers.regAttr("spread", &_attrSpread);
  handlers.regAttr("width", &_attrWidth);
  handlers.regAttr("height", &_attrHeight);
}

using P = CViewBasePlacement;
// Each wrapper instantiates callAttr with one virtual member. This gives regAttr a plain function
// pointer it can store.
CErrorCode P::_attrAlignmentH(CObject* o, CAttribute& a) { return callAttr<&P::attrAlignmentH>(o, a); }
CErrorCode P::_attrAlignmentV(CObject* o, CAttribute& a) { return callAttr<&P::attrAlignmentV>(o, a); }
CErrorCode P::_attrCompactWidth(CObject* o, CAttribute& a) { return callAttr<&P::attrCompactWidth>(o, a); }
CErrorCode P::_attrCompactHeight(CObject* o, CAttribute& a) { return callAttr<&P::attrCompactHeight>(o, a); }
CErrorCode P::_attrDrawOpacity(CObject* o, CAttribute& a) { return callAttr<&P::attrDrawOpacity>(o, a); }
CErrorCode P::_attrInlineAlignmentH(CObject* o, CAttribute& a) { return callAttr<&P::attrInlineAlignmentH>(o, a); }
CErrorCode P::_attrInlineAlignmentV(CObject* o, CAttribute& a) { return callAttr<&P::attrInlineAlignmentV>(o, a); }
CErrorCode P::_attrInnerBorder(CObject* o, CAttribute& a) { return callAttr<&P::attrInnerBorder>(o, a); }
CErrorCode P::_attrIsDisabled(CObject* o, CAttribute& a) { return callAttr<&P::attrIsDisabled>(o, a); }
CErrorCode P::_attrIsHidden(CObject* o, CAttribute& a) { return callAttr<&P::attrIsHidden>(o, a); }
CErrorCode P::_attrIsInlineVertical(CObject* o, CAttribute& a) { return callAttr<&P::attrIsInlineVertical>(o, a); }
CErrorCode P::_attrIsNewInlineRow(CObject* o, CAttribute& a) { return callAttr<&P::attrIsNewInlineRow>(o, a); }
CErrorCode P::_attrIsVisible(CObject* o, CAttribute& a) { return callAttr<&P::attrIsVisible>(o, a); }
CErrorCode P::_attrMaxWidth(CObject* o, CAttribute& a) { return callAttr<&P::attrMaxWidth>(o, a); }
CErrorCode P::_attrMaxHeight(CObject* o, CAttribute& a) { return callAttr<&P::attrMaxHeight>(o, a); }
CErrorCode P::_attrMinRatioX(CObject* o, CAttribute& a) { return callAttr<&P::attrMinRatioX>(o, a); }
CErrorCode P::_attrMinRatioY(CObject* o, CAttribute& a) { return callAttr<&P::attrMinRatioY>(o, a); }
CErrorCode P::_attrMinWidth(CObject* o, CAttribute& a) { return callAttr<&P::attrMinWidth>(o, a); }
CErrorCode P::_attrMinHeight(CObject* o, CAttribute& a) { return callAttr<&P::attrMinHeight>(o, a); }
CErrorCode P::_attrOffsetX(CObject* o, CAttribute& a) { return callAttr<&P::attrOffsetX>(o, a); }
CErrorCode P::_attrOffsetY(CObject* o, CAttribute& a) { return callAttr<&P::attrOffsetY>(o, a); }
CErrorCode P::_attrOpacity(CObject* o, CAttribute& a) { return callAttr<&P::attrOpacity>(o, a); }
CErrorCode P::_attrOuterBorder(CObject* o, CAttribute& a) { return callAttr<&P::attrOuterBorder>(o, a); }
CErrorCode P::_attrPlacement(CObject* o, CAttribute& a) { return callAttr<&P::attrPlacement>(o, a); }
CErrorCode P::_attrRatioX(CObject* o, CAttribute& a) { return callAttr<&P::attrRatioX>(o, a); }
CErrorCode P::_attrRatioY(CObject* o, CAttribute& a) { return callAttr<&P::attrRatioY>(o, a); }
CErrorCode P::_attrScrollerWidth(CObject* o, CAttribute& a) { return callAttr<&P::attrScrollerWidth>(o, a); }
CErrorCode P::_attrScrollerHeight(CObject* o, CAttribute& a) { return callAttr<&P::attrScrollerHeight>(o, a); }
CErrorCode P::_attrSpread(CObject* o, CAttribute& a) { return callAttr<&P::attrSpread>(o, a); }
CErrorCode P::_attrWidth(CObject* o, CAttribute& a) { return callAttr<&P::attrWidth>(o, a); }
CErrorCode P::_attrHeight(CObject* o, CAttribute& a) { return callAttr<&P::attrHeight>(o, a); }

// --- value syntaxes ---------------------------------------------------------------------------------

double CViewBasePlacement::applyScale(double length) { return length * LocalSettings; }

// Matches any text whose last character is '%', including a lone "%".
bool CViewBasePlacement::isPercentText(const CString& text) { return text.doPatternMatch("*%"); }

double CViewBasePlacement::convertStringToPercents(const CString& text) {
  // Drops the last character and divides by 100. "25%" gives 0.25 and "150%" gives 1.5. Text that
  // is not a number gives getDouble's default of 0. Call this only after isPercentText has
  // matched.
  return text.substr(0, text.getLength() - 1).getDouble(0) / 100;
}

void CViewBasePlacement::convertStringToBorders(const CString& text, double& left, double& top, double& right,
                                                double& bottom, bool round, bool scale) const {
  // All four sides start at 0, so a side that no piece names ends at 0. An early return keeps
  // whatever earlier pieces already wrote.
  left = top = right = bottom = 0;
  CStructArray<CString, 32> pieces;
  text.split(pieces, ' ', true);
  for (int i = 0; i < pieces.getItemCount(); ++i) {
    const CString& piece = pieces[i];
    bool additive = false, onLeft = false, onTop = false, onRight = false, onBottom = false;
    int pos = 0;
    // Prefix characters are read until the first other character. The letters L, T, R and B, in
    // either case, choose sides, and '*' makes the value add to those sides instead of replacing
    // them.
    for (; pos < piece.getLength(); ++pos) {
      const std::uint32_t c = piece[pos];
      if (c == '*')
        additive = true;
      else if (c == 'L' || c == 'l')
        onLeft = true;
      else if (c == 'T' || c == 't')
        onTop = true;
      else if (c == 'R' || c == 'r')
        onRight = true;
      else if (c == 'B' || c == 'b')
        onBottom = true;
      else
        break;
    }
    // A piece made only of prefix characters, such as "LT", has no number and is ignored.
    if (pos == piece.getLength()) continue;
    // One '+' after the prefix is dropped, so "T+4" is the same as "T4".
    if (piece[pos] == '+') ++pos;
    const CString number = piece.substr(pos);
    // The rest of the piece may hold only digits, '-' and '.'. Any other character logs the whole
    // text and stops, so later pieces are never read.
    for (int k = 0; k < number.getLength(); ++k) {
      const std::uint32_t c = number[k];
      if (c != '-' && c != '.' && (c < '0' || c > '9')) {
        char line[1024];
        std::snprintf(line, sizeof line, "Invalid border syntax: '%s' (2)",
                      reinterpret_cast<const char*>(text.convertToASCII().narrowData()));
        logLine(line);
        return;
      }
    }
    double value = number.getDouble(0);
    // A piece with no side letter applies to all four sides, so "4" sets every side to 4.
    if (!onLeft && !onTop && !onRight && !onBottom) onLeft = onTop = onRight = onBottom = true;
    // Scaling happens before rounding. With both flags set, a value of 3 at a scale of 1.5 becomes
    // 4.5, which std::round turns into 5.
    if (scale) value = applyScale(value);
    if (round) value = std::round(value);
    // Pieces are applied in order. "LR8 *L2" first sets left and right to 8, then adds 2 to left,
    // giving left 10, right 8, and top and bottom 0. Written as "L2 LR8" instead, left ends at 8.
    for (auto side : {std::make_pair(onLeft, &left), std::make_pair(onTop, &top), std::make_pair(onRight, &right),
                      std::make_pair(onBottom, &bottom)}) {
      if (!side.first) continue;
      *side.second = additive ? *side.second + value : value;
    }
  }
}

// --- alignment ----------------------------------------------------------------------------------------

CErrorCode CViewBasePlacement::attrAlignmentH(CAttribute& attribute) {
  const CString text = attribute.getString();
  int alignment;
  if (!parseAlignment(text, "left", "right", alignment))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.", text);
  // Without a view area a valid keyword is accepted and has no effect, while an invalid keyword is
  // still reported as an error. The other three alignment handlers behave the same way.
  if (viewArea) viewArea->setAlignmentX(alignment);
  return {};
}

CErrorCode CViewBasePlacement::attrAlignmentV(CAttribute& attribute) {
  const CString text = attribute.getString();
  int alignment;
  if (!parseAlignment(text, "top", "bottom", alignment))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.", text);
  if (viewArea) viewArea->setAlignmentY(alignment);
  return {};
}

CErrorCode CViewBasePlacement::attrInlineAlignmentH(CAttribute& attribute) {
  const CString text = attribute.getString();
  int alignment;
  if (!parseAlignment(text, "left", "right", alignment))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.",
                   text);
  if (viewArea) viewArea->setInlineAlignmentX(alignment);
  return {};
}

CErrorCode CViewBasePlacement::attrInlineAlignmentV(CAttribute& attribute) {
  const CString text = attribute.getString();
  int alignment;
  if (!parseAlignment(text, "top", "bottom", alignment))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.",
                   text);
  if (viewArea) viewArea->setInlineAlignmentY(alignment);
  return {};
}

// --- sizes ------------------------------------------------------------------------------------------------

void CViewBasePlacement::setCompactSizeFromAttribute(CAttribute& attribute, bool vertical) {
  // The compact size is left unchanged when the text is "auto" or there is no view area. Any other
  // text is read as a number (0 if it is not numeric) and then scaled.
  if (!viewArea || attribute.getString() == "auto") return;
  const double value = applyScale(attribute.getDouble(0));
  vertical ? viewArea->setCompactSizeY(value) : viewArea->setCompactSizeX(value);
}

CErrorCode CViewBasePlacement::attrCompactWidth(CAttribute& attribute) {
  // This handler never reports an error, whatever the text.
  setCompactSizeFromAttribute(attribute, false);
  return {};
}

CErrorCode CViewBasePlacement::attrCompactHeight(CAttribute& attribute) {
  setCompactSizeFromAttribute(attribute, true);
  return {};
}

CErrorCode CViewBasePlacement::setSizeFromAttribute(CAttribute& attribute, bool vertical) {
  // Width and height are ignored while the placement is PlacementMatch, and also when there is no
  // view area. Neither case counts as an error.
  if (!viewArea || viewArea->getPlacement() == CViewArea::PlacementMatch) return {};
  const CString text = attribute.getString();
  CViewArea& area = *viewArea;
  // Keywords are checked before the percent and number forms. "full" sets the same fraction as
  // "100%".
  if (text == "full") {
    vertical ? area.setSizeYPercent(1) : area.setSizeXPercent(1);
  } else if (text == "balanced") {
    vertical ? area.setSizeYBalanced() : area.setSizeXBalanced();
  } else if (text == "compact") {
    vertical ? area.setSizeYCompact() : area.setSizeXCompact();
  } else if (text == "full-compact") {
    // An inline view cannot fill its parent's width: it becomes a band along the other axis.
    if (getStringAttribute("placement") == "inline") {
      // An inline view with width "full-compact" becomes placement "top", and one with height
      // "full-compact" becomes placement "left".
      if (auto err = setAttribute("placement", vertical ? "left" : "top", true))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
    // Setting the placement runs other handlers, so viewArea is read again here instead of using
    // the reference taken above.
    if (!viewArea) return {};
    vertical ? viewArea->setSizeYFullCompact() : viewArea->setSizeXFullCompact();
  } else if (isPercentText(text)) {
    // For example, "50%" passes a fraction of 0.5.
    const double fraction = convertStringToPercents(text);
    vertical ? area.setSizeYPercent(fraction) : area.setSizeXPercent(fraction);
  } else {
    // Any other text is a length in unscaled units. "120" at a scale of 2 sets a manual size of
    // 240, and non-numeric text sets 0.
    const double value = applyScale(attribute.getDouble(0));
    vertical ? area.setSizeYManual(value) : area.setSizeXManual(value);
  }
  return {};
}

CErrorCode CViewBasePlacement::attrWidth(CAttribute& attribute) {
  if (auto err = setSizeFromAttribute(attribute, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBasePlacement::attrHeight(CAttribute& attribute) {
  if (auto err = setSizeFromAttribute(attribute, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBasePlacement::setMinSizeFromAttribute(CAttribute& attribute, bool vertical) {
  // Works like setSizeFromAttribute, but it has no "full" or "full-compact" keywords and no
  // PlacementMatch check. It never returns an error.
  if (!viewArea) return {};
  const CString text = attribute.getString();
  CViewArea& area = *viewArea;
  if (text == "balanced") {
    vertical ? area.setMinSizeYBalanced() : area.setMinSizeXBalanced();
  } else if (text == "compact") {
    vertical ? area.setMinSizeYCompact() : area.setMinSizeXCompact();
  } else if (isPercentText(text)) {
    const double fraction = convertStringToPercents(text);
    vertical ? area.setMinSizeYPercent(fraction) : area.setMinSizeXPercent(fraction);
  } else {
    const double value = applyScale(attribute.getDouble(0));
    vertical ? area.setMinSizeYManual(value) : area.setMinSizeXManual(value);
  }
  return {};
}

CErrorCode CViewBasePlacement::attrMinWidth(CAttribute& attribute) { return setMinSizeFromAttribute(attribute, false); }

CErrorCode CViewBasePlacement::attrMinHeight(CAttribute& attribute) { return setMinSizeFromAttribute(attribute, true); }

void CViewBasePlacement::setMaxSizeFromAttribute(CAttribute& attribute, bool vertical) {
  if (!viewArea) return;
  const CString text = attribute.getString();
  // Maximum sizes recognise only percentages. Any other text, keywords included, is read as a
  // number and scaled.
  if (isPercentText(text)) {
    const double fraction = convertStringToPercents(text);
    vertical ? viewArea->setMaxSizeYPercent(fraction) : viewArea->setMaxSizeXPercent(fraction);
  } else {
    const double value = applyScale(attribute.getDouble(0));
    vertical ? viewArea->setMaxSizeYManual(value) : viewArea->setMaxSizeXManual(value);
  }
}

CErrorCode CViewBasePlacement::attrMaxWidth(CAttribute& attribute) {
  setMaxSizeFromAttribute(attribute, false);
  return {};
}

CErrorCode CViewBasePlacement::attrMaxHeight(CAttribute& attribute) {
  setMaxSizeFromAttribute(attribute, true);
  return {};
}

// --- virtual sizes, offsets and scrollers ---------------------------------------------------------------------

CErrorCode CViewBasePlacement::attrMinRatioX(CAttribute& attribute) {
  // A missing or non-numeric value falls back to CViewArea::DefaultMinRatio. Ratios and offsets
  // are passed as they are, without applyScale.
  if (viewArea) viewArea->setVirtualMinRatioX(attribute.getDouble(CViewArea::DefaultMinRatio));
  return {};
}

CErrorCode CViewBasePlacement::attrMinRatioY(CAttribute& attribute) {
  if (viewArea) viewArea->setVirtualMinRatioY(attribute.getDouble(CViewArea::DefaultMinRatio));
  return {};
}

CErrorCode CViewBasePlacement::attrOffsetX(CAttribute& attribute) {
  // Offsets default to 0 and the ratios below default to 1 when the value is not numeric.
  if (viewArea) viewArea->setVirtualOffsetX(attribute.getDouble(0));
  return {};
}

CErrorCode CViewBasePlacement::attrOffsetY(CAttribute& attribute) {
  if (viewArea) viewArea->setVirtualOffsetY(attribute.getDouble(0));
  return {};
}

CErrorCode CViewBasePlacement::attrRatioX(CAttribute& attribute) {
  if (viewArea) viewArea->setVirtualRatioX(attribute.getDouble(1));
  return {};
}

CErrorCode CViewBasePlacement::attrRatioY(CAttribute& attribute) {
  if (viewArea) viewArea->setVirtualRatioY(attribute.getDouble(1));
  return {};
}

CErrorCode CViewBasePlacement::attrScrollerWidth(CAttribute& attribute) {
  // Scroller sizes are lengths, so they are scaled the same way as width and height.
  if (viewArea) viewArea->setScrollerSizeX(applyScale(attribute.getDouble(0)));
  return {};
}

CErrorCode CViewBasePlacement::attrScrollerHeight(CAttribute& attribute) {
  if (viewArea) viewArea->setScrollerSizeY(applyScale(attribute.getDouble(0)));
  return {};
}

// --- borders ------------------------------------------------------------------------------------------------------

CErrorCode CViewBasePlacement::attrInnerBorder(CAttribute& attribute) {
  if (!viewArea) return {};
  double left, top, right, bottom;
  // Inner and outer borders are both scaled and rounded to whole units.
  convertStringToBorders(attribute.getString(), left, top, right, bottom, true, true);
  // A shrinking far side is set before its near side.
  if (right < viewArea->getValue(CViewArea::innerBorderRight) - DBL_EPSILON) {
    viewArea->setInnerBorderRight(right);
    viewArea->setInnerBorderLeft(left);
  } else {
    viewArea->setInnerBorderLeft(left);
    viewArea->setInnerBorderRight(right);
  }
  if (bottom < viewArea->getValue(CViewArea::innerBorderBottom) - DBL_EPSILON) {
    viewArea->setInnerBorderBottom(bottom);
    viewArea->setInnerBorderTop(top);
  } else {
    viewArea->setInnerBorderTop(top);
    viewArea->setInnerBorderBottom(bottom);
  }
  return {};
}

CErrorCode CViewBasePlacement::attrOuterBorder(CAttribute& attribute) {
  if (!viewArea) return {};
  double left, top, right, bottom;
  convertStringToBorders(attribute.getString(), left, top, right, bottom, true, true);
  // Outer borders are always written far sides first (right, then bottom) and near sides after,
  // whatever the old values are.
  viewArea->setOuterBorderRight(right);
  viewArea->setOuterBorderBottom(bottom);
  viewArea->setOuterBorderLeft(left);
  viewArea->setOuterBorderTop(top);
  return {};
}

CErrorCode CViewBasePlacement::attrSpread(CAttribute& attribute) {
  if (!viewArea) return {};
  double left, top, right, bottom;
  // Spread values are scaled but not rounded, so fractions survive: "1.5" at a scale of 1 stays
  // 1.5.
  convertStringToBorders(attribute.getString(), left, top, right, bottom, false, true);
  viewArea->setSpreadLeft(left);
  viewArea->setSpreadRight(right);
  viewArea->setSpreadTop(top);
  viewArea->setSpreadBottom(bottom);
  return {};
}

// --- placement ----------------------------------------------------------------------------------------------------

CErrorCode CViewBasePlacement::attrPlacement(CAttribute& attribute) {
  // A view with no parent or no view area ignores placement without error, even when the keyword
  // is unknown.
  if (!parentView || !viewArea) return {};
  const CString text = attribute.getString();
  for (const auto& entry : PlacementNames) {
    if (text != entry.name) continue;
    viewArea->setPlacement(entry.code);
    return {};
  }
  if (text == "match") {
    // The partner is found by the current value of "placement-match", so that attribute has to
    // hold the partner's name when "placement" is handled.
    const CString matchName = getStringAttribute("placement-match");
    auto* match = dynamic_cast<CViewBasePlacement*>(findObject(matchName));
    if (!match || !match->viewArea)
      return QEN_ERR({}, getFullName(), "@qenstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                     matchName);
    // Once the placement is PlacementMatch, setSizeFromAttribute ignores any later width and
    // height.
    viewArea->setMatchArea(match->viewArea.get());
    viewArea->setPlacement(CViewArea::PlacementMatch);
    return {};
  }
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
}

// --- visibility, disabled state and opacity -----------------------------------------------------------------------

CErrorCode CViewBasePlacement::attrIsHidden(CAttribute& attribute) {
  if (!viewArea) return {};
  const bool hidden = attribute.getBool(false);
  // Returns early when the request already holds: hiding a view that is not visible, or showing
  // one that is visible.
  if (hidden != viewArea->getIsVisible()) return {};
  // When a view that is not dynamic is hidden, its snapshot is cleared from the sector map over
  // the view's total area before the visibility flag changes.
  if (hidden && !isDynamic) {
    if (CSectorMap* map = getSectorMap()) map->clearSnapshot(viewArea->getTotalArea(), this);
  }
  viewArea->setVisibility(!hidden);
  // With is-weak-hide set, the visibility flag still changes but handleVisibilityUpdate is not
  // called.
  if (getBoolAttribute("is-weak-hide")) return {};
  if (auto err = handleVisibilityUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBasePlacement::attrIsVisible(CAttribute& attribute) {
  // is-visible stores its opposite in is-hidden. True becomes 0, and false or text that is not a
  // bool becomes 1.
  const int hidden = attribute.getBool(false) ? 0 : 1;
  if (auto err = setAttributePlain<int>("is-hidden", hidden, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBasePlacement::attrIsDisabled(CAttribute& attribute) {
  if (auto err = setIsDisabled(attribute.getBool(false))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBasePlacement::attrIsInlineVertical(CAttribute& attribute) {
  if (viewArea) viewArea->setInlineChildsVertical(attribute.getBool(false));
  return {};
}

CErrorCode CViewBasePlacement::attrIsNewInlineRow(CAttribute& attribute) {
  if (viewArea) viewArea->setNewInlineRow(attribute.getBool(false));
  return {};
}

CErrorCode CViewBasePlacement::attrOpacity(CAttribute& attribute) {
  const CString text = attribute.getString();
  // Accepts "40%", which gives 0.4, or a plain number. Either result is clamped to 0..1, and
  // non-numeric text gives 0.
  setOpacity(clampUnit(isPercentText(text) ? convertStringToPercents(text) : attribute.getDouble(0)));
  return {};
}

CErrorCode CViewBasePlacement::attrDrawOpacity(CAttribute& attribute) {
  // Only numbers are accepted here, with no percent form. Non-numeric text gives 1, and the result
  // is clamped to 0..1.
  setDrawOpacity(clampUnit(attribute.getDouble(1)));
  return {};
}

}  // namespace qen
