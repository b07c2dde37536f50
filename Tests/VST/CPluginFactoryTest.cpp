// The plug-in factory over the shared tree the application loads from the embedded
// "SharedData.xml": what it tells hosts, how it is shared and released, and when there is none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Formats/VST3/CPluginFactory.h"
#include "Formats/VST3/CPluginProjectInfo.h"
#include "CTestEffect.h"
#include "Core/CApplication.h"
#include "Core/CSystem.h"
#include "Core/StreamTestSupport.h"
#include "KadrinFactoryInfo.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

using namespace Steinberg;

namespace qen::test {
namespace {

// The application started with the embedded shared tree; no factory exists before or after.
class PluginFactory : public ::testing::Test {
 protected:
  // SetUp clears any tree and creators a previous test left. It then starts a fresh application
  // whose init must succeed; on failure the error's lines are printed. Last, it looks up the
  // project object that the tests edit through set().
  void SetUp() override {
    clean();
    app = new CApplication;
    CErrorCode err = app->init();
    ASSERT_FALSE(err) << linesOf(std::move(err));
    project = CObject::SharedObject->findObject("shared::project");
    ASSERT_TRUE(project);
  }
  void TearDown() override {
    // This check runs before the application is released, so a reference a test forgot to release
    // is reported against that test rather than hidden by the clean-up.
    EXPECT_EQ(CPluginFactory::GlobalFactory, nullptr) << "every test releases what it took";
    if (app) app->release();
    clean();
    // The module name and path go back to the values copied when the fixture was built, so a
    // change made during a test cannot reach the next one.
    CSystem::AppModuleName = savedName;
    CSystem::AppModulePath = savedPath;
    // A nonzero count means some effect made through the factory was never destroyed.
    EXPECT_EQ(CTestEffect::LiveCount, 0);
  }
  // Static so it can run both before the application exists and after it is released; until init
  // builds a new tree, factory() finds nothing and returns null.
  static void clean() {
    CObject::SharedObject.reset();
    CObject::Creators.clear();  // the handler tables belong to CApplication::ObjectHandlers
  }
  // An ASSERT inside a helper returns only from the helper, so a refused attribute is reported by
  // name but the calling test goes on.
  void set(const char* attribute, const CString& value) {
    ASSERT_FALSE(project->setAttribute(CString(attribute), value, true)) << attribute;
  }
  // Each call asks for the project's factory, with CTestEffect::create as the creation function
  // for its one class. The tests show the result: the global factory with one more reference, or
  // null when there is no project or shared tree.
  static IPluginFactory* factory() { return CPluginFactory::getProjectFactory(&CTestEffect::create); }

  CApplication* app = nullptr;
  CObject* project = nullptr;
  // Member initialisers run before SetUp, so these hold the values in effect when the test began.
  const CString savedName = CSystem::AppModuleName, savedPath = CSystem::AppModulePath;
};

TEST_F(PluginFactory, DescribesTheProjectsPlugin) {
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  EXPECT_EQ(made, CPluginFactory::GlobalFactory);
  expectKadrinFactory(made);
  // Zero left means the one call to factory() gave the only reference.
  EXPECT_EQ(made->release(), 0u);
}

TEST_F(PluginFactory, GivesTheSameClassInUTF16) {
  ASSERT_FALSE(project->setAttribute("app-name", CString("Kadr\xEDn"), true));  // one byte above 127
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  FUnknownPtr<IPluginFactory3> third(made);
  ASSERT_TRUE(third);
  PClassInfoW info;
  ASSERT_EQ(third->getClassInfoUnicode(0, &info), kResultOk);
  // The byte 0xED read from the project comes out as the UTF-16 unit 0x00ED, not as two units or a
  // replacement character.
  expectKadrinUnicode(info, u"Kadr\u00EDn");
  EXPECT_EQ(third->setHostContext(nullptr), kNotImplemented);
  // Dropping the smart pointer returns the reference it took by querying, so the final release
  // reaches zero and TearDown finds no global factory.
  third = nullptr;
  made->release();
}

TEST_F(PluginFactory, AnswersTheThreeFactoryInterfaces) {
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  // Every one of the four identifiers must lead to the same pointer, the IPluginFactory3 view of
  // the global factory. Each successful query adds a reference, which is given back inside the
  // loop.
  for (const FUID* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
    void* object = nullptr;
    ASSERT_EQ(made->queryInterface(*iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<void*>(static_cast<IPluginFactory3*>(CPluginFactory::GlobalFactory)));
    static_cast<FUnknown*>(object)->release();
  }
  // The pointer is preset to a non-null value so the test can see that a refused query writes null
  // into it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(made->queryInterface(IPluginBase::iid, &object), kNoInterface);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(made->release(), 0u);
}

TEST_F(PluginFactory, TheSecondCallGivesTheSameFactoryWithOneMoreReference) {
  IPluginFactory* first = factory();
  ASSERT_TRUE(first);
  IPluginFactory* again = factory();
  EXPECT_EQ(again, first);
  // Two calls to factory() gave two references; this addRef makes three.
  EXPECT_EQ(first->addRef(), 3u) << "one reference for each call, and this one";
  EXPECT_EQ(first->release(), 2u);
  EXPECT_EQ(again->release(), 1u);
  EXPECT_EQ(CPluginFactory::GlobalFactory, first) << "still referenced";
  EXPECT_EQ(first->release(), 0u);
  EXPECT_EQ(CPluginFactory::GlobalFactory, nullptr) << "the last release clears the global factory";

  // Once the count reached zero the cached factory is gone, so this call builds a new one from the
  // project, with the vendor read from the shared tree again.
  IPluginFactory* next = factory();
  ASSERT_TRUE(next) << "a released factory is made anew";
  EXPECT_EQ(CPluginFactory::GlobalFactory, next);
  PFactoryInfo vendor;
  ASSERT_EQ(next->getFactoryInfo(&vendor), kResultOk);
  EXPECT_STREQ(vendor.vendor, "Quenvar");
  EXPECT_EQ(next->release(), 0u);
}

// The identifier must have at least 36 characters. Of these, the 32 outside positions 8, 13, 18
// and 23 must be hex digits of either case. A leading brace fails because it takes the place of
// the first digit.
TEST_F(PluginFactory, ReadsTheClassIdentifierInEitherCaseOfHexDigits) {
  struct Case {
    const char* uuid;
    bool valid;
  } cases[] = {
      {"5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4F0", true},
      {"5b0c7a3e-1d44-4f6a-9c2e-8e3a6b71d4f0", true},
      {"5b0C7a3E-1d44-4F6a-9c2E-8e3A6b71D4f0", true},
      {"5B0C7A3E.1D44x4F6A 9C2E_8E3A6B71D4F0", true},   // the separators are not examined
      {"5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4F0}", true},  // characters after the 36th are ignored
      {"5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4F", false},   // 35 characters
      {"5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4FG", false},
      {"5B0C7A3E-1D44-4F6A-9C2E-8E3A6B7 D4F0", false},  // a blank where a digit belongs
      {"{5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4F0}", false},
      {"", false},
  };
  // Each case sets a new identifier. A bad identifier gives a null factory and leaves the global
  // factory null too, which is what the equality below checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uuid);
    set("plugin-uuid", CString(c.uuid));
    IPluginFactory* made = factory();
    EXPECT_EQ(made != nullptr, c.valid);
    EXPECT_EQ(CPluginFactory::GlobalFactory, made);
    if (!made) continue;
    PClassInfo info;
    ASSERT_EQ(made->getClassInfo(0, &info), kResultOk);
    // Upper, lower and mixed case all give the same 16 bytes.
    EXPECT_EQ(std::memcmp(info.cid, KadrinId, 16), 0);
    // Releasing to zero is needed before the next case: a factory still held would be given out
    // again without reading the new identifier.
    EXPECT_EQ(made->release(), 0u);
  }
}

// Each text is cut to its SDK field size less the terminator: vendor and name 64, URL 256, e-mail
// and subcategories 128, version 64. For example, 300 characters of vendor leave 63.
TEST_F(PluginFactory, CutsEveryTextToItsFieldLessOne) {
  const std::string long300(300, 'v');
  set("app-vendor", CString(long300.c_str()));
  set("app-vendor-url", CString(long300.c_str()));
  set("app-vendor-email", CString(long300.c_str()));
  set("app-name", CString(long300.c_str()));
  set("plugin-category-vst3", CString(long300.c_str()));
  set("app-version", CString(long300.c_str()));
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  PFactoryInfo vendor;
  ASSERT_EQ(made->getFactoryInfo(&vendor), kResultOk);
  EXPECT_EQ(std::string(vendor.vendor), std::string(63, 'v'));
  EXPECT_EQ(std::string(vendor.url), std::string(255, 'v'));
  EXPECT_EQ(std::string(vendor.email), std::string(127, 'v'));
  FUnknownPtr<IPluginFactory3> third(made);
  PClassInfo2 info;
  ASSERT_EQ(third->getClassInfo2(0, &info), kResultOk);
  EXPECT_EQ(std::string(info.name), std::string(63, 'v'));
  EXPECT_EQ(std::string(info.subCategories), std::string(127, 'v'));
  EXPECT_EQ(std::string(info.version), std::string(63, 'v'));
  PClassInfoW unicode;
  ASSERT_EQ(third->getClassInfoUnicode(0, &unicode), kResultOk);
  EXPECT_EQ(wide(unicode.name), std::u16string(63, u'v'));
  EXPECT_EQ(wide(unicode.version), std::u16string(63, u'v'));
  third = nullptr;
  made->release();
}

TEST_F(PluginFactory, KeepsAVendorOf63CharactersWhole) {
  // The lengths sit around the 63-character limit: 62 and 63 pass whole, while 64 and 65 are cut
  // to 63.
  for (int length : {62, 63, 64, 65}) {
    SCOPED_TRACE(length);
    set("app-vendor", CString(std::string(std::size_t(length), 'q').c_str()));
    IPluginFactory* made = factory();
    ASSERT_TRUE(made);
    PFactoryInfo vendor;
    ASSERT_EQ(made->getFactoryInfo(&vendor), kResultOk);
    EXPECT_EQ(std::string(vendor.vendor), std::string(std::size_t(length < 63 ? length : 63), 'q'));
    // Released each round so the next length is read from the project by a new factory.
    made->release();
  }
}

TEST_F(PluginFactory, WideCodePointsKeepTheirLowByte) {
  CString vendor("Quenvar ");
  // The 8-bit vendor field keeps the low byte of each code point; an out-of-range code point is
  // neither refused nor replaced.
  vendor += 0x141;  // becomes 0x41, 'A'
  set("app-vendor", vendor);
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  PFactoryInfo info;
  ASSERT_EQ(made->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Quenvar A");
  made->release();
}

// The object carries only an identifier, yet it reads successfully. Every missing text becomes an
// empty string, while the fixed values stay.
TEST_F(PluginFactory, MissingTextsAreEmpty) {
  CObject* bare = nullptr;
  ASSERT_FALSE(CObject::SharedObject->createChild(bare, "core:object", "bare", false));
  ASSERT_FALSE(bare->setAttribute("plugin-uuid", CString("5B0C7A3E-1D44-4F6A-9C2E-8E3A6B71D4F0"), true));
  CPluginProjectInfo info;
  ASSERT_TRUE(info.read(*bare));
  EXPECT_STREQ(info.factory.vendor, "");
  EXPECT_STREQ(info.factory.url, "");
  EXPECT_STREQ(info.factory.email, "");
  // 16 is PFactoryInfo::kUnicode (1 << 4), set even when nothing else is known.
  EXPECT_EQ(info.factory.flags, 16);
  EXPECT_STREQ(info.plugin.name, "");
  EXPECT_STREQ(info.plugin.subCategories, "");
  EXPECT_STREQ(info.plugin.version, "");
  EXPECT_STREQ(info.plugin.category, "Audio Module Class");
  EXPECT_STREQ(info.plugin.sdkVersion, "VST 3.5.1");
}

TEST_F(PluginFactory, NoSharedTreeOrProjectGivesNoFactory) {
  // With the project released, the lookup finds nothing. Then with the tree reset as well there is
  // still no factory, and no global factory is left behind by either failed call.
  project->release();
  project = nullptr;
  EXPECT_EQ(factory(), nullptr) << "no project";
  CObject::SharedObject.reset();
  EXPECT_EQ(factory(), nullptr) << "no shared tree, as after a failed start-up";
  EXPECT_EQ(CPluginFactory::GlobalFactory, nullptr);
}

TEST_F(PluginFactory, AFactoryStillHeldIsGivenOutWithoutTheSharedTree) {
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  CObject::SharedObject.reset();
  // The global factory still held is returned before the shared tree is consulted, so its absence
  // does not matter here.
  IPluginFactory* again = factory();
  EXPECT_EQ(again, made);
  // Both calls gave a reference, so both are released.
  if (again) again->release();
  made->release();
}

TEST_F(PluginFactory, CreatesInstancesOfItsClassOnly) {
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  void* object = nullptr;
  ASSERT_EQ(made->createInstance(reinterpret_cast<FIDString>(KadrinId), Vst::IComponent::iid, &object), kResultOk);
  ASSERT_TRUE(object);
  EXPECT_EQ(CTestEffect::LiveCount, 1);
  auto* component = static_cast<Vst::IComponent*>(object);
  FUnknownPtr<Vst::IAudioProcessor> processor(component);
  EXPECT_TRUE(processor) << "the instance is the effect";
  processor = nullptr;
  // A count of zero shows the factory kept no reference to the instance it made.
  EXPECT_EQ(component->release(), 0u) << "the caller holds the only reference";
  EXPECT_EQ(CTestEffect::LiveCount, 0);

  unsigned char other[16];
  std::memcpy(other, KadrinId, 16);
  // Flipping the low bit of the last byte gives an identifier of no registered class.
  other[15] ^= 1;
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(made->createInstance(reinterpret_cast<FIDString>(other), Vst::IComponent::iid, &object), kNoInterface);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  // The class is right but the effect lacks the interface. The instance is made, then released at
  // once, as the live count below confirms.
  EXPECT_EQ(made->createInstance(reinterpret_cast<FIDString>(KadrinId), IPluginFactory::iid, &object), kNoInterface);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CTestEffect::LiveCount, 0) << "an instance without the interface is released";
  // A null class identifier, interface identifier or out pointer is refused before anything is
  // made.
  EXPECT_EQ(made->createInstance(nullptr, Vst::IComponent::iid, &object), kInvalidArgument);
  EXPECT_EQ(made->createInstance(reinterpret_cast<FIDString>(KadrinId), nullptr, &object), kInvalidArgument);
  EXPECT_EQ(made->createInstance(reinterpret_cast<FIDString>(KadrinId), Vst::IComponent::iid, nullptr),
            kInvalidArgument);
  made->release();
}

TEST_F(PluginFactory, RefusesBadIndicesAndMissingRecords) {
  IPluginFactory* made = factory();
  ASSERT_TRUE(made);
  FUnknownPtr<IPluginFactory3> third(made);
  PClassInfo info;
  PClassInfo2 info2;
  PClassInfoW infoW;
  // There is one class, so both -1 and 1 fall outside the valid range of 0 only.
  for (int32 index : {-1, 1}) {
    EXPECT_EQ(made->getClassInfo(index, &info), kInvalidArgument);
    EXPECT_EQ(third->getClassInfo2(index, &info2), kInvalidArgument);
    EXPECT_EQ(third->getClassInfoUnicode(index, &infoW), kInvalidArgument);
  }
  EXPECT_EQ(made->getClassInfo(0, nullptr), kInvalidArgument);
  EXPECT_EQ(third->getClassInfo2(0, nullptr), kInvalidArgument);
  EXPECT_EQ(third->getClassInfoUnicode(0, nullptr), kInvalidArgument);
  EXPECT_EQ(made->getFactoryInfo(nullptr), kInvalidArgument);
  third = nullptr;
  made->release();
}

// A creation function that always fails, returning no object.
FUnknown* createNothing(void*) { return nullptr; }

TEST(PluginFactoryClasses, RegistersOnlyClassesWithACreationFunction) {
  // The factory starts with one reference, which the final release takes back to zero.
  auto* made = new CPluginFactory(PFactoryInfo("Maker", "", "", PFactoryInfo::kUnicode));
  ASSERT_TRUE(made);
  PClassInfo2 info(reinterpret_cast<const char*>(KadrinId), PClassInfo::kManyInstances, "Audio Module Class", "A", 0,
                   "", "", "1", "");
  // Without a creation function the class is refused and the count stays at zero.
  EXPECT_FALSE(made->registerClass(info, nullptr, nullptr));
  EXPECT_EQ(made->countClasses(), 0);
  ASSERT_TRUE(made->registerClass(info, &createNothing, nullptr));
  EXPECT_EQ(made->countClasses(), 1);
  void* object = reinterpret_cast<void*>(1);
  // The class is found and its creation function called, but a null result is answered as no
  // interface and the out pointer is cleared.
  EXPECT_EQ(made->createInstance(reinterpret_cast<FIDString>(KadrinId), FUnknown::iid, &object), kNoInterface)
      << "a creation that fails makes no instance";
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CPluginFactory::GlobalFactory, nullptr) << "a factory made directly is not the global one";
  EXPECT_EQ(made->release(), 0u);
}

}  // namespace
}  // namespace qen::test
