// Texts between host and plug-in: UTF-16 with surrogate pairs to the framework's strings and
// back, cut to the buffer a whole code point at a time, and UTF-8.
#include "kadrin-host/CHostText.h"

#include <gtest/gtest.h>

#include <string>

namespace qen {
namespace {

using Steinberg::Vst::TChar;

TEST(CHostText, CarriesEveryCodePointBothWays) {
  const std::u16string host = u"Gain \u00e9\u20ac \U0001F3B5";
  const CString text = CHostText::fromHost(reinterpret_cast<const TChar*>(host.c_str()));
  EXPECT_EQ(text.getLength(), 9);
  EXPECT_EQ(text[8], 0x1F3B5u);
  EXPECT_EQ(CHostText::utf8(text), "Gain \xc3\xa9\xe2\x82\xac \xf0\x9f\x8e\xb5");
  EXPECT_EQ(CHostText::fromUTF8(CHostText::utf8(text)), text);
  TChar buffer[16];
  CHostText::toHost(text, buffer, 16);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), host);
}

TEST(CHostText, CutsBeforeACodePointTheBufferCannotHoldWhole) {
  const std::u16string host = u"ab\U0001F3B5";
  const CString text = CHostText::fromHost(reinterpret_cast<const TChar*>(host.c_str()));
  TChar buffer[4] = {1, 1, 1, 1};
  CHostText::toHost(text, buffer, 4);  // room for three units and the end
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"ab");
  CHostText::toHost(text, buffer, 1);
  EXPECT_EQ(buffer[0], 0);
}

TEST(CHostText, ReplacesLoneSurrogatesAndTakesNullAsEmpty) {
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  const CString text = CHostText::fromHost(reinterpret_cast<const TChar*>(lone));
  ASSERT_EQ(text.getLength(), 4);
  EXPECT_EQ(text[1], 0xFFFDu);
  EXPECT_EQ(text[3], 0xFFFDu);
  EXPECT_TRUE(CHostText::fromHost(nullptr).isEmpty());
}

}  // namespace
}  // namespace qen
