// Resolving a late-bound reference (attribute read, tree walk, type check, change test) beside
// the same look-up written by hand and beside a std::map look-up of the same dotted name.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace {

using qen::CObject;
using qen::CString;

/// A small tree "panel.group.knob" under a private root, with an owner naming the knob.
struct CTree {
  CTree() {
    qen::CObjectHandlers* handlers = new qen::CObjectHandlers;
    CObject::registerHandlers(*handlers);
    CObject::Creators[CString("bench:node")] = qen::CObjectCreator{&CObject::create, handlers};
    root = new CObject;
    root->initRoot(nullptr);
    CObject* panel = add(root, "panel");
    CObject* group = add(panel, "group");
    add(group, "knob");
    owner = add(root, "owner");
    (void)owner->setAttribute(CString("knob"), "panel.group.knob", true);
  }
  ~CTree() {
    root->release();
    for (auto it = CObject::Creators.begin(); it != CObject::Creators.end(); ++it) delete it.value().handlers;
    CObject::Creators.clear();
  }
  static CObject* add(CObject* parent, const char* name) {
    CObject* child = nullptr;
    (void)parent->addChild(child, "bench:node", name, false);
    return child;
  }
  CObject* root = nullptr;
  CObject* owner = nullptr;
};

void resolveTarget(benchmark::State& state) {
  CTree tree;
  qen::CTarget<CObject*> target;
  target.bindByAttr(tree.owner, "knob", "", nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(target.get());
}

void resolveByHand(benchmark::State& state) {
  CTree tree;
  const CString attr("knob");
  for (auto _ : state)
    benchmark::DoNotOptimize(tree.owner->findObjectInternal(tree.owner->getStringAttribute(attr)));
}

void stdMapReference(benchmark::State& state) {
  std::map<std::string, void*> names{{"owner", nullptr}, {"panel", nullptr}, {"panel.group", nullptr},
                                     {"panel.group.knob", &state}};
  const std::string attr = "panel.group.knob";
  for (auto _ : state) {
    std::string name = attr;  // the tree look-up copies the name it walks, as this does
    benchmark::DoNotOptimize(names.find(name)->second);
  }
}

}  // namespace

BENCHMARK(resolveTarget);
BENCHMARK(resolveByHand);
BENCHMARK(stdMapReference);
