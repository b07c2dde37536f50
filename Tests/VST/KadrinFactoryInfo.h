#pragma once
// What Kadrin's plug-in factory tells hosts, as the project's "project" object describes the
// plug-in; shared by the factory's tests and the tests of the built bundle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace qen::test {

// The class identifier of "plugin-uuid" 5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4F0.
inline const unsigned char KadrinId[16] = {0x5B, 0x0C, 0x7A, 0x3E, 0x1D, 0x44, 0x4F, 0x6A,
                                           0x9C, 0x2E, 0x8E, 0x3A, 0x6B, 0x71, 0xD4, 0xF0};

/// The fields every class record begins with: Kadrin's identifier, any number of instances, an
/// audio effect.
template <class Record>
void expectKadrinHead(const Record& info) {
  EXPECT_EQ(std::memcmp(info.cid, KadrinId, 16), 0);
  EXPECT_EQ(info.cardinality, 2147483647);
  EXPECT_STREQ(info.category, "Audio Module Class");
}

/// A UTF-16 text field as a string.
inline std::u16string wide(const Steinberg::char16* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

/// Checks Kadrin's class record in UTF-16, with the class name name.
inline void expectKadrinUnicode(const Steinberg::PClassInfoW& info, const std::u16string& name) {
  expectKadrinHead(info);
  EXPECT_EQ(wide(info.name), name);
  EXPECT_EQ(info.classFlags, 0u);
  EXPECT_STREQ(info.subCategories, "Fx|Tools");
  EXPECT_EQ(wide(info.vendor), u"");
  EXPECT_EQ(wide(info.version), u"2.7");
  EXPECT_EQ(wide(info.sdkVersion), u"VST 3.5.1");
}

/// Checks what factory tells hosts: the maker's record with the Unicode flag, and one class,
/// Kadrin, in each of the three class records. Leaves the factory's references as they were.
inline void expectKadrinFactory(Steinberg::IPluginFactory* factory) {
  using namespace Steinberg;
  ASSERT_TRUE(factory);
  PFactoryInfo vendor;
  ASSERT_EQ(factory->getFactoryInfo(&vendor), kResultOk);
  EXPECT_STREQ(vendor.vendor, "Quenvar");
  EXPECT_STREQ(vendor.url, "https://www.quenvar.com/");
  EXPECT_STREQ(vendor.email, "support@quenvar.com");
  EXPECT_EQ(vendor.flags, 16);
  ASSERT_EQ(factory->countClasses(), 1);

  PClassInfo first;
  ASSERT_EQ(factory->getClassInfo(0, &first), kResultOk);
  expectKadrinHead(first);
  EXPECT_STREQ(first.name, "Kadrin");

  FUnknownPtr<IPluginFactory2> second(factory);
  ASSERT_TRUE(second);
  PClassInfo2 info;
  ASSERT_EQ(second->getClassInfo2(0, &info), kResultOk);
  expectKadrinHead(info);
  EXPECT_STREQ(info.name, "Kadrin");
  EXPECT_EQ(info.classFlags, 0u);
  EXPECT_STREQ(info.subCategories, "Fx|Tools");
  EXPECT_STREQ(info.vendor, "") << "the class leaves the vendor to the factory";
  EXPECT_STREQ(info.version, "2.7");
  EXPECT_STREQ(info.sdkVersion, "VST 3.5.1");

  FUnknownPtr<IPluginFactory3> third(factory);
  ASSERT_TRUE(third);
  PClassInfoW unicode;
  ASSERT_EQ(third->getClassInfoUnicode(0, &unicode), kResultOk);
  expectKadrinUnicode(unicode, u"Kadrin");
}

}  // namespace qen::test
