#pragma once
// A thin strip beside another view, the ruled view, showing a scale for a value range (tag
// "ui:ruler"): tick lines (hairlines) of four lengths and, optionally, label views made from a
// run-time template. The range comes from a value range object ("min-max"), the spacing from a
// stepping text or an interface parameter, and the arithmetic from its CRulerCalc. The ruler
// follows the ruled view's area, or coordinates an owner writes into its calculator.
#include "Core/CArray.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CRectangle.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/Controls/CRulerCalc.h"

namespace qen {

class CColor;
class CMinMax;
class CValueList;

/// See the file comment. Interface thread only; draw reads the points the layout settled.
class CRuler : public CView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// A new ruler; the creator of "ui:ruler".
  static CObject* create();
  /// CView's handlers, then the ruler's attributes and events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered handlers: each calls the virtual of its name and adds a location line.
  static CErrorCode _attrLabelFormat(CObject* object, CAttribute& attribute);
  static CErrorCode _attrLabelShift(CObject* object, CAttribute& attribute);
  static CErrorCode _attrLabelSize(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinMax(CObject* object, CAttribute& attribute);
  static CErrorCode _attrRulerStepping(CObject* object, CAttribute& attribute);
  static CErrorCode _onTitlesUpdate(CObject* object);
  static CErrorCode _onUpdateHint(CObject* object);
  static CErrorCode _onUpdateRuler(CObject* object);

  CRuler();
  ~CRuler() override;

  /// After CView's: the stepping parameter slot, the range and ruled-view references, the
  /// hairline lengths (exactly four, else an error) and the configuration attributes.
  CErrorCode init() override;
  /// After CView's: the titles list, the routing-labels list of the hint; sends "ruler-ready".
  CErrorCode initChilds() override;
  /// Withdraws the references' subscriptions, then CView's.
  void releaseListeners() override;

  /// The layout: CView's, then the calculator's output turned into window points and placed
  /// label views; sends "hairlines-update". Nothing more without a ruled view.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// The hairline colour; nothing is drawn without "is-show-hairlines".
  bool prepareDraw() override;
  /// One line per drawn point, its level's length long, beside the ruled view.
  void draw(CSector& sector) const override;

  // ---- handlers, in slot order ----
  /// "label-format": a new format is stored and the ruler laid out again.
  virtual CErrorCode attrLabelFormat(CAttribute& attribute);
  /// "label-shift": a new gap between strip and labels is stored and the ruler laid out again.
  virtual CErrorCode attrLabelShift(CAttribute& attribute);
  /// "label-size": the scaled, rounded size is stored and the ruler laid out again.
  virtual CErrorCode attrLabelSize(CAttribute& attribute);
  /// "min-max": the ruler is laid out again.
  virtual CErrorCode attrMinMax(CAttribute& attribute);
  /// "ruler-stepping": parsed into the calculator's step sets; a malformed text empties them
  /// and fails with "Invalid ruler-stepping format.".
  virtual CErrorCode attrRulerStepping(CAttribute& attribute);
  /// "titles-update": the ruler is laid out again.
  virtual CErrorCode onTitlesUpdate();
  /// "update-hint": the hint template with every "%s" replaced by the routing labels joined
  /// with ", " ("N/A" when there are none); nothing without the routing-labels list.
  virtual CErrorCode onUpdateHint();
  /// "update-ruler": the ruler is laid out again.
  virtual CErrorCode onUpdateRuler();
  /// A change of the stepping parameter: its text becomes the step sets, or, when it holds
  /// none, the "ruler-stepping" attribute does; both malformed fail as attrRulerStepping does.
  CErrorCode handleUIParam(const CUIParamChangeData& change) override;

  // ---- operations ----
  /// Parses a stepping text: blank-separated "a/b" (minor = medium = a, major = b) or "a/b/c"
  /// pieces. False, with an empty list, for any other piece or a step that is not a finite
  /// number above zero. An empty text gives an empty list and true.
  static bool parseRulerStepping(const CString& text, CArray<CRulerCalc::CRulerSteppingItem, 32>& items);
  /// The main points' positions along the axis as fractions of the calculator's span, level by level.
  void getLineCoords(CArray<double, 32>& coords);
  /// Marks the ruler's area for a new layout.
  void requestLayout();

  // ---- the owner that positions the ruler itself ----
  /// The calculator, whose start and end coordinates an owner writes.
  CRulerCalc& getCalc() noexcept { return calc; }
  const CRulerCalc& getCalc() const noexcept { return calc; }
  /// From now on layouts keep the coordinates the owner wrote.
  void setCoordsFromOwner(bool value) noexcept { isCoordsFromOwner = value; }
  bool getIsCoordsFromOwner() const noexcept { return isCoordsFromOwner; }
  /// Placement left or right (the axis is vertical).
  bool getIsVertical() const noexcept { return isVertical; }

  // ---- state ----
  /// Per level, the window point of every visible hairline, and those not of the minor pass.
  const CMap<int, CInitArray<CPointInt, 32>>& getDrawnPoints() const noexcept { return drawnPoints; }
  const CMap<int, CInitArray<CPointInt, 32>>& getMainPoints() const noexcept { return mainPoints; }
  /// The line length of each level, pixels.
  const CArray<int, 32>& getHairlineLengths() const noexcept { return hairlineLengths; }
  /// The label views made so far (surplus ones transparent).
  const CInitArray<cptr<CView*>, 32>& getLabelViews() const noexcept { return labelViews; }
  const CColor* getHairlineColor() const noexcept { return hairlineColor; }

 private:
  // Places the label views for the calculator's labels in the rectangle R of the ruled view.
  CErrorCode placeLabels(const CRectangle& r, const CRectangle& clip);
  // Creates the label view of index.
  CErrorCode createLabelView(int index);
  // The hairline position nearest to p, of any level.
  double snapToHairline(double p) const;

  CTarget<CValueList*> routingLabels;
  const CColor* hairlineColor = nullptr;
  CMap<int, CInitArray<CPointInt, 32>> drawnPoints;
  CMap<int, CInitArray<CPointInt, 32>> mainPoints;
  CArray<int, 32> hairlineLengths;
  CString hintTemplate;
  bool isCoordsFromOwner = false;
  bool isExportChannelsToHint = false;
  bool isShowHairlines = false;
  bool isShowLabels = false;
  bool isVertical = true;
  bool isLineCountParamLooked = false;
  double labelFontHeight = 0;
  CInitArray<cptr<CView*>, 32> labelViews;
  double labelShift = 0;
  CString labelTag;
  CStructArray<CString, 32> labelTitles;
  CTarget<CMinMax*> range;
  CTarget<CView*> ruledView;
  CRulerCalc calc;
  double rulerSize = 0;
  int steppingSlot = -1;
  CString viewReadyName;
};

}  // namespace qen
