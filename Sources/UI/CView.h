#pragma once
// The first concrete view (tag "ui:view") and the base of every visible element: it links the
// view to its parent and root views, owns (or shares) its colour record and clip regions,
// chooses its image set, brush set and palette, animates gradients, handles the rectangles its
// area reports, draws itself into the window's sectors through the drawing primitives that
// every control's draw uses, opens and closes popup windows, answers the window closer and
// shows errors in an error window.
//
// Threads: everything runs on the interface thread except drawAll, draw and the primitives,
// which the frame loop's drawing threads run for several sectors at once after the views were
// prepared (getIsPrepareDraw). Drawing reads view state and writes only into its sector.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CRectangle.h"
#include "Core/CStructArray.h"
#include "UI/CViewBase.h"
#include "UI/CViewClipRegion.h"

namespace qen {

class CBrush;
class CBrushSet;
class CColor;
class CHIDInfo;
class CImage;
class CImageLayer;
class CImageSet;
class CLinearBitmap;
class CSector;
class CViewColors;
class CWaveform;
class CPlatformWindow;
class CWindowRenderer;
class CWindowSharedData;

class CView : public CViewBase {
 public:
  /// One colour per layer of an image, as prepareDrawImage fills it for drawImage.
  using CPreparedColors = CArray<const CColor*, 32>;

  /// A new view; null when the heap refuses it. The creator of "ui:view".
  static CObject* create();
  /// The input layer's handlers (placement, states, input), then the view's own attributes
  /// and events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered handlers: each calls the virtual method of its name and adds a location
  /// line to its error.
  static CErrorCode _attrBrushSet(CObject* object, CAttribute& attribute);
  static CErrorCode _attrColor(CObject* object, CAttribute& attribute);
  static CErrorCode _attrImageSet(CObject* object, CAttribute& attribute);
  static CErrorCode _attrImageSetRange(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsGradientAnimated(CObject* object, CAttribute& attribute);
  static CErrorCode _attrPalette(CObject* object, CAttribute& attribute);
  static CErrorCode _onCloseWindow(CObject* object);
  static CErrorCode _onDynamicPaletteUpdated(CObject* object);
  static CErrorCode _onGradientTimer(CObject* object);
  static CErrorCode _onPreCloseWindow(CObject* object, CEventParams& params);
  static CErrorCode _onPopupClosed(CObject* object);
  static CErrorCode _onPopupCreated(CObject* object, CEventParams& params);
  static CErrorCode _onPopupResult(CObject* object, CEventParams& params);
  static CErrorCode _onPopupToggle(CObject* object, CEventParams& params);
  static CErrorCode _onRequestViewAreaUpdates(CObject* object);

  /// No colours, no clip regions, no sets; every flag false.
  CView();
  /// Gives up the colour record if release did not, then frees the clip regions.
  ~CView() override;

  /// After the lower layers': finds the shared window data "ui.window-shared-data" (failing
  /// without it), reads the view's flags, takes its own colour record or the one of the view
  /// named by "shared-color", links the parent and root views, gives the root view its palette,
  /// adds the clip regions 0 and 1 and names its colours ("color-slots").
  CErrorCode init() override;
  /// After CObject's: asks the view for its compact size.
  CErrorCode initAttrs() override;
  /// After the state layer's: a root view works off its layout and tells its window
  /// "content-ready"; then the view sends "view-ready".
  CErrorCode initChilds() override;
  /// Gives up the colour record, leaves the window's sector map, then detaches.
  void performRelease() override;
  /// The frame time of the interface's shared window data, in seconds; 0 before init.
  double getTime() override;
  /// Works off the pending layout after the view's visibility changed, then makes the view the
  /// hover view when it is the one under the resting pointer.
  CErrorCode handleVisibilityUpdate() override;

  // ---- virtual operations of the view, in slot order ----

  /// "brush-set", "image-set": the set of the resource object the attribute names (none when
  /// empty); the view is redrawn.
  virtual CErrorCode attrBrushSet(CAttribute& attribute);
  /// "color": the base colour name of the view's own colours (ignored with shared colours).
  virtual CErrorCode attrColor(CAttribute& attribute);
  virtual CErrorCode attrImageSet(CAttribute& attribute);
  /// "image-set-range": the compact size is computed again and the view redrawn.
  virtual CErrorCode attrImageSetRange(CAttribute& attribute);
  /// "is-gradient-animated": starts or stops the gradient animation of the view and of every
  /// view below it.
  virtual CErrorCode attrIsGradientAnimated(CAttribute& attribute);
  /// "palette": on a root view, loads the palette (updatePalette); ignored on other views.
  virtual CErrorCode attrPalette(CAttribute& attribute);
  /// "close-window": runs "close-window" on the view's window (the renderer named by the root
  /// view's "window"), which asks the window closer; nothing without a window.
  virtual CErrorCode onCloseWindow();
  /// "dynamic-palette-updated": the colours are looked up again and the view redrawn.
  virtual CErrorCode onDynamicPaletteUpdated();
  /// "gradient-timer" (the window's "render" while animated): advances the gradient phase.
  virtual CErrorCode onGradientTimer();
  /// "pre-close-window" ("queue-id", "window-closer"): the window closer asks the root view
  /// whether its window may close; the view consents at once (confirmCloseWindow).
  virtual CErrorCode onPreCloseWindow(CEventParams& params);
  /// "popup-closed": the popup this view opened has gone; nothing here, a hook for controls.
  virtual CErrorCode onPopupClosed();
  /// "popup-created" ("window-tag", "window", "is-local-popup"): a local popup becomes the
  /// view's local popup window; any other is recorded under its tag by the main window's root
  /// view. Never fails.
  virtual CErrorCode onPopupCreated(CEventParams& params);
  /// "popup-toggle" ("popup-tag" and the placement parameters; every other parameter goes to
  /// the popup's template): closes the view's open popup, or the open popup of the tag, or
  /// asks the window opener for a new one placed under the view (after the one it replaces
  /// has gone).
  virtual CErrorCode onPopupToggle(CEventParams& params);
  /// "popup-result": runs the view's "popup-result" commands, hands the result on to the view
  /// named by "popup-result-target" (with "source" = this view) and closes the popup the view
  /// belongs to. A result that comes back to the view that sent it ("source", or while the
  /// view's own handling of one still runs) is logged and dropped.
  virtual CErrorCode onPopupResult(CEventParams& params);
  /// "request-view-area-updates": from now on every change of the view's rectangles sends
  /// "view-area-update" to its listeners.
  virtual CErrorCode onRequestViewAreaUpdates();
  /// The view's new rectangles (window pixels): the clip regions follow, the view moves in the
  /// sector map, a root view updates its window's bounds, listeners hear of a change, and a
  /// scrollable view fits its ratios and redraws its scroll bars. Controls call it first.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Draws the view into the sector with the primitives below; drawing threads, several
  /// sectors at once, so it only reads view state. The view itself draws nothing.
  virtual void draw(CSector& sector) const;
  /// Computes what the next draw needs (interface thread); false draws nothing this frame.
  /// The view itself answers true.
  virtual bool prepareDraw();
  /// True for a text view: the window gives it automatic clicks and keeps the keyboard focus
  /// where it was when it takes a right press. False here; the text view answers true.
  virtual bool isTextView() const noexcept { return false; }

  // ---- palette, scroll bars ----

  /// On a root view with a "palette": the palette of the shared object "pal." + name becomes
  /// the colours' palette and the view is redrawn. Fails when there is no such palette object
  /// or it holds no palette.
  CErrorCode updatePalette();
  /// For a scrollable view: runs "mouse-wheel" with params on its descendant ".scroller-v.bar";
  /// success and nothing else for any other view or without that descendant.
  CErrorCode resendWheelEventToScroller(CEventParams& params);
  /// Sends "update-scroller" to the view's listeners (its scroll bars).
  CErrorCode redrawScrollers();
  /// The gradient phase elapsed seconds after an animation's start: 0 at the start, swinging
  /// between 0 and 1 with a period of pi^2 / 10 seconds.
  static double getGradientPhaseAt(double elapsed);

  // ---- popups, closing, errors ----

  /// The name of the window this view opened as a local popup (empty: none); the window may
  /// have gone since.
  const CString& getLocalPopupWindow() const noexcept { return localPopupWindow; }
  /// Set while a local popup of this view is open, as far as the view knows.
  bool getIsLocalPopupOpen() const noexcept { return isLocalPopupOpen; }
  /// On the main window's root view: popup tag to the name of the last non-local popup window
  /// of that tag.
  const CMap<CString, CString>& getPopupWindows() const noexcept { return popupWindows; }
  /// Forgets the popup window of tag, but only while the entry still names windowName.
  void forgetPopupWindow(const CString& tag, const CString& windowName);
  /// Answers the window closer named by "window-closer" for the queue "queue-id": with
  /// "confirm-close-window" or (isConfirmed clear) "deny-close-window", naming this view; with
  /// isBridged through the closer's event bridge, whose outcome is not reported. Fails when
  /// the closer cannot be found, or with the closer's error.
  CErrorCode confirmCloseWindow(CEventParams& params, bool isConfirmed, bool isBridged);
  /// Shows text in an error window ("win-error-message-tag") opened as this view's popup, in
  /// place of any open error window; an empty title keeps the template's. Never fails: a
  /// failure to open the window goes to the log.
  void showError(const CString& text, const CString& title, bool isCopyAllowed);
  /// Shows the error's first line (every line while a log file is set) and frees the error;
  /// false, showing nothing, when there is no error.
  bool showError(CErrorCode error, const CString& title, bool isCopyAllowed);
  /// Tells the user something in the interface's message window ("ui:win-message") opened as
  /// this view's popup; what cannot be shown so (no window yet, or the window cannot be made)
  /// goes to CSystem::showMessage. Main thread.
  void showMessage(const CString& title, const CString& text);
  /// Writes the tree below object to the log, one opening and one closing tag line per
  /// object, indented four blanks per level.
  CErrorCode debugObjects(const CObject* object, int level);

  // ---- drawing ----

  /// Once per frame: takes the disabled state, enters the colour states the frame draws with
  /// (the shown look and, during a cross-fade, the target look) in the colour record, refreshes
  /// it, and keeps the answer of prepareDraw. Returns that answer. Interface thread.
  bool getIsPrepareDraw(int frame);
  /// Draws the view into the sector's target bitmap over its draw area: through the opacity
  /// layer when translucent, as a cross-fade of two looks during a morph, then the debug
  /// inversion. Needs the frame's getIsPrepareDraw first.
  void drawAll(CSector& sector) const;

  /// The view's colour of index and of slot in the colour state of the pass being drawn.
  const CColor* getDrawColor(const CSector& sector, int index) const;
  const CColor* getDrawSlotColor(const CSector& sector, int slot) const;

  /// The primitives: positions are window pixels, region an index into the clip regions; each
  /// clips to the sector's draw area and the region's part in the sector and draws nothing
  /// without one. A disabled view fills and tints with its disabled colours.
  void drawFilledRect(CSector& sector, int region, const CColor* color, int shade) const;
  void drawInvertedRect(CSector& sector, int region) const;
  void drawImageLayer(CSector& sector, const CImageLayer* layer, const CPointInt& position, int region,
                      const CColor* color, double opacity, bool useTextColor, bool fullOpacity) const;
  /// Every layer of image index (of the range of the look being drawn with useRange), layer i
  /// in colors[i], optionally repeated along either axis from position. A colour count that
  /// differs from the layer count logs "PreparedColors mismatch" and draws nothing.
  void drawImage(CSector& sector, int index, bool useRange, const CPreparedColors& colors, const CPointInt& position,
                 int region, double opacity, bool tileH, bool tileV, bool fullOpacity) const;
  /// A one-pixel horizontal line at a.y (or, when a.x equals b.x, a vertical one), both ends
  /// included, in the standard draw region; the view's draw opacity is not applied.
  void drawSimpleLine(CSector& sector, const CPointInt& a, const CPointInt& b, double opacity, const CColor* color,
                      int shade) const;
  /// A brush-stroked poly-line in the standard draw region; with onePointPerPixel the points
  /// lie one pixel apart in x and only those near the sector are drawn.
  void drawPolyLine(CSector& sector, const CPoint* points, int count, const CBrush* brush, double opacity,
                    const CColor* color, int shade, bool onePointPerPixel) const;
  /// A one-pixel poly-line in the standard draw region; filled, it fills from the curve to a
  /// level line at levelFraction of the view's height, the fill going from topValue at the top
  /// to levelValue at the level (of the opacity with opacityGradient, else of the colour).
  void drawPolyLineFast(CSector& sector, const CPoint* points, int count, double opacity, const CColor* color,
                        int shade, bool perPixel, bool filled, double topValue, double levelValue, bool opacityGradient,
                        double levelFraction) const;
  /// The waveform in rectangle (window pixels), clipped to the standard draw region.
  void drawWaveform(CSector& sector, const CRectangle& rectangle, const CWaveform& waveform, const CBrush* brush,
                    const CColor* color, int shade, const CColor* gridColor, int gridShade, bool columnMode) const;

  // ---- images of the view ----

  /// The image at index of the image set, or with useRange at index of the range of the shown
  /// look (else "image-set-range"); null without set or image.
  CImage* getImageNoContext(int index, bool useRange) const;
  /// One colour per layer of the image: the slot colour of the layer in the current colour
  /// state, or the disabled colour of a disabled view. Empty without image. Interface thread.
  void prepareDrawImage(int index, bool useRange, CPreparedColors& colors);
  /// The first layer's box size; 0 and 0 without image or layer.
  void getFirstLayerSize(int index, bool useRange, int& width, int& height) const;
  /// The first layer's colour (by its slot, in the colour table) and shade; null and 0
  /// without image or layer.
  void getFirstLayerColor(int index, bool useRange, const CColor*& color, int& shade) const;
  /// Where to put the image so that its first layer is aligned (-1, 0, 1 per axis) inside the
  /// region's own rectangle; position stays without image.
  void getAlignedImageCoords(int index, bool useRange, int alignH, int alignV, int region,
                             CPointInt& position) const;

  // ---- pointer, cursor and window ----

  /// The input-device record of the interface's shared window data, looked up afresh; null
  /// when the view's tree has none (any more).
  CHIDInfo* getHIDInfo() const;
  /// The view's window: the renderer named by its root view's "window"; null without one.
  CWindowRenderer* getWindow() const;
  /// The pointer relative to the top-left corner of the view's clip (isClip) or total rectangle;
  /// true when it lies inside (edges included). (-1, -1) and false while the window does not
  /// exist.
  bool getCursorCoords(CPoint& point, bool isClip);
  /// Moves the cursor to a point given relative to the view's total rectangle.
  void moveCursorInView(const CPoint& point);
  /// Moves the cursor to a screen point (through the window's "move-mouse-cursor").
  void moveCursor(const CPoint& point);
  /// Hides (show false) or shows the cursor with balancing; a show too many writes "ERROR:
  /// Number of cursor hide/show calls mismatch" to the log.
  void showCursor(bool show);
  /// The root view of the interface's main window: the root view of the topmost window above
  /// this view's window; null when the view's window cannot be found.
  CView* getMainWindowRootView() const;
  /// The platform window of the view's window (also inside the host's window); null without.
  CPlatformWindow* getWindowOSData();
  /// The view's window's own top-level platform window; null inside the host's window.
  CPlatformWindow* getBaseWindow();

  // ---- clip regions ----

  /// Appends an empty region cut by region 0 (region 0 itself has no parent); its index.
  int addClipRegion();
  /// Sets a control's region to rectangle (relative to the total rectangle's origin) and
  /// updates it; regions up to the standard one are not changed.
  void changeClipRegion(int index, const CRectangle& rectangle);
  /// Empties a control's region; regions up to the standard one are not changed.
  void clearClipRegion(int index);
  int getClipRegionCount() const noexcept { return clipRegions.getItemCount(); }
  /// The region at index; null outside.
  const CViewClipRegion* getClipRegion(int index) const noexcept;
  /// Index of the standard draw region (the visible part of the whole view).
  int getDefaultClipRegion() const noexcept { return defaultClipRegion; }

  // ---- state ----

  /// The interface's shared window data "ui.window-shared-data", found by init (not owned).
  CWindowSharedData* getWindowSharedData() const noexcept { return windowSharedData; }
  /// The colour record in use (own or shared); null before init and after release.
  CViewColors* getViewColors() const noexcept { return viewColors; }
  bool getHasSharedColors() const noexcept { return hasSharedColors; }
  const CImageSet* getImageSet() const noexcept { return imageSet; }
  const CBrushSet* getBrushSet() const noexcept { return brushSet; }
  /// The parent as a view (null at the root) and the root view of the window.
  CView* getParentCView() const noexcept { return parentCView; }
  CView* getRootCView() const noexcept { return rootCView; }
  bool getIsDisabledNow() const noexcept { return isDisabledNow; }
  bool getIsPrepared() const noexcept { return isPrepared; }
  bool getIsAutoRatio() const noexcept { return isAutoRatio; }
  bool getIsDebugArea() const noexcept { return isDebugArea; }
  bool getIsWindowDraggable() const noexcept { return isWindowDraggable; }
  bool getIsGradientAnimated() const noexcept { return isGradientAnimated; }
  bool getIsViewAreaUpdateRequested() const noexcept { return isViewAreaUpdateRequested; }
  double getGradientStartTime() const noexcept { return gradientStartTime; }
  /// The rectangles last handled by handleViewAreaUpdate.
  const CRectangle& getLastClipArea() const noexcept { return lastClipArea; }
  const CRectangle& getLastTotalArea() const noexcept { return lastTotalArea; }

 protected:
  /// Installs a set the view's class owns instead of one named by "image-set" (the owner keeps
  /// it alive while the view uses it) and marks the view for redrawing.
  void setOwnImageSet(const CImageSet* set);

 private:
  CErrorCode initColors();
  CErrorCode initRootPalette();
  // Marks the colour records of object's views and of every view below for a new look-up and
  // redraws them.
  static void markColorsDirtyBelow(CObject* object);
  void initOwnColors();
  void dropColors() noexcept;
  CErrorCode updateRootWindowBounds();
  CErrorCode fitScrollRatios();
  // The colour state index of a pass drawing the look of colorState.
  int passColorState(const CString& colorState) const;
  // Sets the sector's range and colour state for one pass and draws it into target.
  void drawPass(CSector& sector, CLinearBitmap& target, const CString& colorState, const CString& imageSetRange) const;
  // The region's part in the sector (sector pixels); false when there is none.
  bool getRegionArea(const CSector& sector, int region, CRectangleInt& area) const;
  // The image of drawImage: index moved by the range of the pass being drawn.
  const CImage* getPassImage(const CSector& sector, int index, bool useRange) const;
  // The range name a look-up of the shown look uses.
  const CString& getShownImageSetRange() const;
  void logObjectLine(const char* text) const;
  // The body of onPopupResult inside its recursion guard.
  CErrorCode handOnPopupResult(CEventParams& params);

  bool isDebugArea = false;
  int defaultClipRegion = 0;
  const CBrushSet* brushSet = nullptr;
  CStructArray<CViewClipRegion, 32> clipRegions;
  CViewColors* viewColors = nullptr;
  double gradientStartTime = 0;
  const CImageSet* imageSet = nullptr;
  bool isAutoRatio = false;
  bool hasSharedColors = false;
  bool isDisabledNow = false;
  bool isGradientAnimated = false;
  bool isPrepared = false;
  bool isViewAreaUpdateRequested = false;
  bool isWindowDraggable = false;
  bool isLocalPopupOpen = false;
  // Set while the view hands a popup result on: a result that comes round to it again is
  // dropped instead of recursing.
  bool isPopupResultRunning = false;
  CRectangle lastClipArea;
  CRectangle lastTotalArea;
  CString localPopupWindow;
  CView* parentCView = nullptr;
  CMap<CString, CString> popupWindows;
  CView* rootCView = nullptr;
  CWindowSharedData* windowSharedData = nullptr;
};

}  // namespace qen
