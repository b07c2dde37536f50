// The what's-new list: a heading per release of the shared tree, separator lines between
// releases and one marked item per note.
#include <string>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CTextWrapper.h"

namespace qen::test {
namespace {

using Lines = std::vector<std::string>;

// Each test builds one list under root and hangs releases off the shared root, which is where the
// list reads them.
class CDynListWhatsNewTest : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("content", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:dynlist-whats-new", &CDynListWhatsNew::create, &CObject::registerHandlers);
    list = make<CDynListWhatsNew>(root, "ui:dynlist-whats-new", "dynlist-whats-new");
  }
  /// A child of the shared root named name, with a version and a date (none when null) and one
  /// note group "p" per note, each holding a "content" with the note.
  void release(const char* name, const char* version, const char* date, const Lines& notes) {
    CObject* made = make(CObject::SharedObject.get(), "core:object", name);
    ASSERT_FALSE(made->setAttribute("version", version, false));
    // The date is optional; without one the heading keeps the comma followed by an empty date.
    if (date) { ASSERT_FALSE(made->setAttribute("date", date, false)); }
    for (const std::string& note : notes) {
      // Each note is a "p" group whose "content" child holds the note as its value; the list turns
      // it into one marked item.
      CObject* group = make(made, "core:object", "p");
      CObject* content = make(group, "content", "content");
      ASSERT_FALSE(content->setAttribute("value", note.c_str(), false));
    }
  }
  Lines items() {
    CStructArray<CString, 32> generated;
    list->getListItems(0, generated, false);
    Lines result;
    for (int i = 0; i < generated.getItemCount(); ++i) result.push_back(str(generated[i]));
    return result;
  }

  CDynListWhatsNew* list = nullptr;
};

const std::string Marker = "[IMG=is.button#DynListCircle:ListItemMarker] ";

// Eight releases of two notes give 8 headings, 7 separators and 16 notes, 31 items in all, in the
// order the releases were made.
TEST_F(CDynListWhatsNewTest, EightReleasesGiveEightHeadingsAndSevenSeparators) {
  const char* dates[] = {"07-feb-2015", "12-nov-2014", "03-jul-2014", "21-mar-2014",
                         "09-dec-2013", "30-aug-2013", "15-may-2013", "01-feb-2013"};
  for (int k = 0; k < 8; ++k) {
    const std::string version = "2." + std::to_string(7 - k);
    release("whatsnew", version.c_str(), dates[k], {"Note " + std::to_string(k) + "a", "Note " + std::to_string(k) + "b"});
  }
  const Lines got = items();
  int headings = 0, separators = 0, notes = 0;
  for (const std::string& item : got) {
    if (item.rfind("[B]Version ", 0) == 0) ++headings;
    if (item == str(CTextWrapper::SeparatorLine)) ++separators;
    if (item.rfind(Marker, 0) == 0) ++notes;
  }
  EXPECT_EQ(headings, 8);
  EXPECT_EQ(separators, 7);
  EXPECT_EQ(notes, 16);
  ASSERT_EQ(got.size(), 31u);
  EXPECT_EQ(got[0], "[B]Version 2.7, 07-feb-2015[/B]");
  EXPECT_EQ(got[1], Marker + "Note 0a");
  EXPECT_EQ(got[2], Marker + "Note 0b");
  EXPECT_EQ(got[3], str(CTextWrapper::SeparatorLine));
  EXPECT_EQ(got[4], "[B]Version 2.6, 12-nov-2014[/B]");
  EXPECT_EQ(got.back(), Marker + "Note 7b");
}

TEST_F(CDynListWhatsNewTest, ReleasesAreChildrenNamedWhatsnewAnything) {
  // The "history" child gives no items but still counts by position, so a separator precedes the
  // first release; a release without notes gives only its heading.
  release("history", "0.1", "x", {"old"});
  release("whatsnewer", "3.0", "01-jan-2016", {});
  release("whatsnew", "2.0", nullptr, {"first"});
  const std::string separator = str(CTextWrapper::SeparatorLine);
  EXPECT_EQ(items(), (Lines{separator, "[B]Version 3.0, 01-jan-2016[/B]", separator, "[B]Version 2.0, [/B]",
                            Marker + "first"}))
      << "separators go by position among all children";
}

TEST_F(CDynListWhatsNewTest, ItemsAlreadyThereAreDroppedAndEveryListIdIsTheSame) {
  release("whatsnew", "1.0", "d", {"n"});
  CStructArray<CString, 32> generated;
  generated.add(CString("stale"));
  // generateList drops the stale item, and any list id, here 7 or 3, gives the same heading and
  // note.
  list->generateList(7, generated);
  ASSERT_EQ(generated.getItemCount(), 2);
  EXPECT_EQ(str(generated[0]), "[B]Version 1.0, d[/B]");
  EXPECT_EQ(list->getListItemCount(3), 2);
  EXPECT_EQ(list->getCachedListCount(), 0) << "no marks are recorded";
}

TEST_F(CDynListWhatsNewTest, NoSharedTreeGivesNoItems) {
  // With the shared root gone the list yields nothing.
  CObject::SharedObject.reset();
  EXPECT_TRUE(items().empty());
}

}  // namespace
}  // namespace qen::test
