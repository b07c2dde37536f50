#pragma once
// The first layer of every view: it ties the view to the layout engine and to the window's
// painting. Its building step creates the view's area under the parent view's area (and, for a
// root view, the window's sector map) and fixes the parent and root views, the z-index and the
// dynamic and decorative flags; its 31 placement attributes become calls of the area's setters;
// it keeps the own and cumulative opacities and the disabled flag, and collects redraw requests
// on the window's redraw list. Interface thread only.
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CRectangle.h"
#include "Core/CStructArray.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace qen {

class CSectorMap;

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
 public:
  // Both bases come from the block pool; a view is allocated and freed as a CObject.
  using CObject::operator new;
  using CObject::operator delete;
  // The view's own name; the update handler's copy of the full name is CViewAreaUpdateHandler::getName.
  using CObject::getName;

  /// No area, no sector map, no parent or root view; opacities 1, every flag false.
  CViewBasePlacement();
  /// Destroys the area first, then the pending redraw rectangles and a root view's sector map.
  ~CViewBasePlacement() override;

  /// CObject's handlers, then the 31 placement attributes (no event).
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered setters: each calls the virtual method of its name and adds a location
  /// line to its error.
  static CErrorCode _attrAlignmentH(CObject* object, CAttribute& attribute);
  static CErrorCode _attrAlignmentV(CObject* object, CAttribute& attribute);
  static CErrorCode _attrCompactWidth(CObject* object, CAttribute& attribute);
  static CErrorCode _attrCompactHeight(CObject* object, CAttribute& attribute);
  static CErrorCode _attrDrawOpacity(CObject* object, CAttribute& attribute);
  static CErrorCode _attrInlineAlignmentH(CObject* object, CAttribute& attribute);
  static CErrorCode _attrInlineAlignmentV(CObject* object, CAttribute& attribute);
  static CErrorCode _attrInnerBorder(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsDisabled(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsHidden(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsInlineVertical(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsNewInlineRow(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsVisible(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMaxWidth(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMaxHeight(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinRatioX(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinRatioY(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinWidth(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinHeight(CObject* object, CAttribute& attribute);
  static CErrorCode _attrOffsetX(CObject* object, CAttribute& attribute);
  static CErrorCode _attrOffsetY(CObject* object, CAttribute& attribute);
  static CErrorCode _attrOpacity(CObject* object, CAttribute& attribute);
  static CErrorCode _attrOuterBorder(CObject* object, CAttribute& attribute);
  static CErrorCode _attrPlacement(CObject* object, CAttribute& attribute);
  static CErrorCode _attrRatioX(CObject* object, CAttribute& attribute);
  static CErrorCode _attrRatioY(CObject* object, CAttribute& attribute);
  static CErrorCode _attrScrollerWidth(CObject* object, CAttribute& attribute);
  static CErrorCode _attrScrollerHeight(CObject* object, CAttribute& attribute);
  static CErrorCode _attrSpread(CObject* object, CAttribute& attribute);
  static CErrorCode _attrWidth(CObject* object, CAttribute& attribute);
  static CErrorCode _attrHeight(CObject* object, CAttribute& attribute);

  /// Creates the view's area: a root view ("is-root-view") gets a root area, which owns the
  /// window's expression system, and an empty sector map; any other view an area under its
  /// parent view's area. Fails when the parent is not a view or has no root view.
  CErrorCode init() override;

  // ---- virtual operations of the layer, in slot order ----

  /// Sets the own disabled flag; a change runs "mouse-exit" on the view, redraws the view and
  /// its subtree and updates the cumulative disabled state.
  virtual CErrorCode setIsDisabled(bool disabled);
  /// The placement attributes: each parses its value and calls the area's setters; an invalid
  /// keyword is an error and leaves the area as it was.
  virtual CErrorCode attrAlignmentH(CAttribute& attribute);
  virtual CErrorCode attrAlignmentV(CAttribute& attribute);
  virtual CErrorCode attrCompactWidth(CAttribute& attribute);
  virtual CErrorCode attrCompactHeight(CAttribute& attribute);
  virtual CErrorCode attrDrawOpacity(CAttribute& attribute);
  virtual CErrorCode attrInlineAlignmentH(CAttribute& attribute);
  virtual CErrorCode attrInlineAlignmentV(CAttribute& attribute);
  virtual CErrorCode attrInnerBorder(CAttribute& attribute);
  virtual CErrorCode attrIsDisabled(CAttribute& attribute);
  virtual CErrorCode attrIsHidden(CAttribute& attribute);
  virtual CErrorCode attrIsInlineVertical(CAttribute& attribute);
  virtual CErrorCode attrIsNewInlineRow(CAttribute& attribute);
  virtual CErrorCode attrIsVisible(CAttribute& attribute);
  virtual CErrorCode attrMaxWidth(CAttribute& attribute);
  virtual CErrorCode attrMaxHeight(CAttribute& attribute);
  virtual CErrorCode attrMinRatioX(CAttribute& attribute);
  virtual CErrorCode attrMinRatioY(CAttribute& attribute);
  virtual CErrorCode attrMinWidth(CAttribute& attribute);
  virtual CErrorCode attrMinHeight(CAttribute& attribute);
  virtual CErrorCode attrOffsetX(CAttribute& attribute);
  virtual CErrorCode attrOffsetY(CAttribute& attribute);
  virtual CErrorCode attrOpacity(CAttribute& attribute);
  virtual CErrorCode attrOuterBorder(CAttribute& attribute);
  virtual CErrorCode attrPlacement(CAttribute& attribute);
  virtual CErrorCode attrRatioX(CAttribute& attribute);
  virtual CErrorCode attrRatioY(CAttribute& attribute);
  virtual CErrorCode attrScrollerWidth(CAttribute& attribute);
  virtual CErrorCode attrScrollerHeight(CAttribute& attribute);
  virtual CErrorCode attrSpread(CAttribute& attribute);
  virtual CErrorCode attrWidth(CAttribute& attribute);
  virtual CErrorCode attrHeight(CAttribute& attribute);
  /// Told after the view's visibility changed (unless "is-weak-hide"); the concrete view
  /// brings the layout up to date and finds the view under the pointer again.
  virtual CErrorCode handleVisibilityUpdate() = 0;
  /// Passes a change of the effective disabled state down to the child views, in child order;
  /// stops at the first error. Classes that react to it override this.
  virtual CErrorCode updateCumulativeDisabledState();

  // ---- other operations ----

  /// True when the view or any ancestor view is disabled.
  bool getIsDisabled() const noexcept;
  /// Set the own opacity or draw opacity; a change beyond DBL_EPSILON recomputes the cumulative
  /// values of the subtree and redraws the view.
  void setOpacity(double value);
  void setDrawOpacity(double value);
  /// Recompute the product of the own value and all ancestors' values; a changed product passes
  /// down to the child views.
  void updateCumulativeOpacity();
  void updateCumulativeDrawOpacity();
  /// Queues the whole view for redrawing on the window's redraw list.
  void redrawAll();
  /// Queues a rectangle of the view (view coordinates) for redrawing; rectangles narrower or
  /// lower than 1e-5, and any request while the whole view and a rectangle are queued, are
  /// dropped.
  void redrawArea(const CRectangle& rectangle);
  /// Queues every view of the subtree below this one, whole.
  void redrawAllChilds();
  /// Hands the view's queued redraw to the sector map (the area's clip rectangle when the whole
  /// view is queued or no rectangle is, else each rectangle) and forgets it. The frame loop
  /// calls it for every area it takes from the redraw list.
  void takeRedrawRequest(CSectorMap& map);

  /// Reads the border syntax ("3 B4 LR0 *LT1 *RB-1": pieces of optional "*" for adding and side
  /// letters L, T, R, B before a number; no letter means all sides) into the four values,
  /// scaled by the interface scale and rounded to integers when asked. A piece with another
  /// character is logged and ends the reading; the values keep what the pieces before gave.
  void convertStringToBorders(const CString& text, double& left, double& top, double& right, double& bottom,
                              bool round, bool scale) const;
  /// The fraction of a text ending in "%" ("50%" gives 0.5; 0 when the rest is no number).
  static double convertStringToPercents(const CString& text);
  /// True when the text ends in "%".
  static bool isPercentText(const CString& text);
  /// The length times the interface scale.
  static double applyScale(double length);

  /// The view's own "hint"; empty without one (no inheritance).
  const CString& getHint() const;
  /// The view's "redirect-get-view-at": the view hit tests report instead of this one.
  const CString& getRedirectViewName() const;
  /// Works off the window's pending layout operations.
  CErrorCode updateDelayedOperations();

  /// The view's layout record (owned by the view; null before init) and its placement code.
  CViewArea* getViewArea() const noexcept { return viewArea.get(); }
  CViewArea::EPlacement getPlacement() const noexcept;
  /// The visible part of the view in window pixels (the area's clip rectangle).
  CRectangle getClipArea() const;
  /// Position and size of the area's total rectangle, in window pixels.
  double getDrawOriginX() const;
  double getDrawOriginY() const;
  double getDrawSizeX() const;
  double getDrawSizeY() const;

  /// The view as its area's update handler sees it; null for an area of no view.
  static CViewBasePlacement* fromArea(const CViewArea* area);

  /// The parent view (null at the root) and the root view of the window (the view itself at
  /// the root); neither is owned.
  CViewBasePlacement* getParentView() const noexcept { return parentView; }
  CViewBasePlacement* getRootView() const noexcept { return rootView; }
  /// The window's sector map, held by the root view; null before the root view's init.
  CSectorMap* getSectorMap() const noexcept;
  /// Drawing and hit-testing order within the window, fixed by init.
  int getZIndex() const noexcept { return zIndex; }
  /// A dynamic view is never kept in a sector snapshot; a decorative one takes no pointer hits.
  bool getIsDynamic() const noexcept { return isDynamic; }
  bool getIsDecorative() const noexcept { return isDecorative; }
  /// The view's area scrolls its children ("is-scrollable", read by init).
  bool getIsScrollable() const noexcept { return isScrollable; }
  /// The view's own "is-disabled", without its ancestors'.
  bool getIsOwnDisabled() const noexcept { return isDisabled; }
  /// The queued redraw: the whole view, or the rectangles (window pixels).
  bool getIsRedrawAll() const noexcept { return isRedrawAll; }
  const CStructArray<CRectangle, 32>& getRedrawRects() const noexcept { return redrawRects; }
  /// The frame of the view's last drawing preparation; every redraw request resets it to 0.
  int getLastPrepareFrame() const noexcept { return lastPrepareFrame; }
  void setLastPrepareFrame(int frame) noexcept { lastPrepareFrame = frame; }
  /// Own and cumulative (times all ancestors') opacity and draw opacity, 0 to 1.
  double getOpacity() const noexcept { return opacity; }
  double getCumulativeOpacity() const noexcept { return cumulativeOpacity; }
  double getDrawOpacity() const noexcept { return drawOpacity; }
  double getCumulativeDrawOpacity() const noexcept { return cumulativeDrawOpacity; }

  /// Runs visit(view) on the child objects that are views, in child order, until it returns
  /// false.
  template <class Visit>
  void forEachChildView(Visit visit) const;

 private:
  CErrorCode initRootView();
  CErrorCode initChildView();
  int computeZIndex() const;
  void createArea(CViewArea* parentArea, bool scrollable);
  // The body of both cumulative updates: product becomes own times the ancestors' own values;
  // a change passes down the subtree.
  void updateCumulative(double CViewBasePlacement::*own, double CViewBasePlacement::*product);
  // The width and height handlers, one body for both axes.
  CErrorCode setSizeFromAttribute(CAttribute& attribute, bool vertical);
  CErrorCode setMinSizeFromAttribute(CAttribute& attribute, bool vertical);
  void setMaxSizeFromAttribute(CAttribute& attribute, bool vertical);
  void setCompactSizeFromAttribute(CAttribute& attribute, bool vertical);

  int lastPrepareFrame = 0;
  CPtrKeeper<CSectorMap*> sectorMap;
  CStructArray<CRectangle, 32> redrawRects;
  double drawOpacity = 1.0;
  double cumulativeDrawOpacity = 1.0;
  bool isDecorative = false;
  bool isDisabled = false;
  bool isDynamic = false;
  bool isRedrawAll = false;
  bool isScrollable = false;
  double opacity = 1.0;
  double cumulativeOpacity = 1.0;
  CViewBasePlacement* parentView = nullptr;
  CViewBasePlacement* rootView = nullptr;
  CPtrKeeper<CViewArea*> viewArea;
  int zIndex = 0;
};

template <class Visit>
void CViewBasePlacement::forEachChildView(Visit visit) const {
  const auto& childs = getChilds();
  for (int i = 0; i < childs.getItemCount(); ++i)
    if (auto* view = dynamic_cast<CViewBasePlacement*>(static_cast<CObject*>(childs[i]))) {
      if (!visit(view)) return;
    }
}

}  // namespace qen
