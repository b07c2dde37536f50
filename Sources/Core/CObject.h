#pragma once
// The node of every object tree: the shared definitions, each plug-in instance's audio objects
// and each editor's interface. An object is created by tag through the creators registry, named
// uniquely under its parent, built in three steps (init, initAttrs, initChilds) and released,
// never deleted directly. A tree is built and changed by one thread at a time; events carry
// work to other threads through the tree's event bridge.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CObjectHandlers.h"
#include "Core/CObjectKeeper.h"
#include "Core/CPtrKeeper.h"
#include "Core/CSendRoute.h"
#include "Core/CString.h"
#include "Core/cptr.h"

namespace qen {

class CNotifyServer;
class CObjectEventBridge;

class CObject : public CCheckedObject {
 public:
  /// The decoded string pool of one mark-up document, shared by its loader and its templates.
  class CStringMap;
  /// What a run-time template keeps: its body bytes, the tag it creates and its string pool.
  class CTemplateData;
  /// Where the unread children of an object whose children are built at first use lie.
  class CDeferredChildren;

  /// An empty object: no tables, no parent, root or notify server, stage 0, inherits its bridge.
  CObject();
  /// Frees the object's own tables; deletes no child. A root also frees its notify server.
  virtual ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  static CObject* create();
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onReleaseChildBridged(CObject* object, CEventParams& params);

  // --- building steps and hooks; an override calls the base first and returns its error ---
  virtual CErrorCode init();
  virtual CErrorCode initAttrs();
  virtual CErrorCode initChilds();
  /// Called by addChild after the child is attached.
  virtual CErrorCode performAddChild(CObject* child);
  /// Removes a child from this object's tables without deleting it.
  virtual void removeChild(CObject* child);
  /// Gives up the object's subscriptions and scheme links.
  virtual void releaseListeners();
  /// Detaches the object from its parent.
  virtual void performRelease();
  /// The follower's side of a scheme propagation: sets the value under the name, setter at once.
  virtual CErrorCode onSchemeAttributeChange(CObject* scheme, const CString& name, const CAttribute& value);
  /// Handler of "release-child-bridged": releases the child named by the parameter "sender".
  virtual CErrorCode onReleaseChildBridged(CEventParams& params);

  // --- construction and initialisation ---
  /// Binds the class's handler tables and empties the pending-setter list.
  void setHandlers(const CObjectHandlers* handlers);
  /// Creates a child by tag (or from a run-time template), names it uniquely and attaches it.
  CErrorCode addChild(CObject*& child, const CString& tag, const CString& name, bool useTemplate);
  /// Runs the queued attribute setters, most recently queued first; stops at the first error.
  CErrorCode updateState();
  /// Sets every attribute of the map with its setter queued, then with update runs updateState.
  CErrorCode setAttributes(const CEventParams& attributes, bool update);
  /// True when a template of that name is found on this object, an ancestor or the shared tree.
  bool isTemplateAvailable(const CString& name) const;
  /// Makes this object the root of a new tree with the given notify server (may be null).
  void initRoot(CNotifyServer* server);
  /// Creates a child of class T from a run-time template (isTemplate set: the tag must name one
  /// reachable from here) or by tag, and runs its three building steps. attrs are set during the
  /// child's init, after the template's own values (so they win); presetAttrs at once, before
  /// init (so the template's values win). Neither map is kept: both may go once this returns.
  /// On success child holds the new object; see CObjectCreate.h for what it holds on failure.
  template <typename T>
  CErrorCode createChild(T*& child, const CString& tag, const CString& name, bool isTemplate,
                         const CEventParams* attrs = nullptr, const CEventParams* presetAttrs = nullptr);
  template <typename T>
  CErrorCode createChild(cptr<T*>& child, const CString& tag, const CString& name, bool isTemplate,
                         const CEventParams* attrs = nullptr, const CEventParams* presetAttrs = nullptr);

  // --- identity ---
  /// The dotted absolute name (attribute "full-name"); empty for a root.
  const CString& getFullName() const;
  /// The last segment of the full name.
  CString getName() const;
  const CString& getTag() const noexcept { return tag; }
  /// The children in order; children whose building was deferred (see loadXMLData) are built
  /// first, once, on whichever thread asks first.
  const CInitArray<cptr<CObject*>, 32>& getChilds() const noexcept {
    if (childrenDeferred.load(std::memory_order_acquire)) buildDeferredChildren();
    return children;
  }
  CObject* getParent() const noexcept { return parent; }
  CObject* getRoot() const noexcept { return root; }
  int getInitStage() const noexcept { return initStage; }
  void setInitStage(int stage) noexcept { initStage = stage; }
  bool isReadOnly() const noexcept { return readOnly; }
  bool isShortcutEntry() const noexcept { return shortcutEntry; }
  CObject* getTemplateSource() const noexcept { return templateSource; }
  CTemplateData* getTemplateData() const noexcept { return templateData; }
  const CMap<CString, cptr<CObject*>>& getTemplates() const noexcept { return templates; }
  bool descendsFrom(const CObject* other) const;
  bool descendsFromOrEqual(const CObject* other) const;
  bool descendsFrom(const CString& fullName) const;
  bool descendsFromOrEqual(const CString& fullName) const;

  // --- names and look-up ---
  CObject* findObject(const CString& name) const { return findObjectInternal(name); }
  CObject* findObjectInternal(const CString& name) const;
  /// The same, and whether a shortcut was followed on the way (its target may change at any time).
  CObject* findObjectInternal(const CString& name, bool& viaShortcut) const;
  /// A number that changes whenever a name may come to denote another object: a child was
  /// entered or removed under its name, an object was deleted, a root was made; it also
  /// changes when an object takes an event bridge of its own. A resolution that followed no
  /// shortcut, and the object whose bridge serves another (locateEventBridge), stay right
  /// while it does not change. Any thread.
  static std::uint64_t getNamingGeneration() noexcept { return NamingGeneration.load(std::memory_order_acquire); }
  CObject* getNamedChild(const CString& name) const;
  CString buildObjectName(const CString& name) const;
  /// Finds the object that name denotes from here and checks that it is a T (a pointer to
  /// CObject or a derived class). Found and of class T: result holds it; not found: result is
  /// unchanged and FindError returned; of another class: result is null and CastError returned.
  /// The error names the object as written and as the absolute name it denotes. Never logs.
  template <typename T>
  CErrorCode findObjectChecked(cptr<T>& result, const CString& name);
  /// Like findObjectChecked, with the object name read from this object's attribute attrName.
  /// An empty or absent attribute sets result to null and fails only when isRequired is set.
  template <typename T>
  CErrorCode findObjectByAttr(cptr<T>& result, const CString& attrName, bool isRequired);
  template <typename T>
  CErrorCode findObjectByAttr(cptr<T>& result, const CString& attrName, bool isRequired) const;
  void expandObjectName(const CString& name, CString& out) const;
  /// Id of this object's notify server; 0 when the object has none.
  int getNotifyServerId() const;

  // --- attributes ---
  const CEventParams& getAttributes() const noexcept { return attributes; }
  /// The attribute of that name, or null. The plain-text forms of this and of the getters
  /// below find a name written in the code without making a string of it.
  CAttribute* findAttribute(const CString& name) const;
  CAttribute* findAttribute(const char* name) const;
  CErrorCode setAttribute(const CString& name, const CString& value, bool now);
  CErrorCode setAttribute(const CString& name, const char* value, bool now) {
    return setAttribute(name, CString(value), now);
  }
  CErrorCode setAttribute(const CString& name, const CAttribute& value, bool now);
  CErrorCode setAttribute(const CString& name, void* pointer, bool now);
  CErrorCode setAttribute(const CString& name, int value, bool now);
  CErrorCode setAttribute(const CString& name, double value, bool now);
  template <typename T>
  CErrorCode setAttributePlain(const CString& name, T value, bool now);
  int getIntAttribute(const CString& name) const;
  int getIntAttribute(const char* name) const;
  bool getBoolAttribute(const CString& name) const;
  bool getBoolAttribute(const char* name) const;
  double getDoubleAttribute(const CString& name) const;
  double getDoubleAttribute(const char* name) const;
  const CString& getStringAttribute(const CString& name) const;
  const CString& getStringAttribute(const char* name) const;
  /// Resolves one attribute reference of a value being set; the found text or def.
  const CString& getSubstAttr(const CString& ref, const CString& name, const CString& def, bool ownOnly) const;
  CErrorCode callAttributeHandler(const CString& name, CAttribute& attribute, bool now);
  CErrorCode updateSchemedObjects(const CString& name, const CAttribute& value);

  // --- schemes ---
  const CString& attachScheme(const CString& name, const CString& link);
  CErrorCode processSchemeAttribute(const CString& value, bool now);

  // --- release ---
  /// Releases this object and its whole subtree, leaves first, and deletes them.
  void release();
  /// Asks the parent to release this object later, through the tree's event bridge.
  void releaseBridged();
  void removeNamedChild(CObject* child);

  // --- events ---
  CErrorCode runEvent(const CString& name);
  CErrorCode runEvent(const CString& name, CEventParams& params);
  CErrorCode sendEvent(const CString& name, bool force);
  CErrorCode sendEvent(const CString& name, CEventParams& params, bool force);
  /// Sends an event without parameters, as sendEvent(name, force), along a route the caller
  /// keeps for this object and event, so that repeated sends look nothing up by name while
  /// the subscriptions stay as they were.
  CErrorCode sendEvent(const CString& name, bool force, CSendRoute& route);
  void listenObject(const CString& sender, const CString& event, const CString& handlerName);
  void unlistenObject(const CString& sender, const CString& event);
  void unlistenAll();
  void setNotifyServer(CNotifyServer* server);
  CNotifyServer* getNotifyServer() const noexcept { return notifyServer; }
  int getListenerId() const noexcept { return listenerId; }
  CObject* locateEventBridge(pthread_t& thread, CObjectEventBridge*& bridge) const;
  /// The bridge and its thread of an object that locateEventBridge found.
  void readEventBridge(pthread_t& thread, CObjectEventBridge*& bridge) const noexcept {
    thread = bridgeThread;
    bridge = ownEventBridge;
  }
  void runEventBridged(const CString& sender, const CString& event, CEventParams& params);
  /// Makes this object provide its own event bridge, run on the calling thread.
  void setOwnEventBridge(CObjectEventBridge* bridge);

  // --- mark-up ---
  /// Builds the mark-up document name (an embedded resource, else a file) below this object;
  /// with doInit this object runs its building steps too. A malformed document fails with an
  /// error and never reads outside its bytes; what was built before the failure stays.
  /// deferredParts (null-ended names, or null) names children of this object, plain objects of
  /// tag "core:object", built now with their attributes while their own children are built at
  /// their first use (getChilds, getNamedChild), on any thread, once; a failure there is logged.
  /// Only an embedded document read in place while a shared tree exists defers, and only a part
  /// that is well formed and holds no run-time template: any other is built now, as always.
  CErrorCode loadXMLData(const CString& name, bool doInit, const char* const* deferredParts = nullptr);
  /// Reads one node at cursor (never past end) into this object and advances cursor past it.
  CErrorCode loadXMLDataInner(const unsigned char*& cursor, const unsigned char* end, CStringMap* map,
                              bool inPlace, bool doInit, bool skipTagWord, bool skipAttributes,
                              bool skipChildren);

  // --- registry and shared tree ---
  static CMap<CString, CObjectCreator> Creators;
  static CObjectHandlers DefHandlers;
  static CObjectKeeper<CObject*> SharedObject;

 protected:
  /// Reads the list of children at cursor (their count, then each child) into this object.
  CErrorCode loadXMLChildren(const unsigned char*& cursor, const unsigned char* end, CStringMap* map, bool inPlace);
  /// Builds the children loadXMLData deferred, unless they are built or being built by this thread.
  void buildDeferredChildren() const noexcept;

  /// Moves the naming generation on: names may denote other objects from now on.
  static void namingChanged() noexcept { NamingGeneration.fetch_add(1, std::memory_order_acq_rel); }

  /// The body of both findObjectByAttr forms; Self is CObject or const CObject.
  template <typename Self, typename T>
  static CErrorCode findObjectByAttrFrom(Self* self, cptr<T>& result, const CString& attrName, bool isRequired);

  /// Writes one line to the log, followed by " // " and the full name when the object has one.
  void logLine(const CString& text) const;
  /// Runs the setter and the scheme update after a value was stored in the attribute.
  CErrorCode afterAttributeSet(const CString& name, CAttribute& attribute, bool now);
  /// Expands the references in braces of a value being set under name.
  CErrorCode substitute(const CString& name, const CString& value, CString& out);
  /// Where reading a name starts: this object for "." and "^", the shared root after
  /// "shared::" (pos then points past it), else the root of this tree; null for an empty name.
  const CObject* startOfName(const CString& name, int& pos) const;
  /// True when following this object's schemes upwards reaches other (a link other -> this
  /// would then close a cycle).
  bool followsScheme(const CObject* other) const;

  const CMap<CString, CAttributeSetter>* attributeSetters = nullptr;
  mutable CEventParams attributes;
  CAttribute* pendingSetters = nullptr;
  CInitArray<cptr<CObject*>, 32> children;
  CObjectEventBridge* ownEventBridge = nullptr;
  const CMap<CString, CEventHandler>* eventHandlers = nullptr;
  int initStage = 0;
  bool readOnly = false;
  bool shortcutEntry = false;
  /// True while children of this object wait to be built from deferredChildren.
  mutable std::atomic<bool> childrenDeferred{false};
  CPtrKeeper<CTemplateData*> templateData;
  /// Kept until the object goes, so that the string pool it refers to is released only there.
  CPtrKeeper<CDeferredChildren*> deferredChildren;
  /// Set by createChild for the length of the child's init, which applies it after the
  /// template's attributes; null at every other time (the map belongs to the caller).
  const CEventParams* creationAttrs = nullptr;
  cptr<CObject*> templateSource;
  static std::atomic<std::uint64_t> NamingGeneration;
  CMap<CString, CMap<int, cptr<CObject*>>> namedChildren;
  CMap<CString, CMap<CString, CEventHandler>> listenedEvents;
  CNotifyServer* notifyServer = nullptr;
  CObject* parent = nullptr;
  CObject* root = nullptr;
  int listenerId = -1;
  CString tag;
  CMap<CString, cptr<CObject*>> templates;
  pthread_t bridgeThread{};
  bool inheritsBridge = true;
  CMap<cptr<CObject*>, CMap<CString, CString>> schemeUsers;
  CMap<cptr<CObject*>, int> schemes;
};

}  // namespace qen

#include "Core/CObjectCreate.h"
#include "Core/CObjectLookup.h"
