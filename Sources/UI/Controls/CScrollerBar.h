#pragma once
// The thumb of a scroll bar (tag "ui:scroller-bar"): it shows and changes the offset (start of
// the visible part) and the ratio (visible fraction) of a scrolled view along one axis. It keeps
// the drawn thumb at least 40 pixels long, scrolls by dragging, by the wheel and by auto-repeat
// (arrow buttons and presses beside the thumb), switches between two stored positions, and on a
// resizeable bar changes the ratio with handles at both ends of the thumb. It sits in a picture
// at the scrolled view's edge, whose "scrolled-view" names the view and whose state "shown" the
// bar switches. Interface thread only; draw reads what prepareDraw and updateAreas settled.
#include "Core/CMap.h"
#include "Core/CRectangle.h"
#include "Core/CTarget.h"
#include "UI/CDragInfo.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace qen {

class CScrollerBar : public CView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Parts of the thumb, the index of hover and drag.
  enum EPart { PartNone = -1, PartBody = 0, PartEndHandle = 1, PartStartHandle = 2, PartCount = 3 };
  /// Images of the bar's image-set range, each drawn in a clip region of its own.
  enum EImage { ImageBody = 0, ImageEndCap = 1, ImageStartCap = 2, ImageEndHandle = 3, ImageStartHandle = 4, ImageCount = 5 };
  /// The shortest thumb drawn, in pixels.
  static constexpr double MinThumbLength = 40;

  /// The prepared colours of the images, by image index.
  struct CDrawData {
    CMap<int, CPreparedColors> colors;
  };

  /// A new bar; null when the heap refuses it. The creator of "ui:scroller-bar".
  static CObject* create();
  /// CView's handlers, then the bar's events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered event handlers: each calls the virtual of its name and adds a location line.
  static CErrorCode _onChangeRatioBy(CObject* object, CEventParams& params) {
    if (auto err = static_cast<CScrollerBar*>(object)->onChangeRatioBy(params))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onScroll(CObject* object, CEventParams& params) {
    if (auto err = static_cast<CScrollerBar*>(object)->onScroll(params))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onScrollBy(CObject* object, CEventParams& params) {
    if (auto err = static_cast<CScrollerBar*>(object)->onScrollBy(params))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onScrollStart(CObject* object, CEventParams& params) {
    if (auto err = static_cast<CScrollerBar*>(object)->onScrollStart(params))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onScrollStop(CObject* object) {
    if (auto err = static_cast<CScrollerBar*>(object)->onScrollStop()) return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onScrollTimer(CObject* object) {
    if (auto err = static_cast<CScrollerBar*>(object)->onScrollTimer()) return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onScrolledViewChanged(CObject* object) {
    if (auto err = static_cast<CScrollerBar*>(object)->onScrolledViewChanged())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onSwitchSnapshot(CObject* object) {
    if (auto err = static_cast<CScrollerBar*>(object)->onSwitchSnapshot())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onUpdateScroller(CObject* object) {
    if (auto err = static_cast<CScrollerBar*>(object)->onUpdateScroller())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CScrollerBar();
  ~CScrollerBar() override;

  /// After CView's: registers ".ui-param-offset" and ".ui-param-ratio" (a missing one leaves the
  /// bar enabled), reads "is-resizeable", "is-show-real-range", "is-snapshots-enabled" and
  /// "is-vertical", adds the clip regions, names the colour slots and binds the scrolled view.
  CErrorCode init() override;
  /// After CView's: binds the update timer "scroll-timer" that drives auto-scroll.
  CErrorCode initChilds() override;
  /// Withdraws the subscriptions to the scrolled view and the timer, then CView's.
  void releaseListeners() override;

  // ---- input ----
  CErrorCode onMouseCancel() override;
  CErrorCode onMouseCancelR() override;
  CErrorCode onMouseExit() override;
  CErrorCode onMouseMove(CEventParams& params) override;
  CErrorCode onMousePress(CEventParams& params) override;
  CErrorCode onMousePressR(CEventParams& params) override;
  CErrorCode onMouseRelease(CEventParams& params) override;
  CErrorCode onMouseReleaseR(CEventParams& params) override;
  CErrorCode onMouseWheel(CEventParams& params) override;

  // ---- layout and drawing ----
  /// CView's, then the thumb fitted to a new length, the scrolled view's values taken when the
  /// bar has its first usable length, and the thumb's regions (updateAreas).
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// The images' colours: "Hilite" for the hovered body, "Hover" for a hovered handle.
  bool prepareDraw() override;
  /// The body tiled along the axis between its caps, the handles of a resizeable bar and the
  /// inverted real-range marker.
  void draw(CSector& sector) const override;

  // ---- the bar's events, in slot order ----
  /// "change-ratio-by" ("delta"), resizeable bars only: ratio + delta about the centre.
  virtual CErrorCode onChangeRatioBy(CEventParams& params);
  /// "scroll" ("offset"): scrolls to the offset.
  virtual CErrorCode onScroll(CEventParams& params);
  /// "scroll-by" ("delta"): scrolls by delta.
  virtual CErrorCode onScrollBy(CEventParams& params);
  /// "scroll-start" ("delta"): auto-scroll of 0.1 × delta per timer tick after four ticks.
  virtual CErrorCode onScrollStart(CEventParams& params);
  /// "scroll-stop": ends auto-scroll.
  virtual CErrorCode onScrollStop();
  /// "scroll-timer" (the timer's "tick"): one auto-scroll step once the delay has run out.
  virtual CErrorCode onScrollTimer();
  /// "scrolled-view-changed": takes the bound parameters' values, then asks for a layout.
  virtual CErrorCode onScrolledViewChanged();
  /// "switch-snapshot": switchSnapshot.
  virtual CErrorCode onSwitchSnapshot();
  /// "update-scroller" (from the scrolled view): follows it unless a part is dragged.
  virtual CErrorCode onUpdateScroller();
  /// A replacing change of a bound parameter (element count 0) sets the scrolled view's ratio,
  /// then its offset; single-element changes, such as the echo of the bar's writes, are ignored.
  CErrorCode handleUIParam(const CUIParamChangeData& change) override;

  // ---- operations ----
  /// Sets the offset (0 .. 1 - ratio); with notify also the scrolled view's offset and the
  /// bound offset parameter; with moveThumb the drawn thumb follows. Nothing without a
  /// scrolled view.
  CErrorCode setScrollOffset(double value, bool notify, bool moveThumb);
  /// Sets the ratio (the scrolled view's minimum ratio .. 1) keeping the start (anchor -1),
  /// the end (1) or the centre (0) of the visible range; with notify also the scrolled view
  /// and the bound ratio parameter. Switches the parent's "shown" on a bar that is not
  /// resizeable. Nothing without a scrolled view or on a bar shorter than 0.1 pixel.
  CErrorCode setScrollRatio(double value, int anchor, bool notify, bool unused = false);
  /// Starts dragging the part under (x, y) (the body with pan); a press beside the thumb
  /// starts paging towards it when allowed.
  CErrorCode startDrag(double x, double y, bool isSecondButton, bool isPan, bool isPagingAllowed);
  /// Stores the scrolled view's position in the current snapshot and shows the other one.
  CErrorCode switchSnapshot();
  /// The regions and hit areas of the thumb from its position and size.
  void updateAreas();
  /// Takes the scrolled view's offset and ratio.
  CErrorCode updateScroller();

  // ---- state ----
  double getOffset() const noexcept { return offset; }
  double getRatio() const noexcept { return ratio; }
  double getThumbPosition() const noexcept { return thumbPosition; }
  double getThumbSize() const noexcept { return thumbSize; }
  int getHoveredPart() const noexcept { return hoveredPart; }
  int getDraggedPart() const noexcept { return draggedPart; }
  bool getIsAutoScrollActive() const noexcept { return isAutoScrollActive; }
  bool getIsVertical() const noexcept { return isVertical; }
  bool getIsResizeable() const noexcept { return isResizeable; }
  const CDragInfo& getDragInfo() const noexcept { return drag; }
  /// Hit area of a part, view coordinates.
  const CRectangle& getPartRect(int part) const { return partRects[part]; }
  /// Clip region of an image, and of the real-range marker (0 when not shown).
  int getImageRegion(int image) const { return imageRegions[image]; }
  int getRealRangeRegion() const noexcept { return realRangeRegion; }
  /// Where an image is drawn (window pixels).
  const CPointInt& getImagePoint(int image) const { return imagePoints[image]; }
  /// The bar's length along its axis, in pixels.
  double getLength() const;

 private:
  // The scrolled view's offset and ratio along the axis (0 and 1 when it does not scroll).
  void readScrolledView(CView* view, double& viewOffset, double& viewRatio) const;
  // The scrolled view's minimum ratio along the axis.
  double getMinRatio(CView* view) const;
  // The bound parameter of a slot while it is active, else null.
  CUIParam* boundParam(int slot) const;
  // Writes value as element 0 of the slot's parameter when it is bound.
  void writeParam(int slot, double value) const;
  // The part whose hit area holds (x, y), -1 for none.
  int hitPart(double x, double y) const;
  // Ends the gesture of a press: the drag stops, a hidden cursor shows again on the dragged
  // part, nothing stays dragged and paging stops.
  CErrorCode endPress(bool isPan);
  // Ends the drag of the right button.
  void endPressR(bool isPan);
  // Ends a drag started by moving into the bar from a popup window.
  void endPopupDrag();
  void setHoveredPart(int part);
  // Sizes the thumb to the ratio, or to minSize (with the visible range at its centre) when the
  // ratio is shorter.
  void centerThumb(double minSize);
  // Sets or clears the parent's "shown" after a change of the ratio.
  CErrorCode updateShownState();
  // Redraws the bar and the scrolled view.
  void redrawWithView(CView* view);
  // The length of an image's first layer along the axis.
  int imageLength(int image) const;

  int imageRegions[ImageCount] = {0, 0, 0, 0, 0};
  CPointInt imagePoints[ImageCount];
  int snapshotIndex = 0;
  CDrawData drawData;
  int panCounter = 0;
  int hoveredPart = PartNone;
  CDragInfo drag;
  bool isHiddenCursorDrag = false;
  bool isPopupDrag = false;
  bool isPressed = false;
  bool isResizeable = false;
  bool isAutoScrollActive = false;
  bool isShowRealRange = false;
  bool isSnapshotsEnabled = false;
  bool isVertical = false;
  int draggedPart = PartNone;
  CRectangle partRects[PartCount];
  int realRangeRegion = 0;
  CTarget<CView*> scrolledView;
  double offset = 0;
  double ratio = 1.0;
  CTarget<CObject*> scrollTimer;
  double autoScrollStep = 0;
  int autoScrollDelay = 0;
  double snapshots[2][2] = {{0, 1}, {0, 1}};
  double creationTime = 0;
  int offsetSlot = 0, ratioSlot = 0;
  double thumbPosition = 0;
  double thumbSize = 1.0;
  // The length along the axis of the last layout.
  double laidOutLength = 0;
  // The scrolled view's full name the bar listens to for "update-scroller".
  CString listenedViewName;
};

}  // namespace qen
