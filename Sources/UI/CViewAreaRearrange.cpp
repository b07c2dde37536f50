// The rearrange: a parent rebuilds the programs that place its children. It computes no
// numbers; every position is a program over variables of the parent, the child and its
// siblings, so later changes of sizes and borders move everything that depends on them.
#include "UI/CViewArea.h"

#include "Core/Application.h"

namespace qen {

namespace {

constexpr auto OpAdd = CExpressionSystem::OpAdd;
constexpr auto OpSubtract = CExpressionSystem::OpSubtract;
constexpr auto OpNearest = CExpressionSystem::OpNearest;

// The rows' positions are whole pixels when the interface is scaled noticeably.
bool isScaled() {
  // A scale from 0.9 to 1.1 counts as unscaled. For example, 1.0 or 1.05 keeps positions as
  // computed, while 1.25 or 0.75 rounds them.
  const double scale = LocalSettings;
  return scale < 0.9 || scale > 1.1;
}

}  // namespace

// The order of the steps matters. The row variables come first because the compact sizes read
// them. The band children take their bands from the inner available area before the inline rows
// get what is left. Both of those passes overwrite the available-area members, so the area is
// computed again, without inner borders, for the overlays.
void CViewArea::rearrangeChilds() {
  // A missing expression system leaves every program as it was.
  if (!expressionSystem) return;
  fillInlineRowVars();
  if (isCompactSizeXAuto) assignCompactSizeX();
  if (isCompactSizeYAuto) assignCompactSizeY();
  assignChildCount();
  calculateTotalAvailableArea(true);
  rearrangeClear();
  rearrangeNonInlines();
  rearrangeInlines();
  calculateTotalAvailableArea(false);
  rearrangeOverlays();
}

// --- inline rows --------------------------------------------------------------------------------

void CViewArea::clearInlineRowVars() {
  // Each row variable is unregistered before the list is emptied, so the system keeps none of this
  // area's old row variables.
  for (int i = 0; i < inlineRows.getItemCount(); ++i) {
    expressionSystem->unregisterVariable(inlineRows[i].lengthVariable);
    expressionSystem->unregisterVariable(inlineRows[i].thicknessVariable);
  }
  inlineRows.clear();
}

// Groups consecutive visible inline children into rows; a non-inline sibling between them does not
// break a row, it only lies inside the row's first..last range and is skipped later. Example: A
// inline, B top, C inline with a new row, D inline gives rows 0..0 and 2..3.
void CViewArea::fillInlineRowVars() {
  clearInlineRowVars();
  bool newRow = true;
  int first = -1, last = -1;
  for (int i = 0; i < childs.getItemCount(); ++i) {
    const CViewArea* child = childs[i];
    // A hidden child that starts a row still breaks it.
    if (child->isNewInlineRow && child->placement == PlacementInline) newRow = true;
    if (!takesPart(child) || child->placement != PlacementInline) continue;
    if (newRow) {
      // Closes the row collected so far before the new one starts.
      if (last >= 0) fillInlineSingleRowVars(first, last);
      first = -1;
    }
    newRow = false;
    last = i;
    if (first < 0) first = i;
  }
  // The last row is never followed by a break, so it is closed here.
  if (last >= 0) fillInlineSingleRowVars(first, last);
}

// Leaves on the stack the room a child takes along the axis, outer borders included: size 40 with
// borders 5 and 3 gives 48.
void CViewArea::pushBand(CExpression& program, const CAxis& axis) const {
  push(program, axis.size);
  push(program, axis.outerNear).apply(OpAdd);
  push(program, axis.outerFar).apply(OpAdd);
}

// Length sums the children's bands along the row; thickness is the largest band across it.
void CViewArea::fillInlineSingleRowVars(int first, int last) {
  const CAxis& along = isInlineChildsVertical ? AxisY : AxisX;
  const CAxis& across = isInlineChildsVertical ? AxisX : AxisY;
  CExpression length, thickness;
  int count = 0;
  for (int i = first; i <= last; ++i) {
    const CViewArea* child = childs[i];
    if (!takesPart(child) || child->placement != PlacementInline) continue;
    child->pushBand(length, along);
    // The first band stays alone on the stack, and each later one is added to it, which builds the
    // sum.
    if (count > 0) length.apply(OpAdd);
    child->pushBand(thickness, across);
    ++count;
  }
  // The operand count goes on top of the stack, so the maximum covers every band. count is at
  // least 1 here, because a row is only closed after a visible inline child set last. Example:
  // bands 20, 30 and 25 give 30.
  thickness.pushConstant(constant(count)).apply(CExpressionSystem::OpMaxOf);

  CInlineRowVars row{first, last, CExpressionSystem::NoVariable, CExpressionSystem::NoVariable, nullptr, nullptr};
  row.lengthVariable = expressionSystem->registerVariable(this, row.length);
  row.thicknessVariable = expressionSystem->registerVariable(this, row.thickness);
  inlineRows.add(row);
  expressionSystem->assignExpression(row.lengthVariable, length);
  expressionSystem->assignExpression(row.thicknessVariable, thickness);
}

// The longest row's length. With no rows the program is a constant 0 and the result false, so the
// caller looks for a filler child instead.
bool CViewArea::calculateInlineRowMaxLength(CExpression& program) const {
  program.clear();
  const int rows = inlineRows.getItemCount();
  if (rows == 0) {
    program.pushConstant(constant(0));
    return false;
  }
  for (int i = 0; i < rows; ++i) program.pushVariable(inlineRows[i].lengthVariable);
  program.pushConstant(constant(rows)).apply(CExpressionSystem::OpMaxOf);
  return true;
}

// The rows stack across their direction, so their thicknesses add up. No rows gives constant 0 and
// false.
bool CViewArea::calculateInlineRowsSize(CExpression& program) const {
  program.clear();
  const int rows = inlineRows.getItemCount();
  if (rows == 0) {
    program.pushConstant(constant(0));
    return false;
  }
  for (int i = 0; i < rows; ++i) {
    program.pushVariable(inlineRows[i].thicknessVariable);
    if (i > 0) program.apply(OpAdd);
  }
  return true;
}

// --- compact size and child count ---------------------------------------------------------------

void CViewArea::pushSizeTerm(CExpression& program, const CAxis& axis) const {
  // A full-compact child counts by its content, not by the size that follows this area's.
  if (sizeModeOf(axis) == SizeModeFullCompact) {
    // Content plus inner borders stands in for the size here.
    push(program, axis.compact);
    push(program, axis.innerNear).apply(OpAdd);
    push(program, axis.innerFar).apply(OpAdd);
  } else {
    push(program, axis.size);
  }
  // Both cases end with the outer borders, as in a band.
  push(program, axis.outerNear).apply(OpAdd);
  push(program, axis.outerFar).apply(OpAdd);
}

// The content size is the maximum of two kinds of term. One is the sum of the rows' measure and
// the bands of the children that stand side by side on this axis. The others are the terms of the
// children placed across this axis. Example on X: a longest row of 120 plus a left band of 40
// gives 160; a top child of 200 then makes it 200.
void CViewArea::assignCompactSize(bool vertical) {
  const CAxis& axis = vertical ? AxisY : AxisX;
  if (childs.getItemCount() == 0) {
    // With no children the compact size becomes a fixed 0 rather than a program.
    assignValue(axis.compact, 0);
    return;
  }
  // Along this axis the children of the sum stand side by side; the others each need the
  // whole size on their own.
  const EPlacement sumNear = vertical ? PlacementTop : PlacementLeft;
  const EPlacement sumFar = vertical ? PlacementBottom : PlacementRight;
  const EPlacement apartNear = vertical ? PlacementLeft : PlacementTop;
  const EPlacement apartFar = vertical ? PlacementRight : PlacementBottom;

  CExpression program;
  // Rows that lie along this axis contribute their longest length; rows that lie across it
  // contribute their summed thickness.
  const bool hasRows = isInlineChildsVertical != vertical ? calculateInlineRowsSize(program)
                                                           : calculateInlineRowMaxLength(program);
  // Without rows, the last visible child placed full, top, bottom, left or right is also put into
  // the sum, whichever side it takes.
  const CViewArea* filler = nullptr;
  if (!hasRows) {
    for (int i = 0; i < childs.getItemCount(); ++i) {
      const CViewArea* child = childs[i];
      if (takesPart(child) && child->placement >= PlacementFull && child->placement <= PlacementRight) filler = child;
    }
  }
  for (int i = 0; i < childs.getItemCount(); ++i) {
    const CViewArea* child = childs[i];
    if (!takesPart(child)) continue;
    const EPlacement p = child->placement;
    if (p == PlacementFull || p == sumNear || p == sumFar || child == filler) {
      child->pushSizeTerm(program, axis);
      program.apply(OpAdd);
    }
  }
  // The sum already on the stack is the first operand of the maximum.
  int terms = 1;
  for (int i = 0; i < childs.getItemCount(); ++i) {
    const CViewArea* child = childs[i];
    if (!takesPart(child) || (child->placement != apartNear && child->placement != apartFar)) continue;
    const int mode = child->sizeModeOf(axis);
    // Balanced and percent children across this axis are left out of the maximum.
    if (mode == SizeModeBalanced || mode == SizeModePercent) continue;
    child->pushSizeTerm(program, axis);
    ++terms;
  }
  program.pushConstant(constant(terms)).apply(CExpressionSystem::OpMaxOf);
  assign(axis.compact, program);
}

// Counts the visible children placed inline through right. None, overlay, window-overlay, match
// and scroller children are not counted.
void CViewArea::assignChildCount() {
  int flowing = 0;
  for (int i = 0; i < childs.getItemCount(); ++i) {
    const CViewArea* child = childs[i];
    if (takesPart(child) && child->placement >= PlacementInline && child->placement <= PlacementRight) ++flowing;
  }
  assignValue(childCount, flowing);
}

// --- the available area -------------------------------------------------------------------------

void CViewArea::calculateTotalAvailableArea(bool inner) {
  // Fills the available-area members of both axes at once. With inner set they exclude the inner
  // borders; without it they cover the whole, possibly virtual, area.
  const bool rounded = isScaled();
  for (const CAxis* axis : {&AxisX, &AxisY}) {
    CExpression& position = axis->vertical ? availableY : availableX;
    CExpression& extent = axis->vertical ? availableHeight : availableWidth;
    // For a scrollable area: the viewport divided by the ratio, shifted by the offset.
    CExpression virtualExtent;
    // For a scrollable area, extent = (size - scroller) / ratio and position = pos - offset *
    // (size - scroller) / ratio. Example: size 200, scroller 20, ratio 0.5 and offset 0.25 give
    // extent 360 and position pos - 90.
    push(virtualExtent, axis->size);
    if (isScrollable) {
      push(virtualExtent, axis->scroller).apply(OpSubtract);
      push(virtualExtent, axis->virtualRatio).apply(CExpressionSystem::OpDivide);
    }
    position.clear();
    push(position, axis->pos);
    if (isScrollable) {
      push(position, axis->virtualOffset);
      push(position, axis->size);
      push(position, axis->scroller).apply(OpSubtract).apply(CExpressionSystem::OpMultiply);
      push(position, axis->virtualRatio).apply(CExpressionSystem::OpDivide).apply(OpSubtract);
    }
    if (inner) push(position, axis->innerNear).apply(OpAdd);
    // Only the position is rounded; the extent keeps its fraction.
    if (rounded) position.apply(OpNearest);
    extent = virtualExtent;
    if (inner) {
      push(extent, axis->innerNear).apply(OpSubtract);
      push(extent, axis->innerFar).apply(OpSubtract);
    }
  }
}

// Example: space 40 adds 0 for -1, 20 for 0 and 40 for 1. With -1 the program is left untouched.
void CViewArea::pushAligned(CExpression& program, const CExpression& space, int alignment) {
  // align(space, a): nothing left or top, half of it centred, all of it right or bottom.
  if (alignment < 0) return;
  program.addExpression(space);
  if (alignment == 0) program.apply(CExpressionSystem::OpHalf);
  program.apply(OpAdd);
}

// --- placing the children -----------------------------------------------------------------------

void CViewArea::rearrangeClear() {
  // Every child's position, slot and reference variables go through keepValue first. The passes
  // below reassign them only for children that take part, so hidden or unplaced children stay as
  // keepValue left them.
  for (int i = 0; i < childs.getItemCount(); ++i) {
    CViewArea* child = childs[i];
    for (EVariable variable : {posX, posY, slotX, slotY, slotWidth, slotHeight, referenceSizeX, referenceSizeY})
      child->keepValue(variable);
    expressionSystem->updateObject(child);
  }
}

// Band and full children, in child order. Each gets the current available area as its slot and
// then shrinks that area for the children after it. The new available area is a program over the
// child's slot variables, so a later change reaches everything placed after it.
void CViewArea::rearrangeNonInlines() {
  for (int i = 0; i < childs.getItemCount(); ++i) {
    CViewArea* child = childs[i];
    const EPlacement p = child->placement;
    if (!takesPart(child) || p < PlacementFull || p > PlacementRight) continue;
    child->assign(slotX, availableX);
    child->assign(slotY, availableY);
    child->assign(slotWidth, availableWidth);
    child->assign(slotHeight, availableHeight);
    child->assign(referenceSizeX, availableWidth);
    child->assign(referenceSizeY, availableHeight);
    for (const CAxis* axis : {&AxisX, &AxisY}) {
      const EPlacement nearSide = axis->vertical ? PlacementTop : PlacementLeft;
      const EPlacement farSide = axis->vertical ? PlacementBottom : PlacementRight;
      CExpression position;
      push(position, child, axis->slot);
      push(position, child, axis->outerNear).apply(OpAdd);
      // At the far side the position is slot + outerNear + slotSize - round(band). Example: slot
      // 0, slotSize 300 and band 50 (size 40, borders 5 and 5) give 255, and the child then ends
      // at 295.
      if (p == farSide) {
        push(position, child, axis->slotSize);
        child->pushBand(position, *axis);
        position.apply(OpNearest).apply(OpSubtract).apply(OpAdd);
      } else if (p != nearSide) {
        CExpression space;
        push(space, child, axis->slotSize);
        child->pushBand(space, *axis);
        space.apply(OpSubtract);
        pushAligned(position, space, child->alignmentOf(*axis));
      }
      position.apply(OpNearest);
      child->assign(axis->pos, position);

      // The space left: a band on this axis is taken off it, a full child takes nothing.
      CExpression& availablePosition = axis->vertical ? availableY : availableX;
      CExpression& availableExtent = axis->vertical ? availableHeight : availableWidth;
      availablePosition.clear();
      push(availablePosition, child, axis->slot);
      availableExtent.clear();
      push(availableExtent, child, axis->slotSize);
      // Example: a left band of 50 in a slot at x 0 that is 300 wide leaves x 50 and a width of
      // 250; a right band leaves x 0 and a width of 250.
      if (p == nearSide) {
        child->pushBand(availablePosition, *axis);
        availablePosition.apply(OpAdd);
      }
      if (p == nearSide || p == farSide) {
        child->pushBand(availableExtent, *axis);
        availableExtent.apply(OpSubtract);
      }
    }
  }
}

// Shifts the block of rows across their direction by the aligned space the rows leave. Example:
// height 200 with rows totalling 120, centred, moves the rows down by 40.
void CViewArea::rearrangeInlineRowOffset() {
  const int alignment = isInlineChildsVertical ? inlineAlignmentX : inlineAlignmentY;
  if (alignment < 0) return;
  CExpression space = isInlineChildsVertical ? availableWidth : availableHeight;
  CExpression rows;
  calculateInlineRowsSize(rows);
  space.addExpression(rows);
  space.apply(OpSubtract);
  CExpression& shifted = isInlineChildsVertical ? availableX : availableY;
  shifted.addExpression(space);
  if (alignment == 0) shifted.apply(CExpressionSystem::OpHalf).apply(OpNearest);
  shifted.apply(OpAdd);
}

void CViewArea::rearrangeInlines() {
  rearrangeInlineRowOffset();
  // The reference sizes are taken after the band children and the row offset, and before the rows
  // use up the space.
  const CExpression referenceWidth = availableWidth, referenceHeight = availableHeight;
  const CAxis& along = isInlineChildsVertical ? AxisY : AxisX;
  const CAxis& across = isInlineChildsVertical ? AxisX : AxisY;
  const CExpression& alongPosition = isInlineChildsVertical ? availableY : availableX;
  const CExpression& alongExtent = isInlineChildsVertical ? availableHeight : availableWidth;
  CExpression& acrossPosition = isInlineChildsVertical ? availableX : availableY;
  CExpression& acrossExtent = isInlineChildsVertical ? availableWidth : availableHeight;
  const int rowAlignment = isInlineChildsVertical ? inlineAlignmentY : inlineAlignmentX;

  for (int r = 0; r < inlineRows.getItemCount(); ++r) {
    const CInlineRowVars row = inlineRows[r];
    // Each row starts at the available position, shifted by the aligned space its length leaves.
    CExpression start = alongPosition;
    if (rowAlignment >= 0) {
      CExpression space = alongExtent;
      space.pushVariable(row.lengthVariable).apply(OpSubtract);
      pushAligned(start, space, rowAlignment);
    }
    const CViewArea* lastPlaced = nullptr;
    for (int i = row.first; i <= row.last; ++i) {
      CViewArea* child = childs[i];
      if (!takesPart(child) || child->placement != PlacementInline) continue;
      // All children of one row get the same slot, which is the available area the rows left so
      // far.
      child->assign(slotX, availableX);
      child->assign(slotY, availableY);
      child->assign(slotWidth, availableWidth);
      child->assign(slotHeight, availableHeight);
      child->assign(referenceSizeX, referenceWidth);
      child->assign(referenceSizeY, referenceHeight);

      CExpression position = start;
      push(position, child, along.outerNear).apply(OpAdd).apply(OpNearest);
      child->assign(along.pos, position);

      position = acrossPosition;
      push(position, child, across.outerNear).apply(OpAdd);
      CExpression space;
      space.pushVariable(row.thicknessVariable);
      child->pushBand(space, across);
      space.apply(OpSubtract);
      pushAligned(position, space, child->alignmentOf(across));
      position.apply(OpNearest);
      child->assign(across.pos, position);

      // The next child starts where this one ends, its outer border included.
      start.clear();
      push(start, child, along.pos);
      push(start, child, along.size).apply(OpAdd);
      push(start, child, along.outerFar).apply(OpAdd);
      lastPlaced = child;
    }
    if (!lastPlaced) continue;
    // The next row begins below this one. Because the slot of the last placed child is the slot of
    // the whole row, it gives the row's start. Example: available y 10 and height 200 with a row
    // 30 thick leave y 40 and a height of 170. A row that placed no child leaves the area
    // unchanged.
    acrossPosition.clear();
    push(acrossPosition, lastPlaced, across.slot).pushVariable(row.thicknessVariable).apply(OpAdd);
    acrossExtent.clear();
    push(acrossExtent, lastPlaced, across.slotSize).pushVariable(row.thicknessVariable).apply(OpSubtract);
  }
}

// Runs after the outer available area was computed, so an overlay covers the area up to its outer
// edges. This pass handles overlay, window-overlay, match and scroller children.
void CViewArea::rearrangeOverlays() {
  for (int i = 0; i < childs.getItemCount(); ++i) {
    CViewArea* child = childs[i];
    const EPlacement p = child->placement;
    if (!takesPart(child) || p < PlacementOverlay) continue;

    // The slot: this area's available area, the root area, or this area less its scroll bars.
    CExpression slot[4];
    if (p == PlacementOverlay) {
      slot[0] = availableX, slot[1] = availableY, slot[2] = availableWidth, slot[3] = availableHeight;
    } else {
      const CViewArea* source = p == PlacementWindowOverlay || p == PlacementMatch ? rootArea : this;
      push(slot[0], source, posX);
      push(slot[1], source, posY);
      push(slot[2], source, sizeX);
      push(slot[3], source, sizeY);
      // The horizontal bar loses this area's scrollerSizeX from its width and the vertical bar
      // loses scrollerSizeY from its height. The corner piece gets the whole area.
      if (p == PlacementScrollerH) push(slot[2], scrollerSizeX).apply(OpSubtract);
      if (p == PlacementScrollerV) push(slot[3], scrollerSizeY).apply(OpSubtract);
    }
    child->assign(slotX, slot[0]);
    child->assign(slotY, slot[1]);
    child->assign(slotWidth, slot[2]);
    child->assign(slotHeight, slot[3]);

    CExpression reference[2];
    if (p == PlacementOverlay) {
      reference[0] = availableWidth, reference[1] = availableHeight;
    } else if (p == PlacementWindowOverlay || p == PlacementMatch) {
      push(reference[0], rootArea, sizeX);
      push(reference[1], rootArea, sizeY);
    } else {
      push(reference[0], child, slotWidth);
      push(reference[1], child, slotHeight);
    }
    child->assign(referenceSizeX, reference[0]);
    child->assign(referenceSizeY, reference[1]);

    if (p == PlacementMatch) {
      // Without a match area the child keeps the position it had.
      if (const CViewArea* match = child->matchArea) {
        // The position and size follow the match area's variables directly, which replaces any
        // size program the child had.
        for (EVariable variable : {posX, posY, sizeX, sizeY}) {
          CExpression copy;
          push(copy, match, variable);
          child->assign(variable, copy);
        }
      }
      continue;
    }
    for (const CAxis* axis : {&AxisX, &AxisY}) {
      CExpression position;
      push(position, child, axis->slot);
      if (p == PlacementOverlay || p == PlacementWindowOverlay) {
        push(position, child, axis->outerNear).apply(OpAdd);
      } else {
        // A scroll bar sits at the far edge of its slot, except along its own direction.
        const bool alongBar = (p == PlacementScrollerH && !axis->vertical) || (p == PlacementScrollerV && axis->vertical);
        // Example: in an area at 0,0 of height 100, a horizontal bar 15 high gets y = 0 + 100 - 15
        // = 85 and x at its slot start. The corner piece sits at the far edge on both axes.
        if (!alongBar) {
          push(position, child, axis->slotSize).apply(OpAdd);
          push(position, child, axis->size).apply(OpSubtract);
        }
      }
      child->assign(axis->pos, position);
    }
  }
}

}  // namespace qen
