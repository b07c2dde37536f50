#pragma once
// The key-independent half of the ordered map: red-black links, balancing and walking.
#include <cstdint>

namespace qen {

/// Root and red-black algorithms shared by every CMapBase. Nodes never move and never have
/// their contents copied: balancing only changes links and colours, so node pointers stay valid
/// until their own entry is removed. No locks; one thread at a time per map.
class CMapFuncClass {
 public:
  static constexpr std::int32_t Black = 0;
  static constexpr std::int32_t Red = 1;

  /// Links of one entry; CMapBase::CNodeData adds the key and value.
  struct CNode {
    CNode* left;
    CNode* right;
    CNode* parent;       // null for the root
    std::int32_t colour; // Red or Black
  };

  /// Rebalances after the red leaf n was linked in.
  void insertFixup(CNode* n) noexcept;
  /// Unlinks node z from this map's tree; the caller destroys and releases it. A node with two
  /// children trades places with its in-order successor by relinking, never by copying.
  void deleteNode(CNode* z) noexcept;
  /// Restores the black counts around n, whose paths are one black node short (or are about
  /// to be, when deleteNode runs it before unlinking n).
  void deleteFixup(CNode* n) noexcept;

  /// In-order neighbours and extremes of a subtree; null past either end.
  static CNode* next(CNode* n) noexcept;
  static CNode* prev(CNode* n) noexcept;
  static CNode* leftmost(CNode* n) noexcept;
  static CNode* rightmost(CNode* n) noexcept;

  /// The root node, null when the map is empty.
  CNode* root = nullptr;

 protected:
  void rotateLeft(CNode* x) noexcept;
  void rotateRight(CNode* x) noexcept;
  /// Puts replacement where n hangs under n's parent (or at the root).
  void replaceInParent(CNode* n, CNode* replacement) noexcept;
  /// Exchanges the tree places of z and its successor y (y has no left child).
  void swapWithSuccessor(CNode* z, CNode* y) noexcept;
  static bool isRed(const CNode* n) noexcept { return n && n->colour == Red; }
};

}  // namespace qen
