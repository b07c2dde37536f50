// The product information list: entries read from the children of ".plugins", the first one
// published at the start, stepping forward and back with wrap-around, an entry without
// address, views following the published attributes through references, and the two ways the
// list fails to build.
#include <string>
#include <vector>

#include "CViewTestSupport.h"
#include "UI/Controls/CPluginInfoList.h"

namespace qen::test {
namespace {

/// An entry of the mark-up; an empty value leaves the attribute out.
markup::Node item(const std::string& title, const std::string& url, const std::string& text, const char* tag = "plugin-infolist-item") {
  // Builds a list control from generated mark-up and checks the title, url and text it publishes
  // for its current entry. The fixture registers creators for the list and entry tags. It then
  // loads a root view holding the list, beside a recorder whose "a" refers to the list's current
  // title. Each test builds the list once, fires "sel-next" or "sel-prev" through step, and reads
  // back the index and the three published strings. The last test checks the messages of the two
  // builds that fail.
  Attributes attributes;
  if (!title.empty()) attributes.push_back({"title", title});
  if (!url.empty()) attributes.push_back({"url", url});
  if (!text.empty()) attributes.push_back({"text", text});
  return node(tag, "", attributes);
}

/// Ten products "Product 1" to "Product 10".
std::vector<markup::Node> tenProducts() {
  std::vector<markup::Node> items;
  // The loop runs from 1 to 10 inclusive, so index 0 holds "Product 1" and index 9 holds "Product
  // 10".
  for (int i = 1; i <= 10; ++i) {
    const std::string n = std::to_string(i);
    items.push_back(item("Product " + n, "https://example.org/p" + n, "Text of product " + n + "."));
  }
  return items;
}

class PluginInfoList : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    // Both creators must be registered before any load, so that loadList can resolve the list tag
    // and the entry tag.
    addCreator("ui:plugin-infolist", &CPluginInfoList::create, &CPluginInfoList::registerHandlers);
    // The entries are plain objects whose attributes the list reads; a test below shows that an
    // entry tagged "core:object" counts as well.
    addCreator("plugin-infolist-item", &CObject::create, &CObject::registerHandlers);
  }
  /// The list "ui.main.list" holding children, with a recorder whose "a" follows the title.
  CErrorCode loadList(std::vector<markup::Node> children) {
    // The list is given empty current-* attributes to publish into. The recorder sits beside the
    // root as "ui.card", and its reference names the list by its full path.
    return load({drawnRoot("main", 200, 100, {},
                           {node("ui:plugin-infolist", "list",
                                 {{"placement", "top"}, {"current-text", ""}, {"current-title", ""}, {"current-url", ""}},
                                 std::move(children))}),
                 node("test:recorder", "card", {{"a", "{*/ui.main.list current-title}"}})});
  }
  void buildList(std::vector<markup::Node> items) {
    // The entries must sit under a child named "plugins"; a container under any other name fails
    // with "Unable to find object '.plugins'".
    CErrorCode err = loadList({node("core:object", "plugins", {}, std::move(items))});
    // An ASSERT in a void helper leaves only the helper, so the test body still runs after a
    // failed build.
    ASSERT_FALSE(err) << lines(err);
  }
  CPluginInfoList* list() const { return get<CPluginInfoList>("ui.main.list"); }
  /// The published entry: title, url, text.
  std::vector<std::string> shown() const {
    return {str(list()->getStringAttribute("current-title")), str(list()->getStringAttribute("current-url")),
            str(list()->getStringAttribute("current-text"))};
  }
  void step(const char* event, int times = 1) {
    for (int i = 0; i < times; ++i) ASSERT_FALSE(list()->runEvent(event)) << event;
  }
};

TEST_F(PluginInfoList, TheFirstEntryIsShownAtTheStart) {
  buildList(tenProducts());
  EXPECT_EQ(list()->getEntries().getItemCount(), 10);
  EXPECT_EQ(list()->getCurrentIndex(), 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Product 1", "https://example.org/p1", "Text of product 1."}));
}

TEST_F(PluginInfoList, SteppingWrapsAroundAtBothEnds) {
  // The cases run on one list built before the loop, so their steps add up. Nine "sel-next" from 0
  // reach 9 ("Product 10"), and one more wraps to 0. One "sel-prev" from 0 wraps back to 9, and
  // nine more reach 0.
  struct Case {
    const char* event;
    int times;
    int index;
    const char* title;
  } cases[] = {{"sel-next", 9, 9, "Product 10"}, {"sel-next", 1, 0, "Product 1"}, {"sel-prev", 1, 9, "Product 10"},
               {"sel-prev", 9, 0, "Product 1"}};
  buildList(tenProducts());
  for (const Case& c : cases) {
    step(c.event, c.times);
    EXPECT_EQ(list()->getCurrentIndex(), c.index) << c.event << " x" << c.times;
    EXPECT_EQ(shown()[0], c.title);
  }
}

TEST_F(PluginInfoList, ViewsReferringToTheListFollowIt) {
  buildList(tenProducts());
  auto* card = get<CRecorder>("ui.card");
  ASSERT_TRUE(card);
  EXPECT_EQ(str(card->getStringAttribute("a")), "Product 1");
  // One step back from index 0 wraps to 9, and the recorder's reference then yields "Product 10"
  // with no further call.
  step("sel-prev");
  EXPECT_EQ(str(card->getStringAttribute("a")), "Product 10");
}

TEST_F(PluginInfoList, OneEntryStaysShownWhicheverWayItSteps) {
  buildList({item("Solo", "https://example.org/solo", "The only one.")});
  // With one entry both directions wrap straight back to index 0.
  for (const char* event : {"sel-next", "sel-prev"}) {
    step(event);
    EXPECT_EQ(list()->getCurrentIndex(), 0) << event;
    EXPECT_EQ(shown(), (std::vector<std::string>{"Solo", "https://example.org/solo", "The only one."})) << event;
  }
}

TEST_F(PluginInfoList, MissingAttributesPublishTheEmptyTextAndAnyTagCounts) {
  // The first entry has no url. The second has only a url and uses another tag. Each attribute
  // left out is published as an empty string.
  buildList({item("No address", "", "Nowhere to go."), item("", "https://example.org/x", "", "core:object")});
  EXPECT_EQ(shown(), (std::vector<std::string>{"No address", "", "Nowhere to go."}));
  step("sel-next");
  EXPECT_EQ(shown(), (std::vector<std::string>{"", "https://example.org/x", ""}));
}

TEST_F(PluginInfoList, AListWithoutProductsFailsToBuild) {
  // Each case loads a fresh list. An empty "plugins" container and a container with another name
  // each give their own message.
  struct Case {
    std::vector<markup::Node> children;
    const char* message;
  } cases[] = {{{node("core:object", "plugins")}, "No plugins on the plugin info list."},
               {{node("core:object", "others", {}, {item("A", "u", "t")})}, "Unable to find object '.plugins'"}};
  for (const Case& c : cases) {
    CErrorCode err = loadList(c.children);
    ASSERT_TRUE(err) << c.message;
    EXPECT_NE(lines(err).find(c.message), std::string::npos) << lines(err);
    // The error's text also carries the path of the list's source file.
    EXPECT_NE(lines(err).find("Sources/UI/Controls/CPluginInfoList"), std::string::npos) << lines(err);
  }
}

}  // namespace
}  // namespace qen::test
