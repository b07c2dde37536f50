// The setters through which placement settings configure a view area, with the programs the
// size setters build, and the cumulative visibility.
#include <algorithm>
#include <cstdio>

#include "Core/CConsole.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaUpdateHandler.h"

namespace qen {

namespace {


// -1, 0 or 1 by the sign: alignments are stored in a byte.
signed char alignmentSign(int value) { return static_cast<signed char>(value < 0 ? -1 : value > 0 ? 1 : 0); }

// Clamps a fraction to the range 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0; a NaN input comes
// out as 0 because both comparisons fail.
double fractionOf(double value) { return std::min(1.0, std::max(0.0, value)); }

}  // namespace

// --- program helpers ---------------------------------------------------------------------------

int CViewArea::constant(double value) const {
  // Registers the value as a constant of the expression system and returns its id; with no
  // expression system the id is 0.
  return expressionSystem ? expressionSystem->registerConstant(value) : 0;
}

// Appends this area's own variable to the program and returns the program, so calls can chain into
// apply.
CViewArea::CExpression& CViewArea::push(CExpression& program, EVariable variable) const {
  return program.pushVariable(variables[variable]);
}

// Static form that reads another area's variable, used for the parent's values; the area is
// dereferenced, so it must not be null.
CViewArea::CExpression& CViewArea::push(CExpression& program, const CViewArea* area, EVariable variable) {
  return program.pushVariable(area->variables[variable]);
}

// Replaces the variable's program; like assignValue it does nothing while the area has no
// expression system.
void CViewArea::assign(EVariable variable, const CExpression& program) {
  if (expressionSystem) expressionSystem->assignExpression(variables[variable], program);
}

// Fixes the variable to a permanent value instead of a program.
void CViewArea::assignValue(EVariable variable, double value) {
  if (expressionSystem) expressionSystem->assignPermanentValue(variables[variable], value);
}

// Freezes the variable at its current value, dropping whatever program computed it.
void CViewArea::keepValue(EVariable variable) { assignValue(variable, getValue(variable)); }

// Settings that change how this area sits among its siblings rearrange the parent; a root area has
// nothing to rearrange.
void CViewArea::rearrangeParent() {
  if (parentArea && expressionSystem) expressionSystem->rearrangeObject(parentArea);
}

// --- structure --------------------------------------------------------------------------------

void CViewArea::setAlignmentX(int alignment) {
  // Compares the reduced sign, so setting 5 after 1 is no change and triggers no rearrangement.
  if (alignmentSign(alignment) == alignmentX) return;
  alignmentX = alignmentSign(alignment);
  rearrangeParent();
}

void CViewArea::setAlignmentY(int alignment) {
  if (alignmentSign(alignment) == alignmentY) return;
  alignmentY = alignmentSign(alignment);
  rearrangeParent();
}

// Inline alignment places this area's own children, so this area rather than its parent is
// rearranged, and unlike setAlignmentX this happens even when the value is unchanged.
void CViewArea::setInlineAlignmentX(int alignment) {
  inlineAlignmentX = alignmentSign(alignment);
  if (expressionSystem) expressionSystem->rearrangeObject(this);
}

void CViewArea::setInlineAlignmentY(int alignment) {
  inlineAlignmentY = alignmentSign(alignment);
  if (expressionSystem) expressionSystem->rearrangeObject(this);
}

void CViewArea::setInlineChildsVertical(bool vertical) {
  isInlineChildsVertical = vertical;
  if (expressionSystem) expressionSystem->rearrangeObject(this);
}

// Starting a new row changes where the parent lines up its inline children.
void CViewArea::setNewInlineRow(bool newRow) {
  isNewInlineRow = newRow;
  rearrangeParent();
}

void CViewArea::setPlacement(EPlacement newPlacement) {
  // A root area keeps its placement.
  if (!parentArea) return;
  // Values outside the enumeration become PlacementNone.
  if (newPlacement < PlacementNone || newPlacement > PlacementScrollerP) newPlacement = PlacementNone;
  placement = newPlacement;
  // Every placement from PlacementScrollerH on is a scroller placement, which needs a scrollable
  // parent.
  if (placement >= PlacementScrollerH) {
    isInScroller = true;
    if (!parentArea->isScrollable) {
      char line[1024];
      const int length = std::snprintf(line, sizeof line,
                                       "Invalid placement %i, parent view does not support scrolling", int(placement));
      // The handler's name is appended only when the first text fit, so length is a valid offset
      // into line.
      if (updateHandler && !updateHandler->getName().isEmpty() && length > 0 && length < int(sizeof line))
        std::snprintf(line + length, sizeof line - length, " // %s",
                      reinterpret_cast<const char*>(updateHandler->getName().convertToASCII().narrowData()));
      CConsole::writeToLog(line);
      // An unsupported scroller placement falls back to inline placement; it is logged, not
      // reported as an error.
      placement = PlacementInline;
    }
  }
  rearrangeParent();
}

void CViewArea::setMatchArea(CViewArea* area) {
  // Only an area of the same tree can be read by this area's programs.
  if (area == this || (area && area->expressionSystem != expressionSystem)) area = nullptr;
  // Checked after the filter, so an invalid area given while none is set is no change.
  if (area == matchArea) return;
  // Each area's matchedBy lists the areas matching it; the link is moved from the old area to the
  // new one.
  if (matchArea) matchArea->matchedBy.remove(cptr<CViewArea*>(this));
  matchArea = area;
  if (area) area->matchedBy.add(cptr<CViewArea*>(this));
  // Only a matching placement reads the match area, so other placements skip the rearrangement.
  if (placement == PlacementMatch) rearrangeParent();
}

void CViewArea::setVisibility(bool visible) {
  // A root area's visibility cannot be changed.
  if (!parentArea) return;
  isVisible = visible;
  updateCumulativeVisibility();
}

void CViewArea::updateCumulativeVisibility() {
  // An area is cumulatively visible only if it and every ancestor are visible; a root uses its own
  // flag.
  const bool visible = parentArea ? parentArea->isCumulativelyVisible && isVisible : isVisible;
  // Stopping when nothing changes keeps the walk to the subtrees whose value actually flips.
  if (visible == isCumulativelyVisible) return;
  isCumulativelyVisible = visible;
  // Each child that flips rearranges this area in turn, before this area rearranges its own
  // parent.
  for (int i = 0; i < childs.getItemCount(); ++i) childs[i]->updateCumulativeVisibility();
  rearrangeParent();
}

// --- borders, spreads, clipping ----------------------------------------------------------------

void CViewArea::setInnerBorderBottom(double value) { assignValue(innerBorderBottom, value); }
// Like the bottom setter, each border setter fixes its variable to a permanent value instead of a
// program.
void CViewArea::setInnerBorderLeft(double value) { assignValue(innerBorderLeft, value); }
void CViewArea::setInnerBorderRight(double value) { assignValue(innerBorderRight, value); }
void CViewArea::setInnerBorderTop(double value) { assignValue(innerBorderTop, value); }
void CViewArea::setOuterBorderBottom(double value) { assignValue(outerBorderBottom, value); }
void CViewArea::setOuterBorderLeft(double value) { assignValue(outerBorderLeft, value); }
void CViewArea::setOuterBorderRight(double value) { assignValue(outerBorderRight, value); }
void CViewArea::setOuterBorderTop(double value) { assignValue(outerBorderTop, value); }

// Spreads are plain float fields, not expression variables, so only this area is updated and its
// parent is not rearranged.
void CViewArea::setSpreadBottom(double value) {
  spreadBottom = static_cast<float>(value);
  if (expressionSystem) expressionSystem->updateObject(this);
}

void CViewArea::setSpreadLeft(double value) {
  spreadLeft = static_cast<float>(value);
  if (expressionSystem) expressionSystem->updateObject(this);
}

void CViewArea::setSpreadRight(double value) {
  spreadRight = static_cast<float>(value);
  if (expressionSystem) expressionSystem->updateObject(this);
}

void CViewArea::setSpreadTop(double value) {
  spreadTop = static_cast<float>(value);
  if (expressionSystem) expressionSystem->updateObject(this);
}

// The new level takes effect through a forced update of this area.
void CViewArea::setUnclipLevel(int level) {
  unclipLevel = level;
  requestUpdate();
}

void CViewArea::requestUpdate() {
  // Forces the update even when no layout value changed.
  isForcedUpdate = true;
  if (expressionSystem) expressionSystem->updateObject(this);
}

// --- sizes --------------------------------------------------------------------------------------

void CViewArea::setCompactSizeX(double value) {
  // A given compact size switches off the automatic one; negative values become 0.
  isCompactSizeXAuto = false;
  assignValue(compactSizeX, std::max(0.0, value));
}

void CViewArea::setCompactSizeY(double value) {
  isCompactSizeYAuto = false;
  assignValue(compactSizeY, std::max(0.0, value));
}

void CViewArea::pushBalancedShare(CExpression& program, const CAxis& axis) const {
  // The reference divided among the parent's flowing children, the whole of it when none flows.
  push(program, axis.reference);
  push(program, parentArea, childCount);
  push(program, axis.reference).apply(CExpressionSystem::OpGuardedDivide);
  // For example, a reference of 300 split among 3 children gives 100, and outer borders of 5 and 5
  // leave 90.
  push(program, axis.outerNear).apply(CExpressionSystem::OpSubtract);
  push(program, axis.outerFar).apply(CExpressionSystem::OpSubtract);
}

void CViewArea::pushCompactContent(CExpression& program, const CAxis& axis) const {
  // Compact size plus both inner borders, plus the scroller size when the area scrolls; for
  // example 80 + 4 + 4 + 12 gives 100.
  push(program, axis.compact);
  push(program, axis.innerNear).apply(CExpressionSystem::OpAdd);
  push(program, axis.innerFar).apply(CExpressionSystem::OpAdd);
  if (isScrollable) push(program, axis.scroller).apply(CExpressionSystem::OpAdd);
}

void CViewArea::pushPercentOfReference(CExpression& program, const CAxis& axis, double fraction) const {
  // The fraction is clamped first, then the outer borders are taken off: a reference of 400 at
  // 0.25 with borders 2 and 3 gives 95.
  push(program, axis.reference).pushConstant(constant(fractionOf(fraction))).apply(CExpressionSystem::OpMultiply);
  push(program, axis.outerNear).apply(CExpressionSystem::OpSubtract);
  push(program, axis.outerFar).apply(CExpressionSystem::OpSubtract);
}

namespace {

// Appends clamp(value on the stack, minimum, maximum), rounded to whole pixels when rounded.
void limitSize(CExpressionSystem::CExpression& program, unsigned short minimum, unsigned short maximum, bool rounded) {
  // Pushes the ids of the minimum and maximum variables, so the clamp follows their current
  // values.
  program.pushVariable(minimum).pushVariable(maximum).apply(CExpressionSystem::OpClamp);
  if (rounded) program.apply(CExpressionSystem::OpNearest);
}

}  // namespace

void CViewArea::setSizeBalanced(const CAxis& axis) {
  CExpression program;
  // The root gets 0 before the clamp, so its size comes from its minimum.
  if (parentArea)
    pushBalancedShare(program, axis);
  else
    program.pushConstant(constant(0));
  // Every size mode except percent rounds to whole pixels after the clamp.
  limitSize(program, variables[axis.minSize], variables[axis.maxSize], true);
  assign(axis.size, program);
  (axis.vertical ? sizeModeY : sizeModeX) = SizeModeBalanced;
}

void CViewArea::setSizeCompact(const CAxis& axis) {
  CExpression program;
  pushCompactContent(program, axis);
  limitSize(program, variables[axis.minSize], variables[axis.maxSize], true);
  assign(axis.size, program);
  (axis.vertical ? sizeModeY : sizeModeX) = SizeModeCompact;
}

// The result is the larger of the content size and what fills the reference, for example max(120,
// 400 - 5 - 5) gives 390, plus the scroller size when the area scrolls.
void CViewArea::setSizeFullCompact(const CAxis& axis) {
  CExpression program;
  if (parentArea) {
    // A child takes its parent's compact size, not its own content.
    push(program, parentArea, axis.compact);
  } else {
    // A root area has no parent: it is at least as large as its own content.
    push(program, axis.compact);
    push(program, axis.innerNear).apply(CExpressionSystem::OpAdd);
    push(program, axis.innerFar).apply(CExpressionSystem::OpAdd);
  }
  push(program, axis.reference);
  push(program, axis.outerNear).apply(CExpressionSystem::OpSubtract);
  push(program, axis.outerFar).apply(CExpressionSystem::OpSubtract).apply(CExpressionSystem::OpMax);
  if (isScrollable) push(program, axis.scroller).apply(CExpressionSystem::OpAdd);
  limitSize(program, variables[axis.minSize], variables[axis.maxSize], true);
  assign(axis.size, program);
  (axis.vertical ? sizeModeY : sizeModeX) = SizeModeFullCompact;
}

void CViewArea::setSizeManual(const CAxis& axis, double value) {
  CExpression program;
  // Negative sizes become 0; the constant is still clamped between the minimum and maximum.
  program.pushConstant(constant(std::max(0.0, value)));
  limitSize(program, variables[axis.minSize], variables[axis.maxSize], true);
  assign(axis.size, program);
  (axis.vertical ? sizeModeY : sizeModeX) = SizeModeManual;
}

void CViewArea::setSizePercent(const CAxis& axis, double fraction) {
  CExpression program;
  pushPercentOfReference(program, axis, fraction);
  // Percent sizes are not rounded.
  limitSize(program, variables[axis.minSize], variables[axis.maxSize], false);
  assign(axis.size, program);
  (axis.vertical ? sizeModeY : sizeModeX) = SizeModePercent;
}

void CViewArea::setMinSizePercent(const CAxis& axis, double fraction) {
  CExpression program;
  pushPercentOfReference(program, axis, fraction);
  // Minimum and maximum programs are neither clamped nor rounded.
  assign(axis.minSize, program);
}

void CViewArea::setMinSizeBalanced(const CAxis& axis) {
  // On the root area the program stays empty, so the minimum keeps its value.
  CExpression program;
  if (parentArea) pushBalancedShare(program, axis);
  assign(axis.minSize, program);
}

void CViewArea::setMinSizeCompact(const CAxis& axis) {
  CExpression program;
  pushCompactContent(program, axis);
  // Same content sum as setSizeCompact, without the clamp.
  assign(axis.minSize, program);
}

void CViewArea::setMaxSizePercent(const CAxis& axis, double fraction) {
  CExpression program;
  pushPercentOfReference(program, axis, fraction);
  assign(axis.maxSize, program);
}

void CViewArea::setSizeXManual(double value) { setSizeManual(AxisX, value); }
void CViewArea::setSizeYManual(double value) { setSizeManual(AxisY, value); }
void CViewArea::setSizeXPercent(double fraction) { setSizePercent(AxisX, fraction); }
void CViewArea::setSizeYPercent(double fraction) { setSizePercent(AxisY, fraction); }
void CViewArea::setSizeXBalanced() { setSizeBalanced(AxisX); }
void CViewArea::setSizeYBalanced() { setSizeBalanced(AxisY); }
void CViewArea::setSizeXCompact() { setSizeCompact(AxisX); }
void CViewArea::setSizeYCompact() { setSizeCompact(AxisY); }
void CViewArea::setSizeXFullCompact() { setSizeFullCompact(AxisX); }
void CViewArea::setSizeYFullCompact() { setSizeFullCompact(AxisY); }
// Manual minimum and maximum values are fixed values with negatives made 0, not programs.
void CViewArea::setMinSizeXManual(double value) { assignValue(minSizeX, std::max(0.0, value)); }
void CViewArea::setMinSizeYManual(double value) { assignValue(minSizeY, std::max(0.0, value)); }
void CViewArea::setMinSizeXPercent(double fraction) { setMinSizePercent(AxisX, fraction); }
void CViewArea::setMinSizeYPercent(double fraction) { setMinSizePercent(AxisY, fraction); }
void CViewArea::setMinSizeXBalanced() { setMinSizeBalanced(AxisX); }
void CViewArea::setMinSizeYBalanced() { setMinSizeBalanced(AxisY); }
void CViewArea::setMinSizeXCompact() { setMinSizeCompact(AxisX); }
void CViewArea::setMinSizeYCompact() { setMinSizeCompact(AxisY); }
void CViewArea::setMaxSizeXManual(double value) { assignValue(maxSizeX, std::max(0.0, value)); }
void CViewArea::setMaxSizeYManual(double value) { assignValue(maxSizeY, std::max(0.0, value)); }
void CViewArea::setMaxSizeXPercent(double fraction) { setMaxSizePercent(AxisX, fraction); }
void CViewArea::setMaxSizeYPercent(double fraction) { setMaxSizePercent(AxisY, fraction); }

// --- scrolling ----------------------------------------------------------------------------------

void CViewArea::setVirtualOffsetX(double value) {
  // Scroll values are ignored unless the area scrolls.
  if (isScrollable) assignValue(virtualOffsetX, value);
}

void CViewArea::setVirtualOffsetY(double value) {
  if (isScrollable) assignValue(virtualOffsetY, value);
}

void CViewArea::setVirtualMinRatioX(double value) {
  // Clamped to 0 to 1 and then raised to at least DefaultMinRatio; a ratio already set is not
  // checked again against the new minimum.
  virtualMinRatioX = std::max(DefaultMinRatio, fractionOf(value));
}

void CViewArea::setVirtualMinRatioY(double value) {
  virtualMinRatioY = std::max(DefaultMinRatio, fractionOf(value));
}

void CViewArea::setVirtualRatio(const CAxis& axis, double minRatio, double value) {
  // A ratio that is not a number gives the minimum, so no division by it ever happens.
  if (isScrollable) assignValue(axis.virtualRatio, std::max(minRatio, value));
}

// Each axis uses its own minimum ratio.
void CViewArea::setVirtualRatioX(double value) { setVirtualRatio(AxisX, virtualMinRatioX, value); }
void CViewArea::setVirtualRatioY(double value) { setVirtualRatio(AxisY, virtualMinRatioY, value); }

void CViewArea::setScrollerSizeX(double value) {
  if (isScrollable) assignValue(scrollerSizeX, value);
}

void CViewArea::setScrollerSizeY(double value) {
  if (isScrollable) assignValue(scrollerSizeY, value);
}

}  // namespace qen
