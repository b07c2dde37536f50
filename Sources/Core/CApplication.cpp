/*
 * Sets up the application's object model and its shared object tree. init registers the default
 * object handlers, one creator per tag from the creators table, and the embedded resource blocks,
 * then builds the shared tree from "SharedData.xml". initRootObject builds root trees, and refuses
 * until that shared tree exists. release ends the application by deleting it.
 */
#include "Core/CApplication.h"

#include <cstdint>

#include "Core/CConsole.h"
#include "Core/CHostHeldCount.h"
#include "Core/CNotifyServer.h"
#include "Core/CObjectKeeper.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/InitOrder.h"

namespace qen {

CApplication* Application = nullptr;
CStructArray<CHandlersOnFirstUse, 32>* CApplication::ObjectHandlers = nullptr;
namespace {
// init dereferences ObjectHandlers, so it relies on this object, built during static
// initialisation at the ObjectModel priority, having been handed that pointer.
__attribute__((init_priority(InitOrder::ObjectModel))) const CKeptWhileHostHeld<CStructArray<CHandlersOnFirstUse, 32>>
    ObjectHandlersOwner(CApplication::ObjectHandlers);
}  // namespace

CErrorCode CApplication::init(const CCreatorRow* creators, const CResourceRow* resources,
                              const char* const* interfaceParts) {
  CConsole::writeToLog("Initializing application...");
  CObject::DefHandlers = CObjectHandlers();
  CObject::registerHandlers(CObject::DefHandlers);

  // The creators table ends at the first row with a null create; the resources loop below ends at
  // a null data.
  for (const CCreatorRow* row = creators; row->create; ++row) {
    CHandlersOnFirstUse& handlers = ObjectHandlers->add();
    handlers.registerHandlers = row->registerHandlers;
    // The rows come in ascending order of tags: each is linked after the largest one. One search
    // both finds a tag registered before and makes the new entry.
    const std::int32_t countBefore = CObject::Creators.count;
    auto* entry = CObject::Creators.insertNodeAscending(row->tag);
    // An unchanged count means the tag was already in Creators: init stops here with an error, and
    // the rows after it are left unregistered.
    if (CObject::Creators.count == countBefore) {
      CErrorCode err = QEN_ERR({}, getFullName(),
                               "@qenstr_CObject_registerCreator Creator for '%1' has already been registered.",
                               CString(row->tag));
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    // The creator points into the handlers entry just added to ObjectHandlers.
    entry->value = CObjectCreator{row->create, &handlers.handlers, &handlers};
  }

  for (const CResourceRow* row = resources; row->data; ++row)
    CResourceReader::registerResourceBlock(CString(row->name), row->data);

  // The application works with whatever shared tree exists; the host is not to be refused.
  if (CErrorCode err = initSharedObject("SharedData.xml", interfaceParts)) {
    // A failure to build the shared tree is only printed, and init still returns success.
    err->echoLines();
    err.reset();
  }
  return {};
}

void CApplication::release() {
  CConsole::writeToLog("Finalizing application...");
  // The application is deleted here, so the caller must not touch it after release returns.
  delete this;
}

CErrorCode CApplication::initSharedObject(const CString& name, const char* const* interfaceParts) {
  if (CObject::SharedObject.get())
    return QEN_ERR({}, getFullName(), "@qenstr_CApplication_initSharedObject Shared object already exists.");
  CObject* shared = new CObject;
  // SharedObject is set before loading, so it is still set if a later step returns an error.
  CObject::SharedObject.reset(shared);
  shared->initRoot(nullptr);

  // With an empty name the tree is built by init, initAttrs and initChilds, in that order, instead
  // of from XML.
  if (!name.isEmpty()) {
    if (auto err = shared->loadXMLData(name, true, interfaceParts)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    if (auto err = shared->init()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = shared->initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = shared->initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  }

  cptr<CObject*> project;
  // The shared tree must contain "shared::project", or initSharedObject returns an error.
  if (auto err = shared->findObjectChecked(project, "shared::project")) return QEN_ERR(std::move(err), getFullName(), "");
  // On Linux a bundle cannot be found by its identifier ("bundle-id"): the module tells where
  // it lies itself.
  const CString bundle = CSystem::getModuleBundlePath();
  if (!bundle.isEmpty()) {
    CSystem::AppModuleName = bundle;
    CSystem::initModuleName();
  }
  return {};
}

CErrorCode CApplication::initRootObject(CObject*& root, const CString& name) {
  if (!CObject::SharedObject.get())
    return QEN_ERR({}, getFullName(), "@qenstr_CApplication_initRootObject No shared object created.");
  CObjectKeeper<CObject*> made(new CObject);
  made->initRoot(new CNotifyServer);
  if (!name.isEmpty()) {
    if (auto err = made->loadXMLData(name, true)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    if (auto err = made->init()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = made->initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = made->initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // root is assigned only when every step has succeeded.
  root = made.detach();
  return {};
}

}  // namespace qen
