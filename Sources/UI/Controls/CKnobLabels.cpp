/*
 * Builds the knob's scale captions from the value list ".scale" and places them on an arc.
 * initChilds scales the label geometry by LocalSettings, subscribes to the list's "values-changed"
 * (delivered back as "scale-values-change") and builds the first captions. onScaleValuesChange
 * then rebuilds the whole caption array and only asks for a layout. handleViewAreaUpdate is what
 * moves each caption, reading the same labels array and geometry.
 */
#include "UI/Controls/CKnobLabels.h"

#include <algorithm>
#include <cmath>

#include "Core/Application.h"
#include "UI/CExpressionSystem.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CCaption.h"

namespace qen {

using C = CKnobLabels;

CObject* C::create() { return new CKnobLabels; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("scale-values-change", &C::_onScaleValuesChange);
}

CErrorCode C::initChilds() {
  if (auto err = CPicture::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // The geometry attributes are in unscaled units; every field read here holds pixels for the
  // current interface scale.
  const double s = LocalSettings;
  labelRadius = getDoubleAttribute("label-radius") * s;
  labelWidth = getDoubleAttribute("label-width") * s;
  labelHeight = getDoubleAttribute("label-height") * s;
  scaleList.bindRequired(this, ".scale", CString::EmptyString, nullptr, CString::EmptyString);
  // Routes the list's "values-changed" to this view's own "scale-values-change" handler.
  scaleList.listen("values-changed", "scale-values-change");
  if (auto err = onScaleValuesChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onScaleValuesChange() {
  // Every entry is emptied as its caption goes, so that a rebuild stopping early leaves the
  // next layout nothing released to move.
  for (int i = 0; i < labels.getItemCount(); ++i) {
    if (CCaption* label = labels[i]) label->releaseBridged();
    labels[i] = nullptr;
  }
  CValueList* list = scaleList.get();
  // Without a list the count is 0, so every old caption is dropped and none is made.
  const int n = list ? list->getValues(false).getItemCount() : 0;
  labels.setItemCount(n);
  const double s = LocalSettings;
  for (int j = 0; j < n; ++j) {
    CEventParams attrs;
    attrs[CString("placement")] = "overlay";
    attrs[CString("text-alignment")] = "center";
    attrs[CString("title")].assignOptimal(list->getValues(false)[j]);
    // The caption attributes take unscaled units, so the scaled fields are divided back by s.
    attrs[CString("width")] = labelWidth / s;
    attrs[CString("height")] = labelHeight / s;
    CObject* made = nullptr;
    if (auto err = createChild(made, getStringAttribute("knob-labels-label-tag"), "label", true, &attrs)) {
      // A half-built label is not kept: nothing would ever release an object the list does not hold.
      if (made) made->releaseBridged();
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    // A child of any other type is released and reported as a failure, like a failed creation.
    auto* caption = dynamic_cast<CCaption*>(made);
    if (!caption) {
      if (made) made->releaseBridged();
      return QEN_ERR({}, getFullName(), "@qenstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.");
    }
    labels[j] = caption;
  }
  requestLayout();
  return {};
}

void C::releaseListeners() {
  scaleList.reset();
  CPicture::releaseListeners();
}

void C::requestLayout() {
  CViewArea* area = getViewArea();
  // Without an area there is nothing to mark, and the request is dropped.
  if (!area) return;
  area->requestUpdate();
}

CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CPicture::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  CValueList* list = scaleList.get();
  const int n = labels.getItemCount();
  // Without a list or captions only the picture's own layout runs.
  if (!list || n == 0) return {};
  const CViewArea* own = getViewArea();
  if (!own) return {};
  const double w = own->getTotalArea().width, h = own->getTotalArea().height;
  const bool isSingle = list->getValues(false).getItemCount() == 1;
  for (int i = 0; i < n; ++i) {
    CCaption* label = labels[i];
    if (!label || !label->getViewArea()) continue;
    // The captions spread evenly over c from 0 to 1, and a lone caption takes 0.5.
    const double c = isSingle || n == 1 ? 0.5 : double(i) / (n - 1);
    // The arc spans 0.7 of a turn. For c=0, a=-0.2π, which puts the caption at 0.81r left and
    // 0.59r below the middle. For c=0.5, a=π/2, directly above. For c=1, a=1.2π, mirrored to the
    // lower right.
    const double a = (c * 0.7 + 0.15) * M_PI * 2 - M_PI / 2;
    // A caption wider than its place is moved in along the circle's axis, so that its text
    // stays on the panel.
    const double halfText = std::max(labelWidth, label->getDoubleAttribute("compact-width") * LocalSettings) * 0.5;
    // The max keeps the upper bound at or above the lower one, as std::clamp requires, even when
    // the area is narrower than a caption.
    const double centreX = std::clamp(w * 0.5 - std::cos(a) * labelRadius, halfText, std::max(halfText, w - halfText));
    const double centreY = std::clamp(h * 0.5 - std::sin(a) * labelRadius, labelHeight * 0.5,
                                      std::max(labelHeight * 0.5, h - labelHeight * 0.5));
    label->getViewArea()->setOuterBorderLeft(centreX - labelWidth * 0.5);
    label->getViewArea()->setOuterBorderTop(centreY - labelHeight * 0.5);
  }
  return {};
}

}  // namespace qen
