#pragma once
// A view's layout record. The areas of one window form a tree that mirrors its views and share
// the window's expression system, in which every area registers its layout variables (sizes,
// borders, positions, slots, scroll state). Setters turn placement settings into permanent
// values or programs over those variables; structural changes queue a rearrange, in which a
// parent rebuilds the programs that place its children; the update turns the variables into
// the area's total and clip rectangles and tells the view. Interface thread only.
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CRectangle.h"
#include "Core/cptr.h"
#include "UI/CExpressionSystem.h"

namespace qen {

class CViewAreaUpdateHandler;

class CViewArea : public CCheckedObject {
 public:
  using CExpression = CExpressionSystem::CExpression;

  /// How the parent places an area (the keywords of the "placement" attribute).
  enum EPlacement : int {
    PlacementNone = 0,           // takes no part in the parent's layout
    PlacementInline = 1,         // "inline": flows with its siblings in rows or columns
    PlacementFull = 2,           // "full": lies, aligned, in the space left, without taking it
    PlacementTop = 3,            // "top": takes a band off the top of the space left
    PlacementBottom = 4,         // "bottom"
    PlacementLeft = 5,           // "left"
    PlacementRight = 6,          // "right"
    PlacementOverlay = 7,        // "overlay": over the parent's whole area, by its outer borders
    PlacementWindowOverlay = 8,  // "window-overlay": over the root area, clipped by the root only
    PlacementMatch = 9,          // "match": copies the position and size of the match area
    PlacementScrollerH = 10,     // "scroller-h": horizontal scroll bar of a scrollable parent
    PlacementScrollerV = 11,     // "scroller-v": vertical scroll bar
    PlacementScrollerP = 12      // "scroller-p": the corner piece
  };

  /// The area's layout variables, by position in its variable table. The last six exist only
  /// in a scrollable area.
  enum EVariable : int {
    posX, posY, sizeX, sizeY,
    innerBorderBottom, innerBorderLeft, innerBorderRight, innerBorderTop,
    outerBorderBottom, outerBorderLeft, outerBorderRight, outerBorderTop,
    childCount, compactSizeX, compactSizeY, minSizeX, minSizeY, maxSizeX, maxSizeY,
    slotX, slotY, slotWidth, slotHeight, referenceSizeX, referenceSizeY,
    virtualOffsetX, virtualOffsetY, virtualRatioX, virtualRatioY, scrollerSizeX, scrollerSizeY
  };
  static constexpr int PlainVariableCount = 25;
  static constexpr int ScrollableVariableCount = 31;

  /// The mode of the last size setter of an axis.
  enum ESizeMode : int {
    SizeModeNone = 0,
    SizeModeBalanced = 1,
    SizeModeCompact = 2,
    SizeModeFullCompact = 3,
    SizeModeManual = 4,
    SizeModePercent = 5
  };

  /// Lower bound of the virtual ratios at construction.
  static constexpr double DefaultMinRatio = 0.0001;
  /// Upper bound of the sizes at construction.
  static constexpr double DefaultMaxSize = 999999;
  /// Runs of the delayed operations one call makes at most before it leaves the rest pending.
  static constexpr int MaxDelayedRuns = 256;

  /// One inline row (or column) of an area's children, with the variables of its measures.
  struct CInlineRowVars {
    int first;                         // index in the children of the row's first child
    int last;                          // index of its last child
    unsigned short lengthVariable;     // the row's length along its direction
    unsigned short thicknessVariable;  // its thickness across
    const float* length;
    const float* thickness;
  };

  /// An area for the view handler under parent (null: a root area, which creates and owns the
  /// window's expression system). Children of a scrollable area may be scrollers.
  CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable);
  /// Leaves the pending lists, the parent and the expression system; a root area frees the
  /// system. Children must be destroyed first; any still left are cut loose.
  virtual ~CViewArea();
  CViewArea(const CViewArea&) = delete;
  CViewArea& operator=(const CViewArea&) = delete;

  // ---- queries ----

  /// The current inner borders.
  void getInnerBorder(double& left, double& top, double& right, double& bottom) const noexcept;
  /// The current value of a variable (0 for one the area does not have).
  float getValue(EVariable variable) const noexcept { return *values[variable]; }
  /// The variable's index in the expression system (NoVariable for one the area lacks).
  unsigned short getVariable(EVariable variable) const noexcept { return variables[variable]; }
  /// The visible part of the area and the whole area (for a scrollable area its virtual
  /// content), in window pixels, as the last update left them.
  const CRectangle& getClipArea() const noexcept { return clipArea; }
  const CRectangle& getTotalArea() const noexcept { return totalArea; }
  EPlacement getPlacement() const noexcept { return placement; }
  CViewArea* getParentArea() const noexcept { return parentArea; }
  CViewArea* getRootArea() const noexcept { return rootArea; }
  CExpressionSystem* getExpressionSystem() const noexcept { return expressionSystem; }
  CViewAreaUpdateHandler* getUpdateHandler() const noexcept { return updateHandler; }
  int getChildAreaCount() const noexcept { return childs.getItemCount(); }
  CViewArea* getChildArea(int i) const noexcept { return childs[i]; }
  CViewArea* getMatchArea() const noexcept { return matchArea; }
  int getInlineRowCount() const noexcept { return inlineRows.getItemCount(); }
  const CInlineRowVars& getInlineRow(int i) const noexcept { return inlineRows[i]; }
  int getSizeModeX() const noexcept { return sizeModeX; }
  int getSizeModeY() const noexcept { return sizeModeY; }
  int getAlignmentX() const noexcept { return alignmentX; }
  int getAlignmentY() const noexcept { return alignmentY; }
  int getInlineAlignmentX() const noexcept { return inlineAlignmentX; }
  int getInlineAlignmentY() const noexcept { return inlineAlignmentY; }
  int getUnclipLevel() const noexcept { return unclipLevel; }
  float getSpreadBottom() const noexcept { return spreadBottom; }
  float getSpreadLeft() const noexcept { return spreadLeft; }
  float getSpreadRight() const noexcept { return spreadRight; }
  float getSpreadTop() const noexcept { return spreadTop; }
  double getVirtualMinRatioX() const noexcept { return virtualMinRatioX; }
  double getVirtualMinRatioY() const noexcept { return virtualMinRatioY; }
  bool getIsScrollable() const noexcept { return isScrollable; }
  bool getIsInScroller() const noexcept { return isInScroller; }
  bool getIsCompactSizeXAuto() const noexcept { return isCompactSizeXAuto; }
  bool getIsCompactSizeYAuto() const noexcept { return isCompactSizeYAuto; }
  bool getIsInlineChildsVertical() const noexcept { return isInlineChildsVertical; }
  bool getIsNewInlineRow() const noexcept { return isNewInlineRow; }
  bool getIsForcedUpdate() const noexcept { return isForcedUpdate; }
  bool getIsUpdatePending() const noexcept { return isUpdatePending; }
  bool getIsVisible() const noexcept { return isVisible; }
  bool getIsCumulativelyVisible() const noexcept { return isCumulativelyVisible; }

  // ---- setters: each stores a value or a program and queues what must follow ----

  /// Alignment in the slot the parent gives: -1 left/top, 0 centre, 1 right/bottom. A change
  /// rearranges the parent.
  void setAlignmentX(int alignment);
  void setAlignmentY(int alignment);
  /// Alignment of the inline children as a block and along each row; rearranges this area.
  void setInlineAlignmentX(int alignment);
  void setInlineAlignmentY(int alignment);
  /// Inline children in columns (top to bottom) instead of rows; rearranges this area.
  void setInlineChildsVertical(bool vertical);
  /// This inline area starts a new row of its parent; rearranges the parent.
  void setNewInlineRow(bool newRow);
  /// How the parent places this area; ignored on the root area. A scroller placement under a
  /// parent that cannot scroll is logged and becomes inline.
  void setPlacement(EPlacement newPlacement);
  /// The area whose position and size a "match" area copies (same tree; null for none).
  void setMatchArea(CViewArea* area);
  /// The area's own visibility; ignored on the root area.
  void setVisibility(bool visible);
  /// Space kept free inside the edges for the children (not clamped).
  void setInnerBorderBottom(double value);
  void setInnerBorderLeft(double value);
  void setInnerBorderRight(double value);
  void setInnerBorderTop(double value);
  /// Space kept free around the area in its parent (not clamped).
  void setOuterBorderBottom(double value);
  void setOuterBorderLeft(double value);
  void setOuterBorderRight(double value);
  void setOuterBorderTop(double value);
  /// Margins by which the rectangles are enlarged; updates this area.
  void setSpreadBottom(double value);
  void setSpreadLeft(double value);
  void setSpreadRight(double value);
  void setSpreadTop(double value);
  /// How far up the tree clipping is suspended; the next update reaches the view even when
  /// the rectangles stay the same.
  void setUnclipLevel(int level);
  /// Queues the area once for its next update, which then reaches the view even when the
  /// rectangles stay the same (a view whose content size changed computes it again there).
  void requestUpdate();
  /// The content's size, given explicitly (no longer computed from the children); at least 0.
  void setCompactSizeX(double value);
  void setCompactSizeY(double value);
  /// Width and height programs (see the size modes).
  void setSizeXManual(double value);
  void setSizeYManual(double value);
  void setSizeXPercent(double fraction);
  void setSizeYPercent(double fraction);
  void setSizeXBalanced();
  void setSizeYBalanced();
  void setSizeXCompact();
  void setSizeYCompact();
  void setSizeXFullCompact();
  void setSizeYFullCompact();
  /// Lower bounds of the sizes.
  void setMinSizeXManual(double value);
  void setMinSizeYManual(double value);
  void setMinSizeXPercent(double fraction);
  void setMinSizeYPercent(double fraction);
  void setMinSizeXBalanced();
  void setMinSizeYBalanced();
  void setMinSizeXCompact();
  void setMinSizeYCompact();
  /// Upper bounds of the sizes.
  void setMaxSizeXManual(double value);
  void setMaxSizeYManual(double value);
  void setMaxSizeXPercent(double fraction);
  void setMaxSizeYPercent(double fraction);
  /// Scroll position as a fraction of the virtual size (scrollable areas only; not clamped).
  void setVirtualOffsetX(double value);
  void setVirtualOffsetY(double value);
  /// Lower bound of the virtual ratio, kept within 0.0001 .. 1.
  void setVirtualMinRatioX(double value);
  void setVirtualMinRatioY(double value);
  /// Viewport size over virtual size (scrollable areas only), at least the minimum ratio.
  void setVirtualRatioX(double value);
  void setVirtualRatioY(double value);
  /// Room the scroll bars take at the right and bottom edges (scrollable areas only).
  void setScrollerSizeX(double value);
  void setScrollerSizeY(double value);

  /// Recomputes the cumulative visibility from the parent's and the own one; a change passes
  /// down to the children and rearranges the parent.
  void updateCumulativeVisibility();

  // ---- layout passes ----

  /// Works off the window's pending rearranges, updates and compact-size requests; any area
  /// of the tree does the same work. Returns the first error of a view's handler; the work not
  /// yet done then stays pending. A layout that never settles stops after MaxDelayedRuns runs
  /// with a log line and leaves the rest for the next call.
  CErrorCode updateDelayedOperations();
  /// The passes themselves, without the location line of updateDelayedOperations.
  CErrorCode doUpdateDelayedOperations();
  /// Rebuilds the programs that place this area's children.
  void rearrangeChilds();

  // ---- updates and clipping ----

  /// Turns area's variables into its rectangles, clips them and hands them to its handler
  /// when they changed (or an update is forced); queues the area for a redraw then.
  CErrorCode updateSingleArea(CViewArea* area);
  /// Clips rectangle by this area's ancestors from level on (ancestors still waiting for
  /// their update are updated first, which sets retry).
  CErrorCode clipAreaByParent(CRectangle& rectangle, int level, bool& retry);
  /// Clips rectangle by this area's scrollable ancestors only.
  CErrorCode clipAreaByScrollableOrRoot(CRectangle& rectangle, bool& retry);

 private:
  // The variables of one direction, so the X and Y forms of the setters and the rearrange
  // are one piece of code.
  struct CAxis {
    bool vertical;
    EVariable pos, size, outerNear, outerFar, innerNear, innerFar, compact, minSize, maxSize, slot, slotSize,
        reference, virtualOffset, virtualRatio, scroller;
  };
  static const CAxis AxisX;
  static const CAxis AxisY;

  // Program building over the variables of this and other areas of the tree.
  int constant(double value) const;
  CExpression& push(CExpression& program, EVariable variable) const;
  static CExpression& push(CExpression& program, const CViewArea* area, EVariable variable);
  void assign(EVariable variable, const CExpression& program);
  void assignValue(EVariable variable, double value);
  void keepValue(EVariable variable);
  void rearrangeParent();

  // Size setters of one axis.
  void setSizeBalanced(const CAxis& axis);
  void setSizeCompact(const CAxis& axis);
  void setSizeFullCompact(const CAxis& axis);
  void setSizeManual(const CAxis& axis, double value);
  void setSizePercent(const CAxis& axis, double fraction);
  void setMinSizePercent(const CAxis& axis, double fraction);
  void setMinSizeBalanced(const CAxis& axis);
  void setMinSizeCompact(const CAxis& axis);
  void setMaxSizePercent(const CAxis& axis, double fraction);
  void pushBalancedShare(CExpression& program, const CAxis& axis) const;
  void pushCompactContent(CExpression& program, const CAxis& axis) const;
  void pushPercentOfReference(CExpression& program, const CAxis& axis, double fraction) const;
  void setVirtualRatio(const CAxis& axis, double minRatio, double value);

  // The steps of the rearrange.
  bool takesPart(const CViewArea* child) const noexcept { return child->isCumulativelyVisible; }
  int sizeModeOf(const CAxis& axis) const noexcept { return axis.vertical ? sizeModeY : sizeModeX; }
  int alignmentOf(const CAxis& axis) const noexcept { return axis.vertical ? alignmentY : alignmentX; }
  void fillInlineRowVars();
  void fillInlineSingleRowVars(int first, int last);
  void clearInlineRowVars();
  void assignCompactSize(bool vertical);
  void assignCompactSizeX() { assignCompactSize(false); }
  void assignCompactSizeY() { assignCompactSize(true); }
  void assignChildCount();
  void calculateTotalAvailableArea(bool inner);
  void rearrangeClear();
  void rearrangeNonInlines();
  void rearrangeInlineRowOffset();
  void rearrangeInlines();
  void rearrangeOverlays();
  bool calculateInlineRowMaxLength(CExpression& program) const;
  bool calculateInlineRowsSize(CExpression& program) const;
  void pushBand(CExpression& program, const CAxis& axis) const;
  void pushSizeTerm(CExpression& program, const CAxis& axis) const;
  static void pushAligned(CExpression& program, const CExpression& space, int alignment);

  // The update, telling whether the area's own handler failed (not an ancestor's).
  static CErrorCode updateArea(CViewArea* area, bool& handlerFailed);
  static CErrorCode runDelayedOperations(CExpressionSystem* system);
  // The start of both clippings: a window overlay is clipped by the root alone; a parent still
  // waiting for its update is updated first. parent is null when nothing above is looked at.
  CErrorCode startClipping(CRectangle& rectangle, bool& retry, CViewArea*& parent);
  void clipByParent(const CViewArea* parent, CRectangle& rectangle) const;
  void forgetMatches() noexcept;
  void cutLooseChilds() noexcept;
  void orphan() noexcept;

  CInitArray<cptr<CViewArea*>, 32> childs;
  CExpression availableX, availableY, availableWidth, availableHeight;
  CExpressionSystem* expressionSystem = nullptr;
  CRectangle clipArea;
  CArray<CInlineRowVars, 32> inlineRows;
  CViewArea* matchArea = nullptr;
  double virtualMinRatioX = DefaultMinRatio;
  double virtualMinRatioY = DefaultMinRatio;
  CViewAreaUpdateHandler* updateHandler = nullptr;
  CViewArea* parentArea = nullptr;
  EPlacement placement = PlacementNone;
  CViewArea* rootArea = nullptr;
  int sizeModeX = SizeModeNone;
  int sizeModeY = SizeModeNone;
  float spreadBottom = 0, spreadLeft = 0, spreadRight = 0, spreadTop = 0;
  CRectangle totalArea;
  int unclipLevel = 0;
  unsigned short variables[ScrollableVariableCount];
  const float* values[ScrollableVariableCount];
  signed char alignmentX = 0, alignmentY = 0;
  signed char inlineAlignmentX = 0, inlineAlignmentY = 0;
  bool isScrollable = false;
  bool isCompactSizeXAuto = true;
  bool isCompactSizeYAuto = true;
  bool isInlineChildsVertical = false;
  bool isNewInlineRow = false;
  bool isInScroller = false;
  bool isForcedUpdate = false;
  bool isUpdatePending = false;
  bool isVisible = true;
  bool isCumulativelyVisible = true;
  // The areas whose match area this is, so none keeps pointing here once it is gone.
  CInitArray<cptr<CViewArea*>, 32> matchedBy;
};

}  // namespace qen
