#pragma once
// Ordered map with unique keys on a red-black tree, one pool block per entry.
#include <cstdint>
#include <new>

#include "Core/CMapFuncClass.h"
#include "Core/CValueOrder.h"

namespace qen {

/// Ordered map from K to V. Entries are visited in ascending key order (the key type's own
/// compare() for strings, unsigned addresses for pointers, == and < otherwise, see
/// CValueOrder). A node, iterator or value reference stays valid until its own entry is
/// removed, also across the removal of others. Nothing reports an error: an absent key gives
/// end or null, erase of an absent key does nothing, operator[] inserts. Not thread-safe.
/// Allocator supplies allocmem/freemem; StringClass is carried for the users' sake only.
template <class K, class V, class Allocator, class StringClass>
class CMapBase : public CMapFuncClass {
 public:
  /// One entry: the links, the key (never changed while in the map) and the value.
  struct CNodeData : CNode {
    template <class U>
    explicit CNodeData(const U& k) : CNode{nullptr, nullptr, nullptr, Red}, key(static_cast<K>(k)), value() {}
    CNodeData(const CNodeData& source, CNode* parentNode)
        : CNode{nullptr, nullptr, parentNode, source.colour}, key(source.key), value(source.value) {}
    K key;
    V value;
  };

  /// A position: one node, or null for end (one past the largest and one before the smallest
  /// key). Never advanced, stepped back or read at end.
  class iterator {
   public:
    iterator() noexcept = default;
    explicit iterator(CNode* n) noexcept : m_node(n) {}
    /// To the next larger key; from the largest to end.
    iterator& operator++() noexcept {
      m_node = CMapFuncClass::next(m_node);
      return *this;
    }
    /// To the next smaller key; from the smallest to end.
    iterator& operator--() noexcept {
      m_node = CMapFuncClass::prev(m_node);
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    iterator operator--(int) noexcept {
      iterator old = *this;
      --*this;
      return old;
    }
    bool operator==(const iterator& o) const noexcept { return m_node == o.m_node; }
    bool operator!=(const iterator& o) const noexcept { return m_node != o.m_node; }
    const K& key() const noexcept { return node()->key; }
    V& value() const noexcept { return node()->value; }
    /// The node at this position, null at end.
    CNodeData* node() const noexcept { return static_cast<CNodeData*>(m_node); }

   private:
    CNode* m_node = nullptr;
  };

  /// The number of entries.
  std::int32_t count = 0;

  CMapBase() noexcept = default;
  /// An independent deep copy with the same shape, colours and order.
  CMapBase(const CMapBase& other) : count(other.count) {
    root = other.root ? copyNode(static_cast<CNodeData*>(other.root), nullptr) : nullptr;
  }
  /// Takes other's nodes; other is left empty.
  CMapBase(CMapBase&& other) noexcept : count(other.count) {
    root = other.root;
    other.root = nullptr;
    other.count = 0;
  }
  ~CMapBase() {
    if (root) freeAllChilds(static_cast<CNodeData*>(root));
  }

  /// Replaces the content by a copy of other's. Assigning a map to itself keeps its content.
  CMapBase& operator=(const CMapBase& other) {
    if (this == &other) return *this;
    clear();
    if (other.root) root = copyNode(static_cast<CNodeData*>(other.root), nullptr);
    count = other.count;
    return *this;
  }
  CMapBase& operator=(CMapBase&& other) noexcept {
    if (this == &other) return *this;
    clear();
    root = other.root;
    count = other.count;
    other.root = nullptr;
    other.count = 0;
    return *this;
  }

  /// Releases every entry; an empty map is not touched.
  void clear() noexcept {
    if (!root) return;
    freeAllChilds(static_cast<CNodeData*>(root));
    root = nullptr;
    count = 0;
  }

  /// The node of an equal key, unchanged; otherwise a new entry for key (value default-made).
  /// key may be anything K is made from (a plain text for string keys, an enumeration for int).
  template <class U>
  CNodeData* insertNode(const U& key) {
    CNode* parentNode = nullptr;
    int side = 0;
    for (CNode* n = root; n;) {
      side = CValueOrder::compare(data(n)->key, key);
      if (side == 0) return data(n);
      parentNode = n;
      n = side > 0 ? n->left : n->right;
    }
    return linkNewNode(key, parentNode, side);
  }

  /// As insertNode, for keys that mostly come in ascending order: a key above the largest one
  /// is linked right of it after one comparison instead of a search from the root.
  template <class U>
  CNodeData* insertNodeAscending(const U& key) {
    if (root) {
      CNode* const largest = rightmost(root);
      if (CValueOrder::compare(data(largest)->key, key) < 0) return linkNewNode(key, largest, -1);
    }
    return insertNode(key);
  }

  /// The value of key, inserting the key first when it is absent.
  template <class U>
  V& operator[](const U& key) {
    return insertNode(key)->value;
  }

  /// The node of an equal key, or null.
  template <class U>
  CNodeData* findNode(const U& key) const {
    for (CNode* n = root; n;) {
      const int c = CValueOrder::compare(data(n)->key, key);
      if (c == 0) return data(n);
      n = c > 0 ? n->left : n->right;
    }
    return nullptr;
  }

  /// The position of an equal key, or end.
  template <class U>
  iterator find(const U& key) const {
    return iterator(findNode(key));
  }

  /// The node of an equal key, else of the largest smaller key, else (every key is larger) of
  /// the smallest key; null for an empty map.
  template <class U>
  CNodeData* findNodeEqualOrSmaller(const U& key) const {
    if (!root) return nullptr;
    CNode* candidate = root;
    for (CNode* n = root; n;) {
      const int c = CValueOrder::compare(data(n)->key, key);
      if (c == 0) return data(n);
      if (c > 0) {
        n = n->left;
      } else {
        candidate = n;
        n = n->right;
      }
    }
    if (CValueOrder::compare(data(candidate)->key, key) > 0) return data(leftmost(root));
    return data(candidate);
  }

  /// Removes the entry of an equal key; an absent key changes nothing.
  template <class U>
  void erase(const U& key) {
    if (CNodeData* n = findNode(key)) eraseNode(n);
  }

  /// Removes the entry at a known node of this map (for instance the one an iterator has just
  /// left); every other node, iterator and value reference stays valid.
  void eraseNode(CNodeData* n) noexcept {
    deleteNode(n);
    destroyNode(n);
    --count;
  }

  /// The smallest key's position, or end for an empty map.
  iterator begin() const noexcept { return iterator(leftmost(root)); }
  /// The end position.
  iterator end() const noexcept { return iterator(); }
  /// The largest key's position, or end for an empty map.
  iterator back() const noexcept { return iterator(rightmost(root)); }

  /// Deep copy of the subtree at s, hung under parentNode; returns the copy's root.
  CNodeData* copyNode(const CNodeData* s, CNode* parentNode) {
    void* block = Allocator::allocmem(sizeof(CNodeData));
    auto* node = ::new (block) CNodeData(*s, parentNode);
    if (s->left) node->left = copyNode(data(s->left), node);
    if (s->right) node->right = copyNode(data(s->right), node);
    return node;
  }

  /// Destroys and releases the subtree at n: left, then right, then n itself.
  static void freeAllChilds(CNodeData* n) noexcept {
    if (n->left) freeAllChilds(data(n->left));
    if (n->right) freeAllChilds(data(n->right));
    destroyNode(n);
  }

 private:
  /// A new entry for key as the child of parentNode on side (> 0: left, < 0: right; no parent:
  /// the root), balanced into the tree.
  template <class U>
  CNodeData* linkNewNode(const U& key, CNode* parentNode, int side) {
    void* block = Allocator::allocmem(sizeof(CNodeData));
    auto* node = ::new (block) CNodeData(key);
    node->parent = parentNode;
    if (!parentNode)
      root = node;
    else if (side > 0)
      parentNode->left = node;
    else
      parentNode->right = node;
    insertFixup(node);
    ++count;
    return node;
  }
  static CNodeData* data(CNode* n) noexcept { return static_cast<CNodeData*>(n); }
  static const CNodeData* data(const CNode* n) noexcept { return static_cast<const CNodeData*>(n); }
  static void destroyNode(CNodeData* n) noexcept {
    n->~CNodeData();
    Allocator::freemem(n);
  }
};

}  // namespace qen
