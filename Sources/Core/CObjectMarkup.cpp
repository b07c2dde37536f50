// Reading binary mark-up: one node at a time into an object, its children recursively,
// run-time templates kept for later, and the children of parts that only some users read left
// in their document until first asked for. Every count, index and length is checked against the
// end of the document, so damaged mark-up fails with an error instead of reading out of bounds.
#include <pthread.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "Core/CObject.h"
#include "Core/CObjectTemplateData.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/MarkupLimits.h"

namespace qen {

namespace {

thread_local int NodeDepth = 0;

// The object whose document loadXMLData is reading on this thread with parts to defer, and
// those parts' names.
thread_local const CObject* DeferringParent = nullptr;
thread_local const char* const* DeferredParts = nullptr;

// Serialises the building of deferred children; recursive, since building one part may look
// into another. Never destroyed, so a late look-up at unload still finds it.
pthread_mutex_t DeferredBuildLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

struct CDepthGuard {
  CDepthGuard() { ++NodeDepth; }
  ~CDepthGuard() { --NodeDepth; }
};

bool read8(const unsigned char*& cursor, const unsigned char* end, unsigned& value) {
  if (end - cursor < 1) return false;
  value = *cursor++;
  return true;
}

bool read16(const unsigned char*& cursor, const unsigned char* end, unsigned& value) {
  if (end - cursor < 2) return false;
  value = unsigned(cursor[0]) | (unsigned(cursor[1]) << 8);
  cursor += 2;
  return true;
}

bool read32(const unsigned char*& cursor, const unsigned char* end, std::int32_t& value) {
  if (end - cursor < 4) return false;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | cursor[i];
  value = static_cast<std::int32_t>(v);
  cursor += 4;
  return true;
}

bool isDeferredPart(const CString& tag, const CString& name) {
  if (!DeferredParts || tag != "core:object") return false;
  for (const char* const* part = DeferredParts; *part; ++part)
    if (name == *part) return true;
  return false;
}

// Walks the node at cursor (from its mark byte) at the given depth without building anything,
// and sets childrenStart to where its list of children begins. True when the node and all
// below it would read without a structural error and hold no run-time template; the reader
// then meets nothing there but what the objects' own building steps report.
bool walkNode(const unsigned char*& cursor, const unsigned char* end, const CObject::CStringMap& map, int depth,
              const unsigned char*& childrenStart) {
  if (depth > MaxMarkupDepth) return false;
  unsigned mark, count;
  if (!read8(cursor, end, mark) || mark != 0) return false;
  if (!read16(cursor, end, count) || end - cursor < std::ptrdiff_t(4) * count) return false;
  for (unsigned i = 0; i < 2 * count; ++i) {
    unsigned index = 0;
    read16(cursor, end, index);
    if (!map.getString(index)) return false;
  }
  childrenStart = cursor;
  if (!read16(cursor, end, count)) return false;
  for (unsigned i = 0; i < count; ++i) {
    unsigned tagIndex, nameIndex;
    if (!read16(cursor, end, tagIndex) || !read16(cursor, end, nameIndex)) return false;
    if (!map.getString(tagIndex) || !map.getString(nameIndex)) return false;
    const unsigned char* ignored = nullptr;
    if (!walkNode(cursor, end, map, depth + 1, ignored)) return false;
  }
  return true;
}

// Sets the parts a document load defers for the length of the load.
struct CDeferralScope {
  CDeferralScope(const CObject* parent, const char* const* parts)
      : outerParent(DeferringParent), outerParts(DeferredParts) {
    DeferringParent = parts ? parent : nullptr;
    DeferredParts = parts;
  }
  ~CDeferralScope() {
    DeferringParent = outerParent;
    DeferredParts = outerParts;
  }
  const CObject* outerParent;
  const char* const* outerParts;
};

}  // namespace

CErrorCode CObject::loadXMLData(const CString& name, bool doInit, const char* const* deferredParts) {
  const TClock start = CSystem::getClock();
  CResourceReader reader;
  if (auto err = reader.open(name)) return QEN_ERR(std::move(err), getFullName(), "");

  CPtrKeeperRef<CStringMap*> map(new CStringMap);
  const unsigned char* cursor = nullptr;
  const unsigned char* end = nullptr;
  CByteBuffer nodes;  // the node tree of a document that is not in memory
  const bool inPlace = reader.getDataPtr() != nullptr;
  long long position = 0, size = 0;
  if (inPlace) {
    const unsigned char* data = reader.getDataPtr();
    if (auto err = reader.getPosition(position)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = reader.getSize(size)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = map->readInPlace(data, data + (size - position), cursor))
      return QEN_ERR(std::move(err), getFullName(), "");
    end = data + (size - position);
  } else {
    if (auto err = map->readData(reader)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = reader.getPosition(position)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = reader.getSize(size)) return QEN_ERR(std::move(err), getFullName(), "");
    const long long remaining = size - position;
    if (remaining < 0 || remaining > INT_MAX)
      return QEN_ERR({}, getFullName(), "@qenstr_CObject_loadXMLData_Size Mark-up document '%1' is too large.", name);
    if (!nodes.allocinit(int(remaining)))
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CObject_loadXMLData_OutOfMemory Unable to allocate %1 bytes for the mark-up document '%2'.",
                     CString::itos(int(remaining), 0, 10), name);
    if (auto err = reader.read(nodes.getData(), int(remaining))) return QEN_ERR(std::move(err), getFullName(), "");
    cursor = nodes.getData();
    end = cursor + remaining;
  }

  {
    const CDeferralScope deferral(this, inPlace ? deferredParts : nullptr);
    if (auto err = loadXMLDataInner(cursor, end, map, inPlace, doInit, true, false, false))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (cursor != end)
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_loadXMLDataInner_Malformed Malformed mark-up: %1.",
                   "bytes after the root node");

  char line[1024];
  std::snprintf(line, sizeof line, "loadXMLData \"%s\" init time: %f s",
                reinterpret_cast<const char*>(name.convertToASCII().narrowData()), CSystem::getClockDiffSec(start));
  logLine(line);
  return {};
}

CErrorCode CObject::loadXMLDataInner(const unsigned char*& cursor, const unsigned char* end, CStringMap* map,
                                     bool inPlace, bool doInit, bool skipTagWord, bool skipAttributes,
                                     bool skipChildren) {
  auto malformed = [this](const char* reason) {
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_loadXMLDataInner_Malformed Malformed mark-up: %1.", reason);
  };
  auto outOfMemory = [this] {
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_loadXMLDataInner_OutOfMemory Out of memory while loading mark-up.");
  };
  CDepthGuard depth;
  if (NodeDepth > MaxMarkupDepth) return malformed("nodes nested too deeply");
  if (skipTagWord) {
    if (end - cursor < 4) return malformed("cut off in a tag word");
    cursor += 4;
  }
  unsigned mark;
  if (!read8(cursor, end, mark)) return malformed("cut off before a node");

  if (mark != 0) {
    CPtrKeeper<CTemplateData*> data(new CTemplateData);
    if (!data) return outOfMemory();
    data->pool = map;
    if (end - cursor < 2) return malformed("cut off in a template");
    if (!map->assignString(data->tag, cursor)) return malformed("string index out of range");
    std::int32_t length;
    if (!read32(cursor, end, length)) return malformed("cut off in a template");
    if (length < 5 || length > end - cursor) return malformed("template body length out of range");
    if (inPlace) {
      data->inPlace = true;
      data->body = cursor;
    } else {
      if (!data->bodyCopy.allocinit(length)) return outOfMemory();
      std::memcpy(data->bodyCopy.getData(), cursor, std::size_t(length));
      data->body = data->bodyCopy.getData();
    }
    data->bodyLength = length;
    cursor += length;
    templateData = data.detach();
    if (auto err = initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
    initStage = 4;
    return {};
  }

  unsigned count;
  if (!read16(cursor, end, count)) return malformed("cut off before the attributes");
  if (end - cursor < std::ptrdiff_t(4) * count) return malformed("cut off in the attributes");
  if (skipAttributes) {
    cursor += 4 * count;
  } else {
    for (unsigned i = 0; i < count; ++i) {
      unsigned nameIndex = 0, valueIndex = 0;  // both present: checked above
      read16(cursor, end, nameIndex);
      read16(cursor, end, valueIndex);
      const CString* name = map->getString(nameIndex);
      const CString* value = map->getString(valueIndex);
      if (!name || !value) return malformed("string index out of range");
      // Empty and "false" values cost no attribute unless one exists already.
      if ((value->isEmpty() || (value->getLength() == 5 && *value == "false")) && !findAttribute(*name)) continue;
      if (auto err = setAttribute(*name, *value, false)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (doInit) {
    if (auto err = init()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (!skipChildren)
    if (auto err = loadXMLChildren(cursor, end, map, inPlace)) return err;
  if (doInit) {
    if (auto err = initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
    initStage = 4;
  }
  return {};
}

CErrorCode CObject::loadXMLChildren(const unsigned char*& cursor, const unsigned char* end, CStringMap* map,
                                    bool inPlace) {
  auto malformed = [this](const char* reason) {
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_loadXMLDataInner_Malformed Malformed mark-up: %1.", reason);
  };
  unsigned count;
  if (!read16(cursor, end, count)) return malformed("cut off before the children");
  for (unsigned i = 0; i < count; ++i) {
    unsigned tagIndex, nameIndex;
    if (!read16(cursor, end, tagIndex) || !read16(cursor, end, nameIndex)) return malformed("cut off in a child");
    const CString* childTag = map->getString(tagIndex);
    const CString* childName = map->getString(nameIndex);
    if (!childTag || !childName) return malformed("string index out of range");
    // A part to defer is read to its end first: only a sound one is left for later, so that a
    // damaged one fails here with the error it always had. Without a shared tree the part
    // would end read-only (initChilds) and could take no children later.
    const unsigned char* childrenStart = nullptr;
    const unsigned char* partEnd = cursor;
    const bool defer = this == DeferringParent && SharedObject.get() && isDeferredPart(*childTag, *childName) &&
                       walkNode(partEnd, end, *map, NodeDepth + 1, childrenStart);
    CObject* child = nullptr;
    if (auto err = addChild(child, *childTag, *childName, false)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = child->loadXMLDataInner(cursor, end, map, inPlace, true, false, false, defer)) {
      child->release();
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (defer) {
      CPtrKeeper<CDeferredChildren*> deferred(new CDeferredChildren);
      deferred->children = childrenStart;
      deferred->end = end;
      deferred->pool = map;
      deferred->depth = NodeDepth + 1;
      child->deferredChildren = std::move(deferred);
      child->childrenDeferred.store(true, std::memory_order_release);
      cursor = partEnd;
    }
    if (child->templateData.get()) templates[child->getName()] = child;
  }
  return {};
}

void CObject::buildDeferredChildren() const noexcept {
  pthread_mutex_lock(&DeferredBuildLock);
  CDeferredChildren* deferred = deferredChildren.get();
  if (childrenDeferred.load(std::memory_order_relaxed) && deferred && !deferred->isBuilding) {
    deferred->isBuilding = true;
    const int outerDepth = NodeDepth;
    const CDeferralScope noDeferral(nullptr, nullptr);
    NodeDepth = deferred->depth;
    const unsigned char* cursor = deferred->children;
    // An object is never made const: only its first reading builds what it always held.
    if (auto err = const_cast<CObject*>(this)->loadXMLChildren(cursor, deferred->end, deferred->pool, true))
      err->echoLines();
    NodeDepth = outerDepth;
    childrenDeferred.store(false, std::memory_order_release);
  }
  pthread_mutex_unlock(&DeferredBuildLock);
}

}  // namespace qen
