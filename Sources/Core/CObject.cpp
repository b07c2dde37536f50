/*
 * Implements the object node's core: the static registries, building full names, identity tests,
 * creating and naming children, the three building steps and the queue of pending attribute
 * setters. addChild looks for a run-time template, first up the ancestor chain and then in the
 * shared tree. It then creates the object through the creators registry, or as a plain CObject,
 * gives it the parent's root and notify server, picks a free key under its base name and stores
 * the joined full name as the attribute "full-name". A template is read in two passes: init reads
 * its attributes and then the caller's creation attributes, and initAttrs runs the queued setters
 * before reading its children.
 */
#include "Core/CObject.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "Core/CConsole.h"
#include "Core/CNotifyServer.h"
#include "Core/CObjectTemplateData.h"
#include "Core/InitOrder.h"

namespace qen {

// Static objects with init_priority are built in the InitOrder ranking, so the registries exist
// before the shared tree's keeper.
__attribute__((init_priority(InitOrder::ObjectModel))) CMap<CString, CObjectCreator> CObject::Creators;
__attribute__((init_priority(InitOrder::ObjectModel))) CObjectHandlers CObject::DefHandlers;
__attribute__((init_priority(InitOrder::SharedTree))) CObjectKeeper<CObject*> CObject::SharedObject;

namespace {

// The name of the attribute every object's full name is kept in; a string of its own, so that
// the many look-ups and the insertion of every child need no string made from the text.
__attribute__((init_priority(InitOrder::System))) const CString FullNameKey("full-name");

// Splits a requested child name at its first "#" into the base it returns and key (0 when there
// is no key or it cannot be read). A name without "#", nearly every one, is its own base and is
// not copied; otherwise the base is cut into cut.
const CString& splitChildName(const CString& name, CString& cut, int& key) {
  // For example "osc#3" gives the base "osc" and key 3, while "osc" gives itself and key 0.
  const int hash = name.findChar('#');
  if (hash < 0) {
    key = 0;
    return name;
  }
  cut = name.substr(0, hash);
  key = name.substr(hash + 1).getInt(0);
  return cut;
}

// The full name of a child: the parent's full name, a dot, the child's base name and "#" with
// its key unless the key is 0. Narrow parts are copied into one block of the exact size.
CString joinFullName(const CString& parentName, const CString& base, int key) {
  // The key text is made only when the key is not 0, because key 0 adds nothing to the name.
  const CString keyText = key != 0 ? CString::itos(key) : CString();
  CString fullName;
  if (!parentName.isWideChar() && !base.isWideChar() && !keyText.isWideChar()) {
    const int parentLength = parentName.getLength(), baseLength = base.getLength();
    // For example, parent "synth", base "osc" and key 2 need 5 + 1 + 3 + 2 = 11 bytes, giving
    // "synth.osc#2"; under a root with an empty name there is no dot, so the result is "osc#2".
    const int dot = parentLength > 0 ? 1 : 0, keyLength = key != 0 ? keyText.getLength() + 1 : 0;
    // The string is sized once, so the copies below fill it exactly and never grow it.
    fullName.setLengthInitASCII(parentLength + dot + baseLength + keyLength);
    unsigned char* out = fullName.narrowData();
    std::memcpy(out, parentName.narrowData(), std::size_t(parentLength));
    out += parentLength;
    if (dot) *out++ = '.';
    std::memcpy(out, base.narrowData(), std::size_t(baseLength));
    out += baseLength;
    if (key != 0) {
      *out++ = '#';
      std::memcpy(out, keyText.narrowData(), std::size_t(keyText.getLength()));
    }
    return fullName;
  }
  // A wide part makes the fast path impossible, so the pieces are appended, which may reallocate.
  if (!parentName.isEmpty()) {
    fullName = parentName;
    fullName += ".";
  }
  fullName += base;
  if (key != 0) {
    fullName += "#";
    fullName += keyText;
  }
  return fullName;
}

}  // namespace

CObject::CObject() = default;

std::atomic<std::uint64_t> CObject::NamingGeneration{1};

CObject::~CObject() {
  // Names that resolved to this object must stop counting as current.
  namingChanged();
  // Children are given their parent's server, so only a root owns and deletes it.
  if (!parent && notifyServer) delete notifyServer;
}

CObject* CObject::create() { return new CObject; }

void CObject::registerHandlers(CObjectHandlers& handlers) {
  handlers.regEvent("release-child-bridged", &CObject::_onReleaseChildBridged);
}

CErrorCode CObject::_onReleaseChildBridged(CObject* object, CEventParams& params) {
  if (auto err = object->onReleaseChildBridged(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

void CObject::logLine(const CString& text) const {
  const CString line = text.convertToASCII();
  const CString& fullName = getFullName();
  if (fullName.isEmpty()) {
    CConsole::writeToLog(reinterpret_cast<const char*>(line.narrowData()));
    return;
  }
  char buffer[1024];
  // snprintf cuts longer text to 1023 characters plus the terminator.
  std::snprintf(buffer, sizeof buffer, "%s // %s", reinterpret_cast<const char*>(line.narrowData()),
                reinterpret_cast<const char*>(fullName.convertToASCII().narrowData()));
  CConsole::writeToLog(buffer);
}

void CObject::setHandlers(const CObjectHandlers* handlers) {
  attributeSetters = &handlers->setters;
  eventHandlers = &handlers->events;
  // Attributes still queued would keep their mark and never be queued again.
  for (CAttribute* a = pendingSetters; a;) {
    CAttribute* next = a->getNextPending();
    a->clearPending();
    a = next;
  }
  pendingSetters = nullptr;
}

// --- identity ---

const CString& CObject::getFullName() const {
  auto* node = attributes.findNode(FullNameKey);
  return node ? node->value.getString() : CString::EmptyString;
}

CString CObject::getName() const {
  const CString& fullName = getFullName();
  // For example "synth.osc#2" gives "osc#2", and a name without a dot is returned whole.
  const int dot = fullName.rfindChar('.');
  return dot < 0 ? CString(fullName) : fullName.substr(dot + 1);
}

bool CObject::descendsFrom(const CString& fullName) const {
  if (fullName.isEmpty()) return true;
  const CString& own = getFullName();
  // Checking for the dot right after the prefix stops "synth.oscB" from counting as a descendant
  // of "synth.osc"; an empty name is an ancestor of everything.
  return own.getLength() > fullName.getLength() && own[fullName.getLength()] == '.' &&
         own.substr(0, fullName.getLength()) == fullName;
}

bool CObject::descendsFromOrEqual(const CString& fullName) const {
  return fullName.isEmpty() || getFullName() == fullName || descendsFrom(fullName);
}

bool CObject::descendsFrom(const CObject* other) const { return descendsFrom(other->getFullName()); }

bool CObject::descendsFromOrEqual(const CObject* other) const {
  return other == this || descendsFromOrEqual(other->getFullName());
}

// --- building ---

CErrorCode CObject::addChild(CObject*& child, const CString& childTag, const CString& name, bool useTemplate) {
  if (readOnly)
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

  CObject* templ = nullptr;
  if (useTemplate) {
    // The nearest ancestor that has the tag wins, and the shared tree is searched only when none
    // of them has it.
    for (const CObject* o = this; o && !templ; o = o->parent) {
      auto it = o->templates.find(childTag);
      if (it != o->templates.end()) templ = it.value();
    }
    if (!templ && SharedObject.get()) {
      auto it = SharedObject->templates.find(childTag);
      if (it != SharedObject->templates.end()) templ = it.value();
    }
  }
  // A template creates an object of the tag it recorded, not of the name it was asked for by.
  const CString& lookupTag = templ ? templ->templateData->tag : childTag;

  CObject* created;
  auto creator = Creators.find(lookupTag);
  if (creator != Creators.end()) {
    created = creator.value().create();
    if (!created)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CObject_addChild_CreateFailed Creating object '%1' of tag '%2' failed.", name,
                     lookupTag);
    created->setHandlers(creator.value().getHandlers());
  } else {
    created = new CObject;
    created->setHandlers(&DefHandlers);
    // Tags without a creator are logged, except "template" and "content", which are expected to be
    // plain objects.
    if (lookupTag != "template" && lookupTag != "content") {
      char buffer[1024];
      std::snprintf(buffer, sizeof buffer, "Creating CObject '%s' (tag '%s')",
                    reinterpret_cast<const char*>(name.convertToASCII().narrowData()),
                    reinterpret_cast<const char*>(lookupTag.convertToASCII().narrowData()));
      logLine(buffer);
    }
  }

  created->parent = this;
  created->root = root;
  created->setNotifyServer(notifyServer);
  created->tag = lookupTag;
  static constexpr std::string_view ShortcutTag = "core:shortcut";
  // This compares the parent's own tag, so every child of a "core:shortcut" object is marked as a
  // shortcut entry.
  created->shortcutEntry = tag.compare(ShortcutTag.data(), int(ShortcutTag.size())) == 0;
  created->templateSource = templ;
  // createChild sets this only for the length of the child's init.
  created->creationAttrs = nullptr;
  child = created;

  CString cut;
  int key;
  const CString& base = splitChildName(name, cut, key);
  // The naming generation moves before the name is entered, so no resolution made under the old
  // generation survives it.
  namingChanged();
  CMap<int, cptr<CObject*>>& keys = namedChildren[base];
  // A taken key moves to one above the map's last key. For example, asking for "osc" twice gives
  // keys 0 and then 1, so the second child's full name ends in "osc#1".
  if (keys.find(key) != keys.end()) {
    const int last = keys.back().key();
    if (last < std::numeric_limits<int>::max()) {
      key = last + 1;
    } else {
      // Only a name asked for with the largest key gets here; the next one above cannot exist.
      key = 1;
      while (keys.find(key) != keys.end()) ++key;
    }
  }
  keys[key] = created;
  // The full name is built from the key finally chosen, which may differ from the one requested.
  created->attributes[FullNameKey].assignOptimal(joinFullName(getFullName(), base, key));
  children.add(created);

  // If performAddChild fails, the child stays attached, named and stored in child.
  if (auto err = performAddChild(created)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::performAddChild(CObject*) { return {}; }

CErrorCode CObject::init() {
  if (templateSource) {
    CTemplateData* data = templateSource->templateData;
    const unsigned char* cursor = data->body;
    // This pass reads only the template's attributes and skips its children.
    if (auto err = loadXMLDataInner(cursor, data->body + data->bodyLength, data->pool, data->inPlace, false,
                                    true, false, true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (creationAttrs) {
    // The map belongs to the caller of createChild and may be gone once that returns.
    const CEventParams* attrs = creationAttrs;
    creationAttrs = nullptr;
    if (auto err = setAttributes(*attrs, false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  initStage = 1;
  return {};
}

CErrorCode CObject::initAttrs() {
  // The setters queued by init run before any template child exists.
  if (auto err = updateState()) return QEN_ERR(std::move(err), getFullName(), "");
  initStage = 2;
  if (templateSource) {
    CTemplateData* data = templateSource->templateData;
    const unsigned char* cursor = data->body;
    // This pass reads only the template's children, with initStage already at 2.
    if (auto err = loadXMLDataInner(cursor, data->body + data->bodyLength, data->pool, data->inPlace, false,
                                    true, true, false))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CObject::initChilds() {
  initStage = 3;
  // An object built while no shared tree exists becomes read-only, after which addChild fails and
  // setAttributes and updateState do nothing.
  if (!SharedObject.get()) readOnly = true;
  return {};
}

CErrorCode CObject::updateState() {
  if (readOnly) return {};
  CAttribute* a = pendingSetters;
  // The list is taken off the object before any setter runs.
  pendingSetters = nullptr;
  while (a) {
    CAttribute* next = a->getNextPending();
    a->clearPending();
    // An attribute without a setter is only unmarked.
    if (CAttribute::Setter setter = a->getSetter()) {
      if (auto err = setter(this, *a)) {
        // The rest of the list is no longer pending.
        for (CAttribute* rest = next; rest;) {
          CAttribute* following = rest->getNextPending();
          rest->clearPending();
          rest = following;
        }
        return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
    a = next;
  }
  return {};
}

CErrorCode CObject::setAttributes(const CEventParams& values, bool update) {
  if (readOnly) return {};
  for (auto it = values.begin(); it != values.end(); ++it) {
    // Each value is stored with its setter queued, and the first error stops the loop with the
    // earlier values still queued.
    if (auto err = setAttribute(it.key(), it.value(), false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (update) {
    if (auto err = updateState()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

bool CObject::isTemplateAvailable(const CString& name) const {
  // The search follows the same order as addChild: the ancestors first, then the shared tree.
  for (const CObject* o = this; o; o = o->parent)
    if (o->templates.find(name) != o->templates.end()) return true;
  return SharedObject.get() && SharedObject->templates.find(name) != SharedObject->templates.end();
}

void CObject::initRoot(CNotifyServer* server) {
  // Making a root changes what names resolve from here, so the naming generation moves on.
  namingChanged();
  parent = nullptr;
  root = this;
  templateSource = nullptr;
  creationAttrs = nullptr;
  setHandlers(&DefHandlers);
  setNotifyServer(server);
}

}  // namespace qen
