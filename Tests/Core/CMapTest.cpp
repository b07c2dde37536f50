/*
 * Tests a red-black tree map. Entries go in through operator[], insertNode and
 * insertNodeAscending, are found through findNode, find, findNodeEqualOrSmaller and bidirectional
 * iterators, and leave through erase, eraseNode and clear. expectValidTree walks the nodes to
 * check parent links, colours, black heights, key order and count, and the random test also
 * compares contents with std::map. Nodes stay in place across other erasures, which held iterators
 * and value pointers rely on, and copies own their values independently.
 */
#include "Core/CMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "Core/CArray.h"
#include "Core/CPtrKeeper.h"
#include "Core/cptr.h"

namespace qen {
namespace {

using Node = CMapFuncClass::CNode;

// Checks every structural promise of the tree and returns its black height (-1 on failure).
template <class K, class V>
int checkSubtree(const CMap<K, V>& map, const Node* n, const Node* parent, int& nodes,
                 bool checkOrder) {
  // A null child counts as a black leaf, so a lone black node has black height 2.
  if (!n) return 1;
  ++nodes;
  EXPECT_EQ(n->parent, parent);
  EXPECT_TRUE(n->colour == CMapFuncClass::Red || n->colour == CMapFuncClass::Black);
  if (n->colour == CMapFuncClass::Red) {
    EXPECT_FALSE(n->left && n->left->colour == CMapFuncClass::Red) << "red node with red child";
    EXPECT_FALSE(n->right && n->right->colour == CMapFuncClass::Red) << "red node with red child";
  }
  using Data = typename CMap<K, V>::CNodeData;
  // Tree nodes are the base of the map's node data, so the downcast reaches the key.
  const auto keyOf = [](const Node* node) { return static_cast<const Data*>(node)->key; };
  if (checkOrder && n->left) {
    EXPECT_LT(keyOf(n->left), keyOf(n));
  }
  if (checkOrder && n->right) {
    EXPECT_GT(keyOf(n->right), keyOf(n));
  }
  const int l = checkSubtree(map, n->left, n, nodes, checkOrder);
  const int r = checkSubtree(map, n->right, n, nodes, checkOrder);
  // Every path through a node must pass the same number of black nodes; the node adds itself only
  // if black.
  EXPECT_EQ(l, r) << "black heights differ";
  return l + (n->colour == CMapFuncClass::Black ? 1 : 0);
}

template <class K, class V>
void expectValidTree(const CMap<K, V>& map, bool checkOrder = true) {
  if (map.root) {
    EXPECT_EQ(map.root->colour, CMapFuncClass::Black);
  }
  int nodes = 0;
  checkSubtree(map, map.root, nullptr, nodes, checkOrder);
  // count must equal the nodes reached from the root, so a detached or lost node shows here.
  EXPECT_EQ(nodes, map.count);
}

// Nodes on the longest root-to-leaf path; an empty tree is 0.
int height(const Node* n) { return n ? 1 + std::max(height(n->left), height(n->right)) : 0; }

template <class K, class V>
std::vector<K> keysOf(const CMap<K, V>& map) {
  std::vector<K> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

// On an empty map back() equals end(), and erase, clear and copying are harmless.
TEST(CMap, EmptyMapHasNothingToFind) {
  CMap<int, int> map;
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(map.back(), map.end());
  EXPECT_EQ(map.find(3), map.end());
  EXPECT_EQ(map.findNode(3), nullptr);
  EXPECT_EQ(map.findNodeEqualOrSmaller(3), nullptr);
  map.erase(3);
  map.clear();
  EXPECT_EQ(map.count, 0);
  EXPECT_EQ(map.root, nullptr);
  const CMap<int, int> copy(map);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(copy.root, nullptr);
}

// operator[] adds an absent key and returns a reference into the node's value, so a second call
// finds the same storage.
TEST(CMap, IndexingInsertsAbsentKeyOnce) {
  CMap<int, int> map;
  map[7] = 70;
  EXPECT_EQ(map.count, 1);
  int& value = map[7];
  EXPECT_EQ(value, 70);
  EXPECT_EQ(map.count, 1);
  EXPECT_EQ(&value, &map.findNode(7)->value);
}

// A new double value starts value-initialised at 0.
TEST(CMap, FreshPlainValueStartsAtZero) {
  CMap<int, double> map;
  EXPECT_EQ(map[1], 0.0);
}

// insertNode on a present key returns the node it already has and leaves its value alone.
TEST(CMap, InsertNodeOnPresentKeyReturnsSameNode) {
  CMap<int, int> map;
  auto* node = map.insertNode(5);
  node->value = 50;
  EXPECT_EQ(map.insertNode(5), node);
  EXPECT_EQ(node->value, 50);
  EXPECT_EQ(map.count, 1);
}

TEST(CMap, EraseOfAbsentKeyChangesNothing) {
  CMap<int, int> map;
  for (int k : {1, 2, 3}) map[k] = k * 10;
  map.erase(4);
  EXPECT_EQ(map.count, 3);
  EXPECT_EQ(keysOf(map), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(map[2], 20);
}

TEST(CMap, IntKeysInSignedOrder) {
  CMap<int, int> map;
  for (int k : {-5, 3, 0}) map[k] = 0;
  EXPECT_EQ(keysOf(map), (std::vector<int>{-5, 0, 3}));
}

enum class EColour { Red = 2, Green = 1 };

TEST(CMap, EnumerationConvertsToIntKey) {
  CMap<int, int> map;
  map.insertNode(static_cast<int>(EColour::Red))->value = 1;
  EXPECT_NE(map.findNode(2), nullptr);
}

TEST(CMap, PointerKeysInUnsignedAddressOrder) {
  int items[3];
  CMap<int*, int> map;
  for (int* p : {&items[2], &items[0], &items[1]}) map[p] = 0;
  EXPECT_EQ(keysOf(map), (std::vector<int*>{&items[0], &items[1], &items[2]}));

  // An address with the top bit set sorts after a low one, as an unsigned number.
  CMap<void*, int> high;
  high[reinterpret_cast<void*>(~std::uintptr_t(0) - 15)] = 1;
  high[reinterpret_cast<void*>(std::uintptr_t(16))] = 2;
  // begin() is the lowest key, the address 16, whose value is 2.
  EXPECT_EQ(high.begin().value(), 2);
}

// A cptr key can be found and inserted by the raw pointer it wraps; begin() holds the lower of the
// two addresses.
TEST(CMap, CptrKeysFoundByRawPointer) {
  int a = 0, b = 0;
  CMap<cptr<int*>, int> map;
  map[cptr<int*>(&b)] = 2;
  map.insertNode(&a)->value = 1;
  EXPECT_EQ(map.findNode(&b)->value, 2);
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.begin().key(), cptr<int*>(&a < &b ? &a : &b));
}

TEST(CMap, FindNodeEqualOrSmallerWithDoubleKeys) {
  CMap<double, int> map;
  for (double k : {1.0, 2.0, 4.0}) map[k] = int(k);
  const struct {
    double sought;
    double found;
  } cases[] = {{3.0, 2.0}, {2.0, 2.0}, {10.0, 4.0}, {0.5, 1.0}, {1.0, 1.0}, {4.0, 4.0}};
  for (const auto& c : cases) {
    auto* node = map.findNodeEqualOrSmaller(c.sought);
    ASSERT_NE(node, nullptr) << c.sought;
    EXPECT_EQ(node->key, c.found) << c.sought;
  }
}

// NaN compares false with everything, so each insert adds a new node beside 1.0 (count 3) and find
// never matches it.
TEST(CMap, NaNKeyEqualsNoKey) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CMap<double, int> map;
  map[1.0] = 1;
  auto* first = map.insertNode(nan);
  auto* second = map.insertNode(nan);
  EXPECT_NE(first, second);
  EXPECT_EQ(map.count, 3);
  EXPECT_EQ(map.find(nan), map.end());
  expectValidTree(map, false);  // NaN keys have no place in any order
}

// Keys 1..15 leave a root with two children. Erasing it must unlink the successor node itself
// rather than move its data. That way the iterator, node and value pointer taken before stay
// valid, and iteration goes on from key+1.
TEST(CMap, RemovingNodeWithTwoChildrenKeepsSuccessorNode) {
  CMap<int, int> map;
  for (int k = 1; k <= 15; ++k) map[k] = k * 100;
  Node* withTwo = map.root;
  ASSERT_TRUE(withTwo->left && withTwo->right);
  const int key = static_cast<CMap<int, int>::CNodeData*>(withTwo)->key;
  auto successor = map.find(key);
  ++successor;
  auto* successorNode = successor.node();
  int* successorValue = &successor.value();

  map.erase(key);
  expectValidTree(map);
  EXPECT_EQ(map.findNode(key + 1), successorNode);
  EXPECT_EQ(successor.key(), key + 1);
  EXPECT_EQ(&successor.value(), successorValue);
  EXPECT_EQ(*successorValue, (key + 1) * 100);
  std::vector<int> rest;
  for (; successor != map.end(); ++successor) rest.push_back(successor.key());
  std::vector<int> expected;
  for (int k = key + 1; k <= 15; ++k) expected.push_back(k);
  EXPECT_EQ(rest, expected);
}

TEST(CMap, RemovingEachEntryAfterAdvancingEmptiesMap) {
  CMap<int, int> map;
  // 37 shares no factor with 200, so (k*37)%200 puts each of 0..199 in once.
  for (int k = 0; k < 200; ++k) map[(k * 37) % 200] = k;
  std::vector<int> visited;
  for (auto it = map.begin(); it != map.end();) {
    auto* node = it.node();
    visited.push_back(it.key());
    // The iterator moves on before eraseNode frees the node it pointed at.
    ++it;
    map.eraseNode(node);
  }
  EXPECT_EQ(map.count, 0);
  EXPECT_EQ(map.root, nullptr);
  ASSERT_EQ(visited.size(), 200u);
  for (int k = 0; k < 200; ++k) EXPECT_EQ(visited[k], k);
}

TEST(CMap, WalkingBackwardsVisitsDescendingKeys) {
  CMap<int, int> map;
  for (int k : {4, 1, 3, 5, 2}) map[k] = 0;
  std::vector<int> keys;
  auto it = map.back();
  // back() is the largest key; stepping below the smallest gives end().
  for (; it != map.end(); --it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<int>{5, 4, 3, 2, 1}));
}

TEST(CMap, AscendingInsertsStayWithinHeightBound) {
  for (int n : {1, 2, 3, 7, 100, 1000, 4096}) {
    CMap<int, int> map;
    for (int k = 1; k <= n; ++k) map[k] = k;
    expectValidTree(map);
    // A red-black tree's height is at most 2·log2(n+1); for 4096 ascending keys that is about 24.
    EXPECT_LE(height(map.root), 2 * std::log2(n + 1.0)) << n;
  }
}

// Keys mostly ascending, some below the largest and some already present: the same entries and
// the same valid tree as inserting them one by one from the root.
TEST(CMap, AscendingInsertsFindPresentKeysAndPlaceSmallerOnes) {
  CMap<int, int> ascending, searched;
  for (int key : {10, 20, 30, 5, 40, 30, 25, 50, 50, 1, 60}) {
    const int countBefore = ascending.count;
    auto* node = ascending.insertNodeAscending(key);
    auto* other = searched.insertNode(key);
    ASSERT_EQ(node->key, key);
    EXPECT_EQ(ascending.count, searched.count) << key;
    // A key already present keeps the value set on its earlier round.
    if (ascending.count == countBefore) {
      EXPECT_EQ(node->value, key) << "a present key keeps its entry";
    }
    node->value = key;
    other->value = key;
    expectValidTree(ascending);
  }
  auto it = searched.begin();
  for (auto entry = ascending.begin(); entry != ascending.end(); ++entry, ++it) EXPECT_EQ(entry.key(), it.key());
  EXPECT_EQ(it, searched.end());
}

TEST(CMap, RandomInsertsAndErasesMatchStdMapAndKeepInvariants) {
  // Fixed seed: two in three steps assign and one in three erases, over 2000 keys, with the tree
  // checked every 997 steps.
  std::mt19937 random(12345);
  CMap<int, int> map;
  std::map<int, int> reference;
  for (int step = 0; step < 20000; ++step) {
    const int key = int(random() % 2000);
    switch (random() % 3) {
      case 0:
      case 1:
        map[key] = step;
        reference[key] = step;
        break;
      default:
        map.erase(key);
        reference.erase(key);
    }
    if (step % 997 == 0) expectValidTree(map);
  }
  expectValidTree(map);
  ASSERT_EQ(map.count, int(reference.size()));
  auto it = map.begin();
  for (const auto& [key, value] : reference) {
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it.key(), key);
    EXPECT_EQ(it.value(), value);
    ++it;
  }
  EXPECT_EQ(it, map.end());
  // Empty it again in random order.
  std::vector<int> keys;
  for (const auto& entry : reference) keys.push_back(entry.first);
  // Erasing in random order down to an empty tree, whose root must end null.
  std::shuffle(keys.begin(), keys.end(), random);
  for (size_t i = 0; i < keys.size(); ++i) {
    map.erase(keys[i]);
    if (i % 101 == 0) expectValidTree(map);
  }
  EXPECT_EQ(map.count, 0);
  EXPECT_EQ(map.root, nullptr);
}

TEST(CMap, IteratorSurvivesRemovalOfOtherEntries) {
  std::mt19937 random(99);
  CMap<int, int> map;
  for (int k = 0; k < 500; ++k) map[k] = k;
  // held must keep its node and value address while 400 random erasures rebalance around it.
  auto held = map.find(250);
  int* value = &held.value();
  for (int i = 0; i < 400; ++i) {
    const int key = int(random() % 500);
    if (key != 250) map.erase(key);
  }
  expectValidTree(map);
  EXPECT_EQ(held.key(), 250);
  EXPECT_EQ(&held.value(), value);
  EXPECT_EQ(map.findNode(250), held.node());
  int previous = 250;
  for (++held; held != map.end(); ++held) {
    EXPECT_GT(held.key(), previous);
    previous = held.key();
  }
}

TEST(CMap, CopiesAreIndependent) {
  CMap<int, CArray<int, 32>> source;
  for (int k = 0; k < 50; ++k) source[k].add(k);
  // Copy construction and assignment both deep-copy the CArray values; the assignment also drops
  // key 999 that was there before.
  CMap<int, CArray<int, 32>> copy(source);
  CMap<int, CArray<int, 32>> assigned;
  assigned[999].add(1);
  assigned = source;
  for (auto* m : {&copy, &assigned}) {
    expectValidTree(*m);
    EXPECT_EQ(m->count, 50);
    EXPECT_EQ(keysOf(*m), keysOf(source));
    EXPECT_EQ(m->findNode(999), nullptr);
  }
  // Changes to source after copying reach neither copy.
  source[10][0] = -1;
  source.erase(20);
  EXPECT_EQ(copy[10][0], 10);
  EXPECT_EQ(assigned.findNode(20)->value[0], 20);
  {
    // Destroying a copy of copy leaves copy's 50 entries.
    CMap<int, CArray<int, 32>> dropped(copy);
  }
  EXPECT_EQ(copy.count, 50);
}

TEST(CMap, SelfAssignmentKeepsContent) {
  CMap<int, int> map;
  for (int k = 0; k < 10; ++k) map[k] = k;
  CMap<int, int>& alias = map;
  // Assigning a map to itself must not empty it first.
  map = alias;
  EXPECT_EQ(map.count, 10);
  expectValidTree(map);
  EXPECT_EQ(map[9], 9);
}

struct CTracked {
  // Counts its own destructions through the shared counter.
  explicit CTracked(int* deaths) : deaths(deaths) {}
  ~CTracked() { ++*deaths; }
  int* deaths;
};

// CPtrKeeper values delete their object: one death on erase, four more on clear, and a sixth when
// the map ends. Raw pointer and cptr values leave borrowed alive.
TEST(CMap, ClearAndDestructionDeleteKeeperValuesOnly) {
  int deaths = 0;
  {
    CMap<int, CPtrKeeper<CTracked*>> owning;
    for (int k = 0; k < 5; ++k) owning[k] = new CTracked(&deaths);
    owning.erase(0);
    EXPECT_EQ(deaths, 1);
    owning.clear();
    EXPECT_EQ(deaths, 5);
    owning[1] = new CTracked(&deaths);
  }
  EXPECT_EQ(deaths, 6);

  CTracked borrowed(&deaths);
  {
    CMap<int, CTracked*> plain;
    CMap<int, cptr<CTracked*>> refs;
    plain[1] = &borrowed;
    refs[1] = &borrowed;
  }
  EXPECT_EQ(deaths, 6);
}

}  // namespace
}  // namespace qen
