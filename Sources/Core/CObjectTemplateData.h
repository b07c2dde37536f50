#pragma once
// The decoded string pool of a mark-up document, the data a run-time template keeps and where
// the children of an object built at first use wait.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeperRef.h"

namespace qen {

class CInputStream;

/// The strings of one mark-up document, decoded once and shared by reference count between
/// the loader and every template of the document. One thread at a time.
class CObject::CStringMap : public CCheckedObject {
 public:
  CStringMap() noexcept = default;
  ~CStringMap();
  CStringMap(const CStringMap&) = delete;
  CStringMap& operator=(const CStringMap&) = delete;

  /// Reads the pool (count, block size, block) from the stream and decodes every string; the
  /// stream is left at the first byte of the node tree. Malformed pools fail with an error.
  CErrorCode readData(CInputStream& stream);
  /// Uses a pool held in memory that outlives the map (an embedded resource): decodes every
  /// string of the block that starts at data + 8 and sets cursor past it. Fails when the pool
  /// does not fit in [data, end) or is malformed.
  CErrorCode readInPlace(const unsigned char* data, const unsigned char* end, const unsigned char*& cursor);
  /// Reads a 16-bit index at the cursor, copies that string into out and advances by 2.
  /// The caller has checked that two bytes are there; an index out of range fails.
  bool assignString(CString& out, const unsigned char*& cursor) const;
  /// The decoded string of an index, or null when the index is out of range.
  const CString* getString(unsigned index) const noexcept {
    return index < unsigned(stringCount) ? &strings[int(index)] : nullptr;
  }
  int getStringCount() const noexcept { return stringCount; }

  std::int32_t refCount = 0;

 private:
  CErrorCode decodeStrings(const CString& context);

  std::int32_t stringCount = 0;
  // The pool's bytes: the owned copy read from a stream, or borrowed embedded memory.
  const unsigned char* block = nullptr;
  std::int32_t blockSize = 0;
  CByteBuffer owned;
  // Made in place in one block, all at once (a string's inline text does not survive the
  // byte-wise move of a growing array, so the array is only ever sized while empty).
  CInitArray<CString, 32> strings;
};

/// A run-time template: the body of its mark-up node, the tag of the objects made from it and
/// the string pool its indices refer to.
class CObject::CTemplateData : public CCheckedObject {
 public:
  CTemplateData() noexcept = default;
  ~CTemplateData() = default;

  CByteBuffer bodyCopy;
  bool inPlace = false;
  const unsigned char* body = nullptr;
  std::int32_t bodyLength = 0;
  CString tag;
  CPtrKeeperRef<CStringMap*> pool;
};

/// The children of a node left unread by loadXMLData until the object is first asked for them:
/// their place in an embedded document (which lives as long as the module), the document's
/// string pool and the depth of the node, so that building them later reads and checks them as
/// building them at once would have.
class CObject::CDeferredChildren : public CCheckedObject {
 public:
  CDeferredChildren() noexcept = default;
  ~CDeferredChildren() = default;

  const unsigned char* children = nullptr;
  const unsigned char* end = nullptr;
  CPtrKeeperRef<CStringMap*> pool;
  int depth = 0;
  /// Set by the thread that builds them, so that its own look-ups meanwhile do not start again.
  bool isBuilding = false;
};

}  // namespace qen
