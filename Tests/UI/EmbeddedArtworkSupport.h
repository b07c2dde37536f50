#pragma once
// Helpers of the tests of the embedded artwork: the interface scales they load it at, the
// module's embedded bytes, a reader of stored little-endian values, and a fixture that
// registers the module's resources for one test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "../Other/ResourceSetTestSupport.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"

namespace qen::test {

/// The interface scales start-up is tested at: the three stored ones and two between them.
inline constexpr double TestedScales[] = {0.8, 0.9, 1.0, 1.1, 1.25};

/// The bytes of an embedded resource of the module (after its 32-bit count); empty when absent.
inline Bytes embedded(const std::string& name) {
  for (const auto* row = CApplication::Resources; row->data; ++row) {
    if (name != row->name) continue;
    const std::uint32_t size =
        row->data[0] | (row->data[1] << 8) | (row->data[2] << 16) | (std::uint32_t(row->data[3]) << 24);
    return Bytes(row->data + 4, row->data + 4 + size);
  }
  return {};
}

/// Reads little-endian values from stored bytes; a read past the end sets failed and gives 0.
struct CReader {
  const Bytes& bytes;
  std::size_t at = 0;
  bool failed = false;

  std::uint64_t raw(int size) {
    if (at + std::size_t(size) > bytes.size()) {
      failed = true;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t(bytes[at + i]) << (8 * i);
    at += std::size_t(size);
    return value;
  }
  int i16() { return std::int16_t(raw(2)); }
  int i32() { return std::int32_t(raw(4)); }
  double f64() {
    const std::uint64_t bits = raw(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  void skip(std::size_t count) {
    if (at + count > bytes.size()) failed = true;
    at += count;
  }
};

/// Adds the module's embedded image set "name" to the shared tree as "is.<name>" (under the
/// existing object "is"), registering its resource first.
inline void addEmbeddedImageSet(const char* name) {
  const std::string file = std::string("../../../Gfx/Imagesets/") + name + ".is";
  for (const auto* row = CApplication::Resources; row->data; ++row)
    if (file == row->name) CResourceReader::registerResourceBlock(CString(row->name), row->data);
  CObject* sets = CObject::SharedObject ? CObject::SharedObject->findObject("is") : nullptr;
  ASSERT_TRUE(sets);
  CObject* set = nullptr;
  ASSERT_FALSE(sets->addChild(set, "imageset", name, false));
  CErrorCode err = set->setAttribute("file", file.c_str(), true);
  ASSERT_FALSE(err) << lines(err);
}

/// Registers every embedded resource of the module for the test and puts the registries and
/// the module's paths back afterwards.
class CEmbeddedArtworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clean();
    registerResources();
  }
  void TearDown() override {
    clean();
    CSystem::AppModuleName = savedName;
    CSystem::AppModulePath = savedPath;
    registerResources();
  }
  static void clean() {
    CObject::SharedObject.reset();
    CObject::Creators.clear();
  }
  static void registerResources() {
    for (const auto* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
  }
  template <class T>
  static T* shared(const char* name) {
    return dynamic_cast<T*>(CObject::SharedObject->findObject(name));
  }

  const CString savedName = CSystem::AppModuleName, savedPath = CSystem::AppModulePath;
};

}  // namespace qen::test
