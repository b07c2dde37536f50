// The area record's life in the tree, the delayed layout passes, and the update that turns an
// area's variables into its clipped rectangles. The setters and the rearrange live in
// CViewAreaSetters.cpp and CViewAreaRearrange.cpp.
#include "UI/CViewArea.h"

#include <cstdio>

#include "Core/CConsole.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace qen {

// Per-axis table of the horizontal variables; AxisY lists the vertical ones in the same order, so
// code written against CAxis serves both axes, the leading flag being the only non-variable entry.
const CViewArea::CAxis CViewArea::AxisX = {
    false,        posX,     sizeX,    outerBorderLeft, outerBorderRight, innerBorderLeft, innerBorderRight, compactSizeX,
    minSizeX,     maxSizeX, slotX,    slotWidth,       referenceSizeX,   virtualOffsetX,  virtualRatioX,    scrollerSizeX};
const CViewArea::CAxis CViewArea::AxisY = {
    true,         posY,     sizeY,    outerBorderTop,  outerBorderBottom, innerBorderTop, innerBorderBottom, compactSizeY,
    minSizeY,     maxSizeY, slotY,    slotHeight,      referenceSizeY,    virtualOffsetY, virtualRatioY,     scrollerSizeY};

namespace {

// What the variables an area lacks (or could not register) read.
const float AbsentValue = 0;

// Why a run of the delayed operations was followed by another.
enum ERerun : unsigned char { RerunAfterUpdate, RerunAfterRecompact };

// A null list counts as empty, so callers need no separate null check.
bool hasItems(const CPtrKeeper<CExpressionSystem::CObjectList*>& list) {
  return list && list->getItemCount() > 0;
}

}  // namespace

// --- life in the tree -----------------------------------------------------------------------

CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool scrollable)
    : updateHandler(handler), parentArea(parent), isScrollable(scrollable) {
  // A child shares its parent's root, expression system, scroller flag and cumulative visibility,
  // and starts unplaced; the parent is queued for a rearrange because its set of children changed.
  if (parent) {
    placement = PlacementNone;
    rootArea = parent->rootArea;
    expressionSystem = parent->expressionSystem;
    parent->childs.add(cptr<CViewArea*>(this));
    if (expressionSystem) expressionSystem->rearrangeObject(parent);
    isInScroller = parent->isInScroller;
    isCumulativelyVisible = parent->isCumulativelyVisible;
  } else {
    // A root is placed full and creates the expression system that every area below it shares;
    // only the root deletes it, in the destructor.
    placement = PlacementFull;
    rootArea = this;
    expressionSystem = new CExpressionSystem;
  }
  // Every slot starts as NoVariable reading AbsentValue; only the first PlainVariableCount slots
  // (all of them for a scrollable area) are registered, and none when no expression system is at
  // hand.
  const int registered = isScrollable ? ScrollableVariableCount : PlainVariableCount;
  for (int i = 0; i < ScrollableVariableCount; ++i) {
    variables[i] = CExpressionSystem::NoVariable;
    values[i] = &AbsentValue;
    if (i < registered && expressionSystem) variables[i] = expressionSystem->registerVariable(this, values[i]);
  }
  setMaxSizeXManual(DefaultMaxSize);
  setMaxSizeYManual(DefaultMaxSize);
  // A virtual ratio of 1 makes updateArea's virtual size equal to the viewport size, e.g. w = 200
  // gives virtualWidth = 200 / 1 = 200.
  if (isScrollable) {
    setVirtualRatioX(1);
    setVirtualRatioY(1);
  }
}

// Variables are unregistered while the system still exists, so the root deletes it only as the
// last step.
CViewArea::~CViewArea() {
  if (expressionSystem) expressionSystem->forgetObject(this);
  if (parentArea) {
    parentArea->childs.remove(cptr<CViewArea*>(this));
    if (expressionSystem) expressionSystem->rearrangeObject(parentArea);
  }
  forgetMatches();
  cutLooseChilds();
  if (expressionSystem) {
    clearInlineRowVars();
    for (int i = 0; i < ScrollableVariableCount; ++i) expressionSystem->unregisterVariable(variables[i]);
  }
  if (rootArea == this) delete expressionSystem;
}

// Runs in the destructor, before the variables go: each area matching this one drops the link and
// keeps its position and size as fixed values.
void CViewArea::forgetMatches() noexcept {
  // A match child keeps the rectangle it has instead of reading variables that are going.
  for (int i = 0; i < matchedBy.getItemCount(); ++i) {
    CViewArea* matcher = matchedBy[i];
    matcher->matchArea = nullptr;
    if (!matcher->expressionSystem) continue;
    for (EVariable variable : {posX, posY, sizeX, sizeY}) matcher->keepValue(variable);
  }
  matchedBy.clear();
  if (matchArea) matchArea->matchedBy.remove(cptr<CViewArea*>(this));
  matchArea = nullptr;
}

// Only the root orphans what is left, because only there does the expression system disappear;
// children of other areas keep using the shared system.
void CViewArea::cutLooseChilds() noexcept {
  // Children are normally destroyed first; any left must not reach back to this area.
  for (int i = 0; i < childs.getItemCount(); ++i) {
    CViewArea* child = childs[i];
    child->parentArea = nullptr;
    if (rootArea == this) child->orphan();
  }
  childs.clear();
}

// Recursive: the whole subtree forgets the system, and its variable slots read AbsentValue again.
void CViewArea::orphan() noexcept {
  // The expression system goes with the root: this area keeps no variable and no list in it.
  for (int i = 0; i < ScrollableVariableCount; ++i) {
    variables[i] = CExpressionSystem::NoVariable;
    values[i] = &AbsentValue;
  }
  inlineRows.clear();
  expressionSystem = nullptr;
  rootArea = nullptr;
  for (int i = 0; i < childs.getItemCount(); ++i) childs[i]->orphan();
}

void CViewArea::getInnerBorder(double& left, double& top, double& right, double& bottom) const noexcept {
  left = getValue(innerBorderLeft);
  top = getValue(innerBorderTop);
  right = getValue(innerBorderRight);
  bottom = getValue(innerBorderBottom);
}

// --- delayed operations ---------------------------------------------------------------------

CErrorCode CViewArea::updateDelayedOperations() {
  // Adds this area's location line to any error from the shared run.
  if (auto err = doUpdateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewArea::doUpdateDelayedOperations() {
  // Handlers may destroy any area, this one too: the work goes on without it.
  return runDelayedOperations(expressionSystem);
}

// Each run drains three lists in order: rearranges, then area updates, then compact-size updates.
// A run that leaves updates behind, or that did any recompacting, starts another, up to
// MaxDelayedRuns runs.
CErrorCode CViewArea::runDelayedOperations(CExpressionSystem* system) {
  if (!system) return {};
  // Records why each run was followed by another; passOn wraps an error from run r once per
  // earlier run, so an error in the third run gets two extra lines.
  ERerun reruns[MaxDelayedRuns];
  // An error of a repeated run carries the location lines a nested call would have added:
  // one per earlier run, naming the place that repeated it (after updates, after recompacts).
  auto passOn = [&reruns](CErrorCode err, int runs) {
    for (int k = runs - 1; k >= 0; --k) {
      if (reruns[k] == RerunAfterUpdate)
        err = QEN_ERR(std::move(err), getFullName(), "");
      else
        err = QEN_ERR(std::move(err), getFullName(), "");
    }
    return err;
  };

  for (int run = 0; run < MaxDelayedRuns; ++run) {
    if (hasItems(system->getRearrangeList())) {
      CExpressionSystem::CTakenList taken(*system, system->getRearrangeList());
      for (int i = 0; i < taken.getItemCount(); ++i)
        if (auto* area = static_cast<CViewArea*>(taken[i])) area->rearrangeChilds();
    }

    if (hasItems(system->getUpdateList())) {
      CExpressionSystem::CTakenList taken(*system, system->getUpdateList());
      // Every taken area is marked pending before any is updated, so startClipping can tell which
      // parents still need their update; an area already updated as some child's parent is no
      // longer pending and is skipped.
      for (int i = 0; i < taken.getItemCount(); ++i)
        if (auto* area = static_cast<CViewArea*>(taken[i])) area->isUpdatePending = true;
      for (int i = 0; i < taken.getItemCount(); ++i) {
        // A handler destroyed the root and with it the system: stop quietly, since nothing is left
        // to update.
        if (taken.isSystemGone()) return {};
        auto* area = static_cast<CViewArea*>(taken[i]);
        if (!area || !area->isUpdatePending) continue;
        bool handlerFailed = false;
        if (auto err = updateArea(area, handlerFailed)) {
          // The areas not yet worked wait for the next pass; the one whose handler failed
          // waits with a forced update instead, so it cannot hold the others up.
          if (!taken.isSystemGone()) {
            // On failure the area that failed and the areas after it are queued again; if the
            // area's own handler failed, it is left out, since updateArea set isForcedUpdate on
            // it.
            for (int j = i; j < taken.getItemCount(); ++j) {
              auto* rest = static_cast<CViewArea*>(taken[j]);
              if (rest && rest->isUpdatePending && !(j == i && handlerFailed)) system->updateObject(rest);
            }
          }
          return passOn(QEN_ERR(std::move(err), getFullName(), ""), run);
        }
      }
      if (taken.isSystemGone()) return {};
      // Updates queued further updates: start a new run, rearranging first, before any recompact.
      if (hasItems(system->getUpdateList())) {
        reruns[run] = RerunAfterUpdate;
        continue;
      }
    }

    if (hasItems(system->getRecompactList())) {
      CExpressionSystem::CTakenList taken(*system, system->getRecompactList());
      for (int i = 0; i < taken.getItemCount(); ++i) {
        if (taken.isSystemGone()) return {};
        auto* area = static_cast<CViewArea*>(taken[i]);
        if (!area || !area->updateHandler) continue;
        if (auto err = area->updateHandler->updateCompactSize()) {
          if (!taken.isSystemGone()) {
            // The area that failed is not queued again, only the ones after it.
            for (int j = i + 1; j < taken.getItemCount(); ++j)
              if (taken[j]) system->recompactObject(taken[j]);
          }
          return passOn(QEN_ERR(std::move(err), getFullName(), ""), run);
        }
      }
      if (taken.isSystemGone()) return {};
      // A recompact can change sizes and queue new work, so one more run always follows to check.
      reruns[run] = RerunAfterRecompact;
      continue;
    }
    // Reached only when the update pass left nothing queued and there was nothing to recompact.
    return {};
  }
  // Giving up returns success; whatever is still queued stays in the lists for the next call.
  char line[1024];
  std::snprintf(line, sizeof line, "Layout did not settle after %i runs; the rest waits for the next pass",
                MaxDelayedRuns);
  CConsole::writeToLog(line);
  return {};
}

// --- update and clipping ----------------------------------------------------------------------

CErrorCode CViewArea::updateSingleArea(CViewArea* area) {
  bool handlerFailed = false;
  return updateArea(area, handlerFailed);
}

CErrorCode CViewArea::updateArea(CViewArea* area, bool& handlerFailed) {
  CExpressionSystem* const system = area->expressionSystem;
  if (!system) return {};
  // Handlers run below may destroy the area.
  CExpressionSystem::CObjectWatch watch(*system, area);

  // An invisible area gets empty rectangles on every update, without the change check below; its
  // clipArea keeps its old value.
  if (!area->isCumulativelyVisible) {
    area->totalArea = CRectangle();
    if (area->updateHandler) {
      if (auto err = area->updateHandler->handleViewAreaUpdate(CRectangle(), CRectangle())) {
        if (watch.isAlive()) area->isForcedUpdate = true;
        handlerFailed = true;
        return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
    if (watch.isAlive()) area->isUpdatePending = false;
    return {};
  }

  CRectangle clip, total;
  for (;;) {
    // For a scrollable area the size minus the scroll bars is the viewport. The total rectangle is
    // the virtual content: w = 200 and ratio 0.5 give a width of 400, and an offset of 0.25 puts
    // its x at posX - 100.
    double w = area->getValue(sizeX), h = area->getValue(sizeY);
    if (area->isScrollable) {
      w -= area->getValue(scrollerSizeX);
      h -= area->getValue(scrollerSizeY);
    }
    clip = CRectangle(area->getValue(posX), area->getValue(posY), w, h);
    total = clip;
    if (area->isScrollable) {
      const double virtualWidth = w / area->getValue(virtualRatioX);
      const double virtualHeight = h / area->getValue(virtualRatioY);
      total = CRectangle(area->getValue(posX) - area->getValue(virtualOffsetX) * virtualWidth,
                         area->getValue(posY) - area->getValue(virtualOffsetY) * virtualHeight, virtualWidth,
                         virtualHeight);
    }
    // The spread widens both rectangles outward on each side; empty ones stay empty.
    for (CRectangle* r : {&clip, &total}) {
      if (r->isEmpty()) continue;
      r->x -= area->spreadLeft;
      r->y -= area->spreadTop;
      r->width += area->spreadLeft + area->spreadRight;
      r->height += area->spreadTop + area->spreadBottom;
    }

    bool retry = false;
    // -2 clips by the root's clip only, -1 only by scrollable ancestors, and n >= 0 skips the
    // first n ancestors and clips by the ones above them.
    if (area->unclipLevel == -2) {
      clip.clipBy(area->rootArea->clipArea);
    } else if (area->unclipLevel == -1) {
      if (auto err = area->clipAreaByScrollableOrRoot(clip, retry)) return QEN_ERR(std::move(err), getFullName(), "");
    } else {
      if (auto err = area->clipAreaByParent(clip, area->unclipLevel, retry))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (!watch.isAlive()) return {};
    // startClipping updated a pending parent first, so the rectangles are computed again from the
    // values as they are after that update.
    if (!retry) break;
  }

  // Nothing changed and nothing forced: no handler call and no redraw.
  if (!(clip != area->clipArea) && !(total != area->totalArea) && !area->isForcedUpdate) {
    area->isUpdatePending = false;
    return {};
  }
  area->clipArea = clip;
  area->totalArea = total;
  area->isForcedUpdate = false;
  if (area->updateHandler) {
    if (auto err = area->updateHandler->handleViewAreaUpdate(total, clip)) {
      // The stored rectangles never reached the view: its next update must.
      if (watch.isAlive()) area->isForcedUpdate = true;
      handlerFailed = true;
      return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (!watch.isAlive()) return {};
  // Redraw is queued only after the handler has accepted the new rectangles.
  system->redrawObject(area);
  area->isUpdatePending = false;
  return {};
}

CErrorCode CViewArea::startClipping(CRectangle& rectangle, bool& retry, CViewArea*& parent) {
  parent = nullptr;
  if (!expressionSystem) return {};
  // A window overlay clips by the root's clip alone, and a null parent ends the caller's walk up
  // the tree.
  if (placement == PlacementWindowOverlay) {
    rectangle.clipBy(rootArea->clipArea);
    return {};
  }
  parent = parentArea;
  if (!parent || !parent->isUpdatePending) return {};
  CExpressionSystem::CObjectWatch self(*expressionSystem, this);
  bool handlerFailed = false;
  // The parent's clipArea must be current before it can clip this area.
  if (auto err = updateArea(parent, handlerFailed)) {
    parent = nullptr;
    return err;
  }
  retry = true;
  // The parent's handler may have destroyed this area or its parent.
  parent = self.isAlive() ? parentArea : nullptr;
  return {};
}

void CViewArea::clipByParent(const CViewArea* parent, CRectangle& rectangle) const {
  CRectangle parentClip = parent->clipArea;
  // Scroll bars of a scrollable parent lie outside its viewport, so they are clipped by the
  // viewport widened by the scroll bar sizes and not by the inner border.
  if (isInScroller && parent->isScrollable) {
    // The scroll bars lie outside the viewport.
    parentClip.width += parent->getValue(scrollerSizeX);
    parentClip.height += parent->getValue(scrollerSizeY);
  } else {
    // Otherwise the parent's total minus its inner border: total (0, 0, 100, 50) with left and
    // right borders of 10 leaves x = 10, width = 80. An overlay ignores the border.
    CRectangle inner = parent->totalArea;
    if (placement != PlacementOverlay) {
      inner.x += parent->getValue(innerBorderLeft);
      inner.y += parent->getValue(innerBorderTop);
      inner.width -= parent->getValue(innerBorderLeft) + parent->getValue(innerBorderRight);
      inner.height -= parent->getValue(innerBorderTop) + parent->getValue(innerBorderBottom);
    }
    rectangle.clipBy(inner);
  }
  rectangle.clipBy(parentClip);
}

CErrorCode CViewArea::clipAreaByParent(CRectangle& rectangle, int level, bool& retry) {
  CViewArea* parent;
  if (auto err = startClipping(rectangle, retry, parent)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!parent) return {};
  if (parent->isCumulativelyVisible) {
    // Skipped levels pass the rectangle up unchanged; an invisible ancestor ends the walk, and
    // empties the rectangle only when it is past the skipped levels.
    if (level < 1) clipByParent(parent, rectangle);
    if (auto err = parent->clipAreaByParent(rectangle, level - 1, retry))
      return QEN_ERR(std::move(err), getFullName(), "");
  } else if (level < 1) {
    rectangle = CRectangle();
  }
  return {};
}

CErrorCode CViewArea::clipAreaByScrollableOrRoot(CRectangle& rectangle, bool& retry) {
  CViewArea* parent;
  if (auto err = startClipping(rectangle, retry, parent)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!parent || !parent->isCumulativelyVisible) return {};
  // Non-scrollable ancestors are walked through without clipping.
  if (parent->isScrollable) clipByParent(parent, rectangle);
  if (auto err = parent->clipAreaByScrollableOrRoot(rectangle, retry)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
