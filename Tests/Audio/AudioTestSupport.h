#pragma once
// Shared pieces of the parameter tests: a little-endian byte builder, a memory output stream,
// a converter of the tests' own, and a fixture whose shared tree holds that converter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectTestSupport.h"
#include "Core/COutputStream.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {

/// Builds stored forms byte by byte, little-endian.
class ByteBuilder {
 public:
  ByteBuilder& i32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    return *this;
  }
  ByteBuilder& f64(double v) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    bytes.insert(bytes.end(), b, b + 8);
    return *this;
  }
  /// A stream string: byte count, then the bytes.
  ByteBuilder& str(const std::string& s) {
    i32(std::int32_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& raw(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  Bytes bytes;
};

/// Collects what is written in a byte vector.
class CVectorOutput : public COutputStream {
 public:
  CErrorCode write(const void* data, int count) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + count);
    return {};
  }
  Bytes bytes;
};

/// The stored form of a record with store(stream) (tables, change records, descriptions).
template <class T>
Bytes stored(const T& record) {
  CVectorOutput out;
  CErrorCode err = record.store(out);
  EXPECT_FALSE(err) << linesOf(std::move(err));
  return out.bytes;
}

/// The stored form of a storage: all groups (row -1) or one.
inline Bytes stored(const CAudioParamStorage& storage, int row = -1) {
  CVectorOutput out;
  CErrorCode err = storage.store(out, row);
  EXPECT_FALSE(err) << linesOf(std::move(err));
  return out.bytes;
}

/// The payload of a preset or bank.
template <class T>
Bytes exported(const T& record) {
  CVectorOutput out;
  CErrorCode err = record.exportData(out);
  EXPECT_FALSE(err) << linesOf(std::move(err));
  return out.bytes;
}

/// Checks the message of an operation that must fail: the given text, or any failure for null.
inline void expectFailure(CErrorCode&& err, const char* message, const std::string& what) {
  const std::string text = messageOf(std::move(err));
  if (message) {
    EXPECT_EQ(text, message) << what;
  } else {
    EXPECT_NE(text, "<success>") << what;
  }
}

/// Reads a byte vector (which must outlive the reader).
inline CMemoryReader readerOf(const Bytes& bytes) {
  return CMemoryReader(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()));
}

/// A plain linear converter: texts are decimal numbers, written with two decimals. Records the
/// tokens it was asked to parse.
class CTestConverter : public CAudioParamConverter {
 public:
  static CObject* create() { return new CTestConverter; }
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override {
    tokens.push_back(narrow(text));
    bool parsed = false;
    double x = text.getDouble(0.0, &parsed);
    if (ok) *ok = parsed;
    if (!parsed) return getMin(info, i);
    const double lo = getMin(info, i), hi = getMax(info, i);
    if (lo <= hi) x = x < lo ? lo : (x > hi ? hi : x);
    return x;
  }
  double convertStringToRealInit(const CAudioParamInfo&, int, const CString& text, bool* ok) const override {
    bool parsed = false;
    const double x = text.getDouble(0.0, &parsed);
    if (ok) *ok = parsed;
    return x;
  }
  CString convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData*, int) const override {
    return CString::ftos(x, 2);
  }
  mutable std::vector<std::string> tokens;
};

/// A shared tree holding the converters "cvt" and "cvt2" (class CTestConverter) and the plain
/// object "plain".
class AudioFixture : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("test:cvt", &CTestConverter::create, &CObject::registerHandlers);
    addCreator("test:plain", &CObject::create, &CObject::registerHandlers);
    converter = make<CTestConverter>(CObject::SharedObject.get(), "test:cvt", "cvt");
    make<CTestConverter>(CObject::SharedObject.get(), "test:cvt", "cvt2");
    make(CObject::SharedObject.get(), "test:plain", "plain");
  }

  /// A float description of esize positions, each with the converter "shared::cvt" and the range
  /// lo to hi; its defaults parsed from defText (none when empty).
  void describe(CAudioParamInfo& info, int esize, const char* lo, const char* hi, const char* defText = "") {
    info.storageInfo.esize = esize;
    info.storageInfo.dtype = CAudioParamStorageInfo::Float;
    for (int i = 0; i < esize; ++i) info.converterNames.add(CString("shared::cvt"));
    CErrorCode err = info.parseConverterNames();
    ASSERT_FALSE(err) << lines(err);
    err = info.parseMinMaxValues(lo, hi);
    ASSERT_FALSE(err) << lines(err);
    if (*defText) {
      err = info.defaultStorage.parseValues(defText, info);
      ASSERT_FALSE(err) << lines(err);
    } else {
      info.defaultStorage.setInfo(info.storageInfo);
    }
  }

  /// Registers every creatable tag of the module (the real converters and definitions among them).
  void addApplicationCreators() {
    for (const CApplication::CCreatorRow* row = CApplication::Creators; row->create; ++row)
      if (CObject::Creators.find(row->tag) == CObject::Creators.end()) addCreator(row->tag, row->create, row->registerHandlers);
  }

  /// Creates and builds an object of tag under the shared root with the given attributes; the
  /// building error, if any, goes to err (the object then stays, unfinished).
  template <typename T = CObject>
  T* create(const char* tag, const char* name, std::vector<std::pair<const char*, const char*>> attrs,
            CErrorCode* err = nullptr) {
    CEventParams params;
    for (const auto& [key, value] : attrs) params[CString(key)] = value;
    T* object = nullptr;
    CErrorCode result = CObject::SharedObject->createChild(object, tag, name, false, &params);
    if (err)
      *err = std::move(result);
    else
      EXPECT_FALSE(result) << lines(result);
    return object;
  }

  CTestConverter* converter = nullptr;
};

}  // namespace qen::test
