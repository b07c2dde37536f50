/*
 * Tests CObjectKeeper on a small tree: when the keeper is destroyed it calls release on the held
 * pointer, and detach hands the tree back and leaves the keeper empty. CNodeStub is a minimal node
 * that releases its children from the last one, removes itself from its parent, writes its name to
 * g_log and deletes itself.
 */
#include "Core/CObjectKeeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qen {
namespace {

std::vector<std::string> g_log;

// Just enough of a tree node to be torn down by release().
struct CNodeStub {
  explicit CNodeStub(std::string name, CNodeStub* parent = nullptr) : name(std::move(name)), parent(parent) {
    if (parent) parent->children.push_back(this);
  }
  void release() {
    while (!children.empty()) children.back()->release();
    // pop_back removes this node because children release from the back, so the node releasing is
    // always its parent's last child.
    if (parent) parent->children.pop_back();
    g_log.push_back(name);
    // Nodes must be heap-allocated, since release ends in delete this.
    delete this;
  }
  std::string name;
  CNodeStub* parent;
  std::vector<CNodeStub*> children;
};

TEST(CObjectKeeper, ReleasesHeldTreeLastChildFirst) {
  g_log.clear();
  {
    CObjectKeeper<CNodeStub*> keeper(new CNodeStub("parent"));
    // The node registers itself in the parent's children, so the parent owns it and no pointer is
    // kept.
    new CNodeStub("first", keeper.get());
    new CNodeStub("second", keeper.get());
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"second", "first", "parent"}));
}

TEST(CObjectKeeper, DetachedTreeIsLeftAlone) {
  g_log.clear();
  CNodeStub* tree;
  {
    CObjectKeeper<CNodeStub*> keeper(new CNodeStub("root"));
    tree = keeper.detach();
    // After detach the keeper holds null, so its destructor releases nothing.
    EXPECT_EQ(keeper.get(), nullptr);
  }
  EXPECT_TRUE(g_log.empty());
  tree->release();
  EXPECT_EQ(g_log, (std::vector<std::string>{"root"}));
  CObjectKeeper<CNodeStub*> empty;  // goes away without releasing anything
}

}  // namespace
}  // namespace qen
