#pragma once
// Views without the concrete view class: a small view on the input layer with a clock the test
// sets and a count of visibility updates, and a fixture that builds a view tree from a mark-up
// document under a private root, beside an object "win" that stands for the window (it sends
// "render"). The interface scale is 1 unless a test changes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "../Other/ResourceSetTestSupport.h"
#include "Core/CApplication.h"
#include "Core/CConsoleCapture.h"
#include "Core/CSharedAttribute.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CViewBaseCtlEvents.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"
#include "ViewAreaTestSupport.h"
#include "markup/MarkupWriter.h"

namespace qen::test {

/// Whether the module's creators table makes an object of class T for tag.
template <class T>
bool moduleCreates(const char* tag) {
  for (const auto* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) != tag) continue;
    CObject* object = row->create();
    const bool made = dynamic_cast<T*>(object) != nullptr;
    delete object;
    return made;
  }
  return false;
}

/// A run-time template of name made from body (its tag becomes the tag the template creates):
/// the objects that hosts make for themselves ("ui:ui-param", array objects) come from these.
inline markup::Node runtimeTemplate(std::string name, markup::Node body) {
  body.templateTag = body.tag;
  body.tag = "template";
  body.name = std::move(name);
  body.isTemplate = true;
  return body;
}

/// A view of the input layer: its clock is TestView::Now; it counts (and on request fails) the
/// visibility updates it is told about.
class CTestView : public CViewBaseCtlEvents {
 public:
  static CObject* create() { return new CTestView; }
  static void registerHandlers(CObjectHandlers& handlers) { CViewBaseCtlEvents::registerHandlers(handlers); }

  CErrorCode handleVisibilityUpdate() override {
    ++visibilityUpdates;
    if (failVisibilityUpdate)
      return QEN_ERR({}, getFullName(), "@qenstr_Test_handleVisibilityUpdate The view refused to be shown.");
    return updateDelayedOperations();
  }
  double getTime() override { return Now; }

  /// The clock of every test view, in seconds.
  static inline double Now = 0;
  int visibilityUpdates = 0;
  bool failVisibilityUpdate = false;
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

/// The attributes first, then more (a later value of a name wins when the mark-up is loaded).
inline Attributes with(Attributes first, const Attributes& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

/// The attributes of an overlay at (x, y) of its parent, of width × height, then more.
inline Attributes overlayAt(int x, int y, int width, int height, const Attributes& more = {}) {
  return with({{"placement", "overlay"},
               {"outer-border", "L" + std::to_string(x) + " T" + std::to_string(y)},
               {"width", std::to_string(width)},
               {"height", std::to_string(height)}},
              more);
}

/// A mark-up node.
inline markup::Node node(std::string tag, std::string name, Attributes attributes = {},
                         std::vector<markup::Node> children = {}) {
  return markup::Node{std::move(tag), std::move(name), std::move(attributes), std::move(children), false, {}};
}

/// A test view.
inline markup::Node view(std::string name, Attributes attributes = {}, std::vector<markup::Node> children = {}) {
  return node("test:view", std::move(name), std::move(attributes), std::move(children));
}

/// A root view of width × height pixels whose window is "win".
inline markup::Node rootView(std::string name, int width, int height, Attributes attributes = {},
                             std::vector<markup::Node> children = {}) {
  return view(std::move(name),
              with({{"is-root-view", "true"}, {"window", "win"}, {"width", std::to_string(width)},
                    {"height", std::to_string(height)}},
                   attributes),
              std::move(children));
}

/// A "ui:view-state" child.
inline markup::Node state(std::string name, std::string stateName, Attributes attributes) {
  return node("ui:view-state", std::move(name), with({{"state-name", std::move(stateName)}}, attributes));
}

/// A "ui:view-command" child bound to onEvent.
inline markup::Node command(std::string name, std::string onEvent, Attributes attributes) {
  return node("ui:view-command", std::move(name), with({{"on-event", std::move(onEvent)}}, attributes));
}

/// Compiles the nodes into the document "test/Views.xml" (registered while document holds it) and
/// loads it below root; returns the load's error. The documents of earlier loads into document stay
/// alive as long as it does: their objects may still be in the tree, run-time templates among them,
/// which read their bodies in place.
inline CErrorCode loadViews(CObject& root, std::unique_ptr<CScopedResource>& document, std::vector<markup::Node> nodes) {
  auto next = std::make_unique<CScopedResource>("test/Views.xml",
                                                markup::Writer().compile(node("", "", {}, std::move(nodes))));
  next->keepAlive(std::move(document));
  document = std::move(next);
  return root.loadXMLData(CString("test/Views.xml"), false);
}

/// The object fixture with the view creators, a window object "win", a log capture and the
/// interface scale 1; build() loads a document of views beside the window.
class ViewFixture : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CTestView::Now = 0;
    root->setOwnEventBridge(nullptr);  // listeners on this thread are called directly
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
    addCreator("test:view", &CTestView::create, &CTestView::registerHandlers);
    addCreator("ui:param-data", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:view-command", &CViewCommand::create, &CObject::registerHandlers);
    addCreator("ui:view-state", &CViewState::create, &CObject::registerHandlers);
  }
  /// Loads the nodes under the private root, after a window object "win"; returns the error.
  CErrorCode load(std::vector<markup::Node> nodes) {
    nodes.insert(nodes.begin(), node("test:recorder", "win"));
    return loadViews(*root, document, std::move(nodes));
  }
  /// Loads the nodes, expects success and forgets the log lines of the load.
  void build(std::vector<markup::Node> nodes) {
    CErrorCode err = load(std::move(nodes));
    ASSERT_FALSE(err) << lines(err);
    log.clear();
  }
  /// The view of that full name.
  CTestView* get(const char* name) const { return dynamic_cast<CTestView*>(root->findObject(name)); }
  /// Works off the pending layout of the tree of view.
  void layout(CTestView* anyView) {
    CErrorCode err = anyView->updateDelayedOperations();
    ASSERT_FALSE(err) << lines(err);
  }
  /// One frame's "render" from the window.
  CErrorCode render() { return root->findObject("win")->sendEvent("render", false); }
  /// The log lines captured since the last build.
  std::vector<std::string> logged() const { return logLines(log); }
  std::string attr(const char* object, const char* name) const {
    return str(root->findObject(object)->getStringAttribute(name));
  }

  CConsoleCapture log;
  CScopedInterfaceScale scale{1.0};
  std::unique_ptr<CScopedResource> document;
};

}  // namespace qen::test
