// Object names: look-up from an object, child selection by base name and key, building the
// full name a name denotes, and ancestry tests on full names.
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

namespace qen {

namespace {

constexpr int MaxShortcutReplacements = 10;
// A plain text, so that loading builds no string for it.
constexpr char SharedPrefix[] = "shared::";
constexpr int SharedPrefixLength = int(sizeof SharedPrefix) - 1;

bool startsWithShared(const CString& name) { return name.isBeginningEqual(SharedPrefix); }

// Reads a selector number with the integer syntax of mark-up texts; false when it is not one.
bool readSelectorNumber(const CString& text, int& value) {
  bool ok = false;
  value = text.getInt(0, &ok);
  return ok;
}

}  // namespace

const CObject* CObject::startOfName(const CString& name, int& pos) const {
  pos = 0;
  if (name.isEmpty()) return nullptr;
  if (name[0] == '.' || name[0] == '^') return this;
  if (!startsWithShared(name)) return root;
  pos = SharedPrefixLength;
  return SharedObject.get();
}

CObject* CObject::getNamedChild(const CString& name) const {
  if (childrenDeferred.load(std::memory_order_acquire)) buildDeferredChildren();
  const int hash = name.findChar('#');
  // A name without a key, nearly every one, is looked up as it is, without a copy.
  CString cut;
  const CString& base = hash < 0 ? name : (cut = name.substr(0, hash));
  auto entry = namedChildren.find(base);
  if (entry == namedChildren.end()) return nullptr;
  const CMap<int, cptr<CObject*>>& keys = entry.value();
  if (keys.count == 0) return nullptr;
  if (hash < 0) return keys.begin().value();

  const CString selector = name.substr(hash + 1);
  if (selector.isEmpty()) return keys.back().value();
  int n;
  if (selector[0] == '+' || selector[0] == '-') {
    if (!readSelectorNumber(selector.substr(1), n)) return nullptr;
    const bool forward = selector[0] == '+';
    auto it = forward ? keys.begin() : keys.back();
    for (int i = 0; i < n && it != keys.end(); ++i) forward ? ++it : --it;
    return it == keys.end() ? nullptr : it.value().get();
  }
  if (!readSelectorNumber(selector, n)) return nullptr;
  auto it = keys.find(n);
  return it == keys.end() ? nullptr : it.value().get();
}

CObject* CObject::findObjectInternal(const CString& name) const {
  bool viaShortcut = false;
  return findObjectInternal(name, viaShortcut);
}

CObject* CObject::findObjectInternal(const CString& name, bool& viaShortcut) const {
  viaShortcut = false;
  int pos;
  const CObject* current = startOfName(name, pos);
  if (!current) return nullptr;
  // The name is copied only when a shortcut rewrites it.
  CString rewritten, segment;
  const CString* text = &name;

  int replacements = 0;
  int segmentStart = pos;
  for (int i = pos;; ++i) {
    if (!text->isWideChar()) {
      // Characters of a name's segments change nothing here: skipped in one tight loop.
      const unsigned char* bytes = text->narrowData();
      const int length = text->getLength();
      while (i < length && bytes[i] != '.' && bytes[i] != '/' && bytes[i] != '^') ++i;
    }
    const bool atEnd = i >= text->getLength();
    const std::uint32_t c = atEnd ? 0 : (*text)[i];
    if (atEnd || c == '.') {
      if (i > segmentStart) {
        // One string holds each segment in turn: a narrow segment is copied into its buffer.
        if (text->isWideChar())
          segment = text->substr(segmentStart, i - segmentStart);
        else
          segment.assign(reinterpret_cast<const char*>(text->narrowData()) + segmentStart, i - segmentStart);
        CObject* child = current->getNamedChild(segment);
        if (!child) return nullptr;
        if (child->shortcutEntry) {
          viaShortcut = true;
          if (replacements == MaxShortcutReplacements) return nullptr;
          ++replacements;
          CString replaced = child->getStringAttribute("target");
          replaced += text->substr(i);
          rewritten = replaced;
          text = &rewritten;
          current = child;
          segmentStart = 0;
          i = -1;
          continue;
        }
        current = child;
      }
      if (atEnd) return const_cast<CObject*>(current);
      segmentStart = i + 1;
    } else if (c == '/') {
      current = root;
      segmentStart = i + 1;
    } else if (c == '^') {
      current = current->parent;
      if (!current) return nullptr;
      segmentStart = i + 1;
    }
  }
}

CString CObject::buildObjectName(const CString& name) const {
  int pos;
  const CObject* current = startOfName(name, pos);
  if (!current) return CString();
  auto below = [](const CObject* object, const CString& rest) {
    const CString& fullName = object->getFullName();
    return fullName.isEmpty() ? CString(rest) : fullName + "." + rest;
  };

  int segmentStart = pos;
  for (int i = pos;; ++i) {
    const bool atEnd = i >= name.getLength();
    const std::uint32_t c = atEnd ? 0 : name[i];
    if (atEnd || c == '.') {
      if (i == segmentStart) {
        if (atEnd || i == name.getLength() - 1) return current->getFullName();
      } else {
        const CString segment = name.substr(segmentStart, i - segmentStart);
        CObject* child = current->getNamedChild(segment);
        if (!child) return below(current, atEnd ? segment : name.substr(segmentStart));
        if (atEnd) return child->getFullName();
        current = child;
      }
      segmentStart = i + 1;
    } else if (c == '/') {
      current = root;
      segmentStart = i + 1;
    } else if (c == '^') {
      current = current->parent;
      if (!current) return CString();
      if (i == name.getLength() - 1) return current->getFullName();
      segmentStart = i + 1;
    }
  }
}

void CObject::expandObjectName(const CString& name, CString& out) const {
  const CObject* found = findObjectInternal(name);
  out = found ? found->getFullName() : CString::EmptyString;
}

int CObject::getNotifyServerId() const { return notifyServer ? notifyServer->getId() : 0; }

}  // namespace qen
