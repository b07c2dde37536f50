#pragma once
// The scale of a knob ("ui:knob-labels"): a picture (the backdrop) with one small caption per
// title of its value list ".scale", standing on a circle around the middle of its area over
// 0.7 of a turn, from the lower left over the top to the lower right. Whenever the list's
// values change, every caption is made anew from the run-time template named by
// "knob-labels-label-tag"; each layout only moves them. The owning knob fades it in and out
// through its view state "show".
#include "Core/CInitArray.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/Controls/CPicture.h"

namespace qen {

class CCaption;
class CValueList;

/// See the file comment. Interface thread only; drawing is the picture's.
class CKnobLabels : public CPicture {
 public:
  /// Creator of "ui:knob-labels".
  static CObject* create();
  /// CView's handlers, then the event "scale-values-change".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onScaleValuesChange(CObject* object) {
    if (auto err = static_cast<CKnobLabels*>(object)->onScaleValuesChange())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CKnobLabels() = default;
  ~CKnobLabels() override = default;

  /// After the view's: reads the label geometry ("label-radius", "label-width",
  /// "label-height", times the interface scale), binds the value list ".scale" (required) with
  /// its "values-changed", and builds the first captions.
  CErrorCode initChilds() override;
  /// The picture's layout, then every caption placed on the circle.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Withdraws the subscription to the value list while the view is still whole.
  void releaseListeners() override;

  /// "scale-values-change": releases every caption and makes one per title of the list; stops
  /// at the first one that fails (those made so far stay), then asks for a layout.
  virtual CErrorCode onScaleValuesChange();

  /// The captions, one per title; an entry is empty when its caption was not made.
  const CInitArray<cptr<CCaption*>, 32>& getLabels() const noexcept { return labels; }
  double getLabelRadius() const noexcept { return labelRadius; }
  double getLabelWidth() const noexcept { return labelWidth; }
  double getLabelHeight() const noexcept { return labelHeight; }

 private:
  /// Marks the view's area for an update in the next layout pass.
  void requestLayout();

  CInitArray<cptr<CCaption*>, 32> labels;
  double labelRadius = 0;
  double labelWidth = 0;
  double labelHeight = 0;
  CTarget<CValueList*> scaleList;
};

}  // namespace qen
