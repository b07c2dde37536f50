#pragma once
// A small class with attribute setters and event handlers that record what ran, and a fixture
// with a registered creator and a shared tree, for the object-model tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

namespace qen::test {

/// Records every setter and handler call as "name=value" or "event".
class CRecorder : public CObject {
 public:
  static CObject* create() { return new CRecorder; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    for (const char* name : {"a", "b", "c", "x", "value"}) handlers.regAttr(name, &CRecorder::_attrAny);
    handlers.regAttr("fail", &CRecorder::_attrFail);
    handlers.regEvent("ping", &CRecorder::_onPing);
    handlers.regEvent("ping-params", &CRecorder::_onPingParams);
  }
  static CErrorCode _attrAny(CObject* object, CAttribute& attribute) {
    auto* self = static_cast<CRecorder*>(object);
    self->calls.push_back(self->nameOf(attribute) + "=" + text(attribute.getString()));
    return {};
  }
  static CErrorCode _attrFail(CObject* object, CAttribute&) {
    return QEN_ERR({}, object->getFullName(), "@qenstr_Test_fail Setter failed.");
  }
  static CErrorCode _onPing(CObject* object) {
    static_cast<CRecorder*>(object)->calls.push_back("ping");
    return {};
  }
  static CErrorCode _onPingParams(CObject* object, CEventParams& params) {
    auto* self = static_cast<CRecorder*>(object);
    self->calls.push_back("ping-params:" + std::to_string(params.count));
    return {};
  }

  static std::string text(const CString& s) {
    return reinterpret_cast<const char*>(s.convertToASCII().narrowData());
  }
  std::string nameOf(const CAttribute& attribute) const {
    for (auto it = getAttributes().begin(); it != getAttributes().end(); ++it)
      if (&it.value() == &attribute) return text(it.key());
    return "?";
  }

  std::vector<std::string> calls;
};

/// Registers "test:recorder" (and whatever a test adds) and gives each test a shared tree and
/// a private root; both are released afterwards and the registry is emptied.
class ObjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CObject::DefHandlers = CObjectHandlers();
    CObject::registerHandlers(CObject::DefHandlers);
    addCreator("test:recorder", &CRecorder::create, &CRecorder::registerHandlers);
    CObject* shared = new CObject;
    shared->initRoot(nullptr);
    CObject::SharedObject.reset(shared);
    root = new CObject;
    root->initRoot(new CNotifyServer);
  }
  void TearDown() override {
    if (root) root->release();
    CObject::SharedObject.reset();
    for (auto it = CObject::Creators.begin(); it != CObject::Creators.end(); ++it) delete it.value().handlers;
    CObject::Creators.clear();
  }
  /// Registers the tag. A row the tag had before is replaced; its handler table is kept for the
  /// life of the process, since objects made before (some released by work posted to the main
  /// loop, which may run in a later test) still use it.
  void addCreator(const char* tag, CObject* (*create)(), void (*reg)(CObjectHandlers&)) {
    auto* handlers = new CObjectHandlers;
    reg(*handlers);
    CObjectCreator& row = CObject::Creators[CString(tag)];
    if (row.handlers) replacedHandlers().push_back(row.handlers);
    row = CObjectCreator{create, handlers};
  }
  /// Adds and builds a child (init, initAttrs, initChilds); fails the test on error.
  template <typename T = CObject>
  T* make(CObject* parent, const char* tag, const char* name) {
    CObject* child = nullptr;
    CErrorCode err = parent->addChild(child, tag, name, false);
    EXPECT_FALSE(err) << lines(err);
    EXPECT_FALSE(err = child->init()) << lines(err);
    EXPECT_FALSE(err = child->initAttrs()) << lines(err);
    EXPECT_FALSE(err = child->initChilds()) << lines(err);
    return static_cast<T*>(child);
  }
  static std::string lines(const CErrorCode& err) {
    return err ? CRecorder::text(err->getLines()) : std::string();
  }
  static std::string str(const CString& s) { return CRecorder::text(s); }

  CObject* root = nullptr;

 private:
  static std::vector<CObjectHandlers*>& replacedHandlers() {
    static auto* tables = new std::vector<CObjectHandlers*>;
    return *tables;
  }
};

}  // namespace qen::test
