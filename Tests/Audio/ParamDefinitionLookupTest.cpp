// Name prefixes as the registries and the definition look-up compare them: narrow, wide and mixed.
#include <gtest/gtest.h>

#include "Audio/ParamDefinitionLookup.h"

namespace qen {
namespace {

// Both names and prefixes go through this one conversion, so whether a string ends up narrow or
// wide depends only on its bytes.
CString fromUTF8(const char* text) {
  CString s;
  s.assignUTF8(reinterpret_cast<const unsigned char*>(text));
  return s;
}

TEST(ParamDefinitionLookup, BeginsWithComparesNarrowAndWideNames) {
  // Checks that a multibyte sequence really produces a wide string; otherwise the mixed rows below
  // would compare two narrow strings.
  ASSERT_TRUE(fromUTF8("\xE2\x82\xAC").isWideChar());
  struct Case {
    const char* name;
    const char* prefix;
    bool begins;
  };
  // The rows cover an empty prefix (always true), an equal string, a prefix longer than the name,
  // a last-character mismatch, and wide text as the name only, as the prefix only, and as both.
  const Case cases[] = {
      {"plugin.modMain.gain", "plugin.", true},
      {"plugin.modMain.gain", "", true},
      {"plugin.modMain.gain", "plugin.modMain.gain", true},
      {"plugin", "plugin.", false},
      {"plugin.modMain", "plugin.modMaim", false},
      {"plugin.\xE2\x82\xAC.gain", "plugin.", true},
      {"plugin.\xE2\x82\xAC.gain", "plugin,", false},
      {"plugin.modMain", "plugin.\xE2\x82\xAC", false},
      {"plugin.\xE2\x82\xAC.gain", "plugin.\xE2\x82\xAC", true},
      {"plugin.\xE2\x82\xAC.gain", "plugin.\xE2\x82\xAD", false},
      {"plugin.\xC3\xA9.gain", "plugin.\xC3\xA9", true},
      {"plugin.\xC3\xA9.gain", "plugin.\xC3\xA8", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(beginsWith(fromUTF8(c.name), fromUTF8(c.prefix)), c.begins) << c.name << " / " << c.prefix;
}

}  // namespace
}  // namespace qen
