/*
 * Keeps CMapBase's tree balanced as a red-black tree by changing only links and colours, so nodes
 * never move. After a red leaf is linked, insertFixup restores the colour rules. deleteNode may
 * first trade a two-child node with its successor, then runs deleteFixup while the node is still
 * linked, and only then splices it out. next, prev, leftmost and rightmost walk parent links and
 * return null past either end.
 */
#include "Core/CMapFuncClass.h"

#include <utility>

namespace qen {

// Only the link from above changes; the caller sets replacement's parent pointer.
void CMapFuncClass::replaceInParent(CNode* n, CNode* replacement) noexcept {
  CNode* p = n->parent;
  if (!p)
    root = replacement;
  else if (p->left == n)
    p->left = replacement;
  else
    p->right = replacement;
}

void CMapFuncClass::rotateLeft(CNode* x) noexcept {
  CNode* y = x->right;
  replaceInParent(x, y);
  y->parent = x->parent;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->left = x;
  x->parent = y;
}

void CMapFuncClass::rotateRight(CNode* x) noexcept {
  CNode* y = x->left;
  replaceInParent(x, y);
  y->parent = x->parent;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->right = x;
  x->parent = y;
}

void CMapFuncClass::insertFixup(CNode* n) noexcept {
  for (;;) {
    CNode* p = n->parent;
    if (!p) {
      n->colour = Black;
      return;
    }
    if (p->colour == Black) return;
    CNode* g = p->parent;  // exists: a red node is never the root
    CNode* u = g->left == p ? g->right : g->left;
    // A red uncle means recolouring alone works: the red conflict moves two levels up to g, and
    // the loop goes on there. A null uncle counts as black.
    if (isRed(u)) {
      p->colour = Black;
      u->colour = Black;
      g->colour = Red;
      n = g;
      continue;
    }
    // An inner grandchild is first rotated into the outer case; the swap keeps n as the lower node
    // and p as its parent.
    if (n == p->right && p == g->left) {
      rotateLeft(p);
      std::swap(n, p);
    } else if (n == p->left && p == g->right) {
      rotateRight(p);
      std::swap(n, p);
    }
    p->colour = Black;
    g->colour = Red;
    if (p == g->left)
      rotateRight(g);
    else
      rotateLeft(g);
    return;
  }
}

void CMapFuncClass::swapWithSuccessor(CNode* z, CNode* y) noexcept {
  // Swapping colours lets each position keep its colour, so black counts stay as they were.
  std::swap(z->colour, y->colour);
  CNode* const zl = z->left;
  CNode* const yr = y->right;
  if (y == z->right) {
    replaceInParent(z, y);
    y->parent = z->parent;
    y->left = zl;
    zl->parent = y;
    y->right = z;
    z->parent = y;
  } else {
    CNode* const zr = z->right;
    CNode* const yp = y->parent;
    replaceInParent(z, y);
    y->parent = z->parent;
    y->left = zl;
    zl->parent = y;
    y->right = zr;
    zr->parent = y;
    yp->left = z;  // y was the leftmost node below yp
    z->parent = yp;
  }
  z->left = nullptr;
  z->right = yr;
  if (yr) yr->parent = z;
}

void CMapFuncClass::deleteNode(CNode* z) noexcept {
  if (z->left && z->right) swapWithSuccessor(z, leftmost(z->right));
  CNode* const x = z->right ? z->right : z->left;
  // This runs before unlinking, so the fixup still has a node with a parent and a sibling even
  // when x is null.
  if (z->colour == Black) deleteFixup(z);
  CNode* const p = z->parent;
  replaceInParent(z, x);
  if (x) {
    x->parent = p;
    if (!p) x->colour = Black;
  }
}

void CMapFuncClass::deleteFixup(CNode* n) noexcept {
  for (;;) {
    CNode* const p = n->parent;
    if (!p) return;
    const bool nIsLeft = p->left == n;
    CNode* s = nIsLeft ? p->right : p->left;
    if (s->colour == Red) {
      p->colour = Red;
      s->colour = Black;
      if (nIsLeft)
        rotateLeft(p);
      else
        rotateRight(p);
      s = nIsLeft ? p->right : p->left;
    }
    CNode* nearChild = nIsLeft ? s->left : s->right;
    CNode* farChild = nIsLeft ? s->right : s->left;
    // When both nephews are black, s turns red and p's whole subtree is one black short. A red p
    // makes up for it by turning black; a black p passes the shortage up.
    if (!isRed(nearChild) && !isRed(farChild)) {
      s->colour = Red;
      if (p->colour == Black) {
        n = p;
        continue;
      }
      p->colour = Black;
      return;
    }
    // When only the near nephew is red, rotating at s makes it the sibling, with a red far child.
    if (!isRed(farChild)) {
      s->colour = Red;
      nearChild->colour = Black;
      if (nIsLeft)
        rotateRight(s);
      else
        rotateLeft(s);
      farChild = s;
      s = nearChild;
    }
    s->colour = p->colour;
    p->colour = Black;
    farChild->colour = Black;
    if (nIsLeft)
      rotateLeft(p);
    else
      rotateRight(p);
    return;
  }
}

CMapFuncClass::CNode* CMapFuncClass::leftmost(CNode* n) noexcept {
  if (n)
    while (n->left) n = n->left;
  return n;
}

CMapFuncClass::CNode* CMapFuncClass::rightmost(CNode* n) noexcept {
  if (n)
    while (n->right) n = n->right;
  return n;
}

CMapFuncClass::CNode* CMapFuncClass::next(CNode* n) noexcept {
  if (n->right) return leftmost(n->right);
  while (n->parent && n == n->parent->right) n = n->parent;
  return n->parent;
}

CMapFuncClass::CNode* CMapFuncClass::prev(CNode* n) noexcept {
  if (n->left) return rightmost(n->left);
  while (n->parent && n == n->parent->left) n = n->parent;
  return n->parent;
}

}  // namespace qen
