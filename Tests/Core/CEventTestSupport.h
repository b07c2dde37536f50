#pragma once
// Listeners that record what they ran into one shared trace, and an event bridge that keeps
// its posts until the test runs them, for the event, notify-server and bridge tests.
#include <functional>
#include <string>
#include <vector>

#include "CObjectTestSupport.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CPtrKeeper.h"

namespace qen::test {

/// The calls of every probe, in order: "name:handler".
inline std::vector<std::string> EventTrace;

/// A listener with handlers "on-plain" (no map), "on-params" (with map) and "on-fail" (fails).
/// An action, when set, runs inside the next handler call (and is cleared first).
class CProbe : public CObject {
 public:
  static CObject* create() { return new CProbe; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("on-plain", &CProbe::_onPlain);
    handlers.regEvent("on-params", &CProbe::_onParams);
    handlers.regEvent("on-fail", &CProbe::_onFail);
  }
  static CErrorCode _onPlain(CObject* object) { return static_cast<CProbe*>(object)->record("on-plain", nullptr); }
  static CErrorCode _onParams(CObject* object, CEventParams& params) {
    return static_cast<CProbe*>(object)->record("on-params", &params);
  }
  static CErrorCode _onFail(CObject* object) {
    // The record made here always succeeds; the handler's own failure is what the tests look at.
    (void)isError(static_cast<CProbe*>(object)->record("on-fail", nullptr));
    return QEN_ERR({}, object->getFullName(), "@qenstr_Test_onFail Handler failed.");
  }

  CErrorCode record(const char* handler, CEventParams* params) {
    EventTrace.push_back(CRecorder::text(getName()) + ":" + handler);
    if (params) lastParams = *params;
    ++calls;
    if (action) {
      auto run = std::move(action);
      action = nullptr;
      run();
    }
    return {};
  }
  /// The text of a parameter of the last map received, or "<none>".
  std::string param(const char* name) {
    auto it = lastParams.find(name);
    return it == lastParams.end() ? std::string("<none>") : CRecorder::text(it.value().getString());
  }

  std::function<void()> action;
  CEventParams lastParams;
  int calls = 0;
};

/// A bridge that keeps copies of its posts until the test runs them on its own thread.
class CQueueBridge : public CObjectEventBridge {
 public:
  explicit CQueueBridge(CObjectEventBridgeHandler* handler) : handler(handler) {}
  CErrorCode bridgeEvent(const CEventParams& params) override {
    posts.push_back(params);
    return {};
  }
  /// Runs every post kept so far, oldest first; returns the lines of the errors.
  std::string runPosts() {
    std::string errors;
    std::vector<CEventParams> batch;
    batch.swap(posts);
    for (CEventParams& params : batch)
      if (CErrorCode err = handler->processBridgeEvent(params)) errors += CRecorder::text(err->getLines());
    return errors;
  }
  CObjectEventBridgeHandler* handler;
  std::vector<CEventParams> posts;
};

/// Provides a CQueueBridge to the objects below it; the test may pretend its thread is another.
class CQueueBridgeHost : public CObjectEventBridgeHandler {
 public:
  static CObject* create() {
    auto* host = new CQueueBridgeHost;
    host->bridge = new CQueueBridge(host);
    host->setOwnEventBridge(host->bridge.get());
    return host;
  }
  CQueueBridge& queue() { return *bridge.get(); }
  void pretendThread(pthread_t thread) { bridgeThread = thread; }
  CPtrKeeper<CQueueBridge*> bridge;
};

/// The object fixture with probes ("test:probe") and a bridge host ("test:bridge").
class EventFixture : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("test:probe", &CProbe::create, &CProbe::registerHandlers);
    addCreator("test:bridge", &CQueueBridgeHost::create, &CObject::registerHandlers);
    EventTrace.clear();
  }
  CProbe* probe(CObject* parent, const char* name) { return make<CProbe>(parent, "test:probe", name); }
  static int lineCount(const CErrorCode& err) { return err ? err->lines.getItemCount() : 0; }
  static std::string line(const CErrorCode& err, int i) { return str(err->lines[i]); }
};

}  // namespace qen::test
