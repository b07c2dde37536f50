// Kadrin without an editor in hosts whose threads overlap or that tear an instance down right
// after a change: a thread that only reads (a control surface's, a display's, the processing
// thread after a block) never becomes the thread that runs the plug-in's posted work, no call
// comes back into the host inside any of its calls on any of its threads, a handler the host
// took back hears nothing more, and an instance released while the plug-in's own thread is
// inside the host's handler lives until that call returned, as does what the call reads, across a
// new initialize too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/CHostHeldCount.h"
#include "Formats/VST3/CAudioWrapperVST3ProgramParameter.h"
#include "HandlerGate.h"
#include "KadrinInterfaceSupport.h"
#include "Platform/CHostTellerThread.h"
#include "Platform/CMainLoop.h"
#include "Support/ThreadSleep.h"
#include "TestComponentHandler.h"
#include "kadrin-host/CHostProcessData.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

constexpr ParamID GainId = 4;
constexpr auto ProgramId = ParamID(CAudioWrapperVST3::ProgramListId);

// Polls until done answers true; false after 20 s of the real clock (a hang).
template <typename Done>
bool waitFor(Done&& done) {
  const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > hang) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class KadrinHostThreads : public KadrinInterfaceFixture {
 protected:
  void startWithoutEditor() {
    startKadrin();
    controller = makeController();
  }
  /// Posts work to the main loop that notes the thread it runs on.
  void postNotingThread() {
    loop.post([this] {
      std::lock_guard<std::mutex> lock(mutex);
      ranOn.push_back(std::this_thread::get_id());
    });
  }
  std::vector<std::thread::id> takeRanOn() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::thread::id> taken;
    taken.swap(ranOn);
    return taken;
  }
  ParamValue programValue(int program) const { return controller->getProgramParameter()->toNormalized(program); }
  /// An initialised instance of the test's own: the fixture would release its own again.
  template <class Instance = CAudioWrapperVST3>
  Instance* makeOwnInstance() {
    startKadrin();
    auto* instance = new Instance;
    instance->setStores(local.get(), global.get());
    EXPECT_EQ(instance->initialize(nullptr), kResultOk);
    return instance;
  }

  std::mutex mutex;
  std::vector<std::thread::id> ranOn;
};

// Answers every call and notes nothing.
class CQuietHandler : public CTestComponentHandler {
 public:
  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
};

TEST_F(KadrinHostThreads, AThreadThatOnlyReadsNeitherTakesTheMainThreadNorRunsItsPostedWork) {
  startWithoutEditor();
  CQuietHandler handler;
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  takeRanOn();
  postNotingThread();
  bool readerIsMain = true;
  std::thread reader([&] {
    ParameterInfo info{};
    String128 text{};
    controller->getParameterCount();
    controller->getParameterInfo(0, info);
    controller->getParamNormalized(GainId);
    controller->getParamStringByValue(GainId, 0.5, text);
    controller->normalizedParamToPlain(GainId, 0.5);
    Steinberg::IPtr<Steinberg::MemoryStream> state = Steinberg::owned(new Steinberg::MemoryStream);
    controller->getState(state);
    readerIsMain = CMainLoop::getMain().isMainThread();
  });
  reader.join();
  EXPECT_FALSE(readerIsMain);
  EXPECT_TRUE(takeRanOn().empty()) << "the main thread's work ran on a thread that only read";
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.4), kResultOk);
  EXPECT_EQ(takeRanOn(), std::vector<std::thread::id>{std::this_thread::get_id()});
  ASSERT_EQ(controller->setComponentHandler(nullptr), kResultTrue);
}

TEST_F(KadrinHostThreads, TheProcessingThreadNeverTakesTheMainThreadNorRunsItsPostedWork) {
  startWithoutEditor();
  CQuietHandler handler;
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 256, 44100.0}, {2}, {2})), "<success>");
  ASSERT_EQ(controller->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(controller->setActive(true), kResultOk);
  ASSERT_EQ(controller->setProcessing(true), kResultOk);
  takeRanOn();
  postNotingThread();
  bool audioIsMain = true;
  // A host that reads, and even sets, after a block on its processing thread.
  std::thread audio([&] {
    EXPECT_EQ(controller->process(block.getData()), kResultOk);
    controller->normalizedParamToPlain(GainId, 0.5);
    controller->setParamNormalized(GainId, 0.3);
    audioIsMain = CMainLoop::getMain().isMainThread();
  });
  audio.join();
  EXPECT_FALSE(audioIsMain);
  EXPECT_TRUE(takeRanOn().empty()) << "the main thread's work ran on the processing thread";
  ASSERT_EQ(controller->setProcessing(false), kResultOk);
  ASSERT_EQ(controller->setActive(false), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.4), kResultOk);
  EXPECT_EQ(takeRanOn(), std::vector<std::thread::id>{std::this_thread::get_id()});
  ASSERT_EQ(controller->setComponentHandler(nullptr), kResultTrue);
}

// A host whose GUI thread holds its lock across its calls and whose worker reads values all
// along without it; its handler takes the lock and reads every value, as Ardour 7.3 does. A call
// back inside one of its calls, or with its lock held, would hang it: counted instead.
class CTwoThreadHost final : public CTestComponentHandler {
 public:
  explicit CTwoThreadHost(IEditController* controller) : controller(controller) {}

  /// A call of the GUI thread, under the host's lock.
  template <typename Call>
  auto locked(Call&& body) {
    std::lock_guard<std::mutex> lock(hostLock);
    holdsLock = true;
    auto result = inside(body);
    holdsLock = false;
    return result;
  }
  /// A call without the lock (the worker's).
  template <typename Call>
  auto inside(Call&& body) {
    const bool outer = inCall;
    inCall = true;
    auto result = body();
    inCall = outer;
    return result;
  }

  tresult PLUGIN_API beginEdit(ParamID) override { return callBack(false); }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return callBack(false); }
  tresult PLUGIN_API endEdit(ParamID) override { return callBack(false); }
  tresult PLUGIN_API restartComponent(int32 flags) override { return callBack((flags & kParamValuesChanged) != 0); }

  std::atomic<int> restarts{0};
  std::atomic<int> callsInside{0};
  std::vector<ParamValue> lastRead;  // under hostLock

 private:
  tresult callBack(bool readsValues) {
    if (inCall || holdsLock) {
      ++callsInside;
      return kResultOk;
    }
    while (!hostLock.try_lock()) std::this_thread::yield();
    if (readsValues) {
      ++restarts;
      lastRead.clear();
      for (ParamID id = 0; id <= GainId; ++id) lastRead.push_back(inside([&] { return controller->getParamNormalized(id); }));
    }
    hostLock.unlock();
    return kResultOk;
  }

  IEditController* controller;
  std::mutex hostLock;
  static thread_local bool holdsLock;
  static thread_local bool inCall;
};
thread_local bool CTwoThreadHost::holdsLock = false;
thread_local bool CTwoThreadHost::inCall = false;

TEST_F(KadrinHostThreads, TwoUnserialisedHostThreadsAreNeverCalledBackInsideTheirCallsAndHearTheLastProgram) {
  startWithoutEditor();
  CTwoThreadHost host(controller);
  ASSERT_EQ(host.locked([&] { return controller->setComponentHandler(&host); }), kResultTrue);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    std::minstd_rand random(7);
    while (!stop) {
      const auto id = ParamID(random() % (GainId + 1));
      ParameterInfo info{};
      String128 text{};
      const ParamValue value = host.inside([&] { return controller->getParamNormalized(id); });
      host.inside([&] { return controller->getParameterInfo(int32(id), info); });
      host.inside([&] { return controller->getParamStringByValue(id, value, text); });
    }
  });
  std::minstd_rand random(11);
  const int programs = controller->getProgramParameter()->getProgramCount();
  ASSERT_GT(programs, 2);
  int last = 0;
  for (int i = 0; i < 200; ++i) {
    last = 1 + (last + int(random() % (programs - 1))) % (programs - 1);
    ASSERT_EQ(host.locked([&] { return controller->setParamNormalized(ProgramId, programValue(last)); }), kResultOk);
    if (i % 3 == 0) host.locked([&] { return controller->getParamNormalized(GainId); });
  }
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  stop = true;
  worker.join();
  EXPECT_EQ(host.callsInside.load(), 0);
  EXPECT_GE(host.restarts.load(), 1);
  std::vector<ParamValue> now;
  for (ParamID id = 0; id <= GainId; ++id) now.push_back(controller->getParamNormalized(id));
  EXPECT_EQ(host.locked([&] { return host.lastRead; }), now) << "the host's copy is on the last program";
  EXPECT_EQ(controller->getParamNormalized(ProgramId), programValue(last));
  ASSERT_EQ(host.locked([&] { return controller->setComponentHandler(nullptr); }), kResultTrue);
}

// A handler whose restartComponent waits until the test opens its gate, then reads a value of
// the instance, as a host refreshing its view does; it notes every call (a query of its
// interfaces too) that begins after the host took it back.
class CGatedHandler final : public CTestComponentHandler, public CHandlerGate {
 public:
  explicit CGatedHandler(IEditController* controller) : controller(controller) {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
    noteCall();
    return CTestComponentHandler::queryInterface(iid, object);
  }
  tresult PLUGIN_API beginEdit(ParamID) override { return noteCall(); }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return noteCall(); }
  tresult PLUGIN_API endEdit(ParamID) override { return noteCall(); }
  tresult PLUGIN_API restartComponent(int32) override {
    noteCall();
    enterAndWait();
    readEveryValue();
    returnedAfterTakenBack = isTakenBack.load();
    return kResultOk;
  }
  std::atomic<bool> isTakenBack{false};
  std::atomic<int> callsAfterTakenBack{0};
  std::atomic<bool> returnedAfterTakenBack{false};
  std::atomic<ParamValue> valueRead{-1.0};
  // The parameters whose description, value and text the last restart read.
  std::atomic<int> parametersRead{-1};
  // The text of each parameter the last reading found, written before the restart returns.
  std::vector<std::u16string> textsRead;

  /// Reads the description, value and text of every parameter, as a host refreshing its view.
  void readEveryValue() {
    const int32 count = controller->getParameterCount();
    int read = 0;
    textsRead.clear();
    for (int32 i = 0; i < count; ++i) {
      ParameterInfo info{};
      String128 text{};
      if (controller->getParameterInfo(i, info) != kResultOk) continue;
      const ParamValue value = controller->getParamNormalized(info.id);
      if (info.id == GainId) valueRead = value;
      if (controller->getParamStringByValue(info.id, value, text) == kResultOk && text[0] != 0) ++read;
      textsRead.emplace_back(text);
    }
    parametersRead = read;
  }

 private:
  tresult noteCall() {
    if (isTakenBack) ++callsAfterTakenBack;
    return kResultOk;
  }

  IEditController* controller;
};

// Gives instance handler and chooses a program, whose telling then holds the plug-in's thread at
// the handler's gate.
void chooseAProgramHeldAtTheGate(CAudioWrapperVST3& instance, CGatedHandler& handler) {
  ASSERT_EQ(instance.setComponentHandler(&handler), kResultTrue);
  ASSERT_EQ(instance.setParamNormalized(ProgramId, instance.getProgramParameter()->toNormalized(2)), kResultOk);
  ASSERT_TRUE(handler.waitUntilEntered());
}

TEST_F(KadrinHostThreads, AHandlerTakenBackRightAfterAProgramChangeHearsNothingMoreOnceItsCallReturned) {
  startWithoutEditor();
  CGatedHandler handler(controller);
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  // Told from the plug-in's own thread: there is no run loop.
  ASSERT_EQ(controller->setParamNormalized(ProgramId, programValue(2)), kResultOk);
  ASSERT_TRUE(handler.waitUntilEntered());
  std::atomic<bool> isTakingBack{false};
  std::thread host([&] {
    isTakingBack = true;
    EXPECT_EQ(controller->setComponentHandler(nullptr), kResultTrue);
    handler.isTakenBack = true;
  });
  ASSERT_TRUE(waitFor([&] { return isTakingBack.load(); }));
  handler.open();
  host.join();
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  EXPECT_FALSE(handler.returnedAfterTakenBack.load()) << "setComponentHandler returned while its call ran";
  EXPECT_EQ(handler.callsAfterTakenBack.load(), 0);
}

// As the SDK's own hosting helpers end an instance: terminate with the handler still set, while
// the plug-in's thread is inside the handler, which then reads every value, as hosts do on
// kParamValuesChanged.
TEST_F(KadrinHostThreads, TerminateWithTheHandlerStillSetWaitsForItsCallBeforeItFreesWhatTheCallReads) {
  auto* instance = makeOwnInstance();
  const int32 parameters = instance->getParameterCount();
  ASSERT_GT(parameters, 5);
  CGatedHandler handler(instance);
  ASSERT_NO_FATAL_FAILURE(chooseAProgramHeldAtTheGate(*instance, handler));
  std::atomic<pid_t> hostThread{0};
  std::thread host([&] {
    hostThread = currentThreadId();
    EXPECT_EQ(instance->terminate(), kResultOk);
    handler.isTakenBack = true;
  });
  ASSERT_TRUE(waitFor([&] { return hostThread.load() != 0 && isThreadAsleep(hostThread.load()); }));
  handler.open();
  host.join();
  EXPECT_FALSE(handler.returnedAfterTakenBack.load()) << "terminate returned while its call ran";
  EXPECT_EQ(handler.parametersRead.load(), parameters) << "the call read what terminate freed";
  EXPECT_EQ(handler.callsAfterTakenBack.load(), 0);
  EXPECT_EQ(instance->release(), 0u);
}

TEST_F(KadrinHostThreads, ProgramChangesAreToldFromOneThreadOfThePluginsOwnNotOneAChange) {
  startWithoutEditor();
  class CThreadNotingHandler final : public CQuietHandler {
   public:
    tresult PLUGIN_API restartComponent(int32) override {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(currentThreadId());
      return kResultOk;
    }
    std::mutex mutex;
    std::set<pid_t> threads;
  } handler;
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  // Each told before the next, so that a thread made per telling would have ended in between.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(controller->setParamNormalized(ProgramId, programValue(1 + i % 3)), kResultOk);
    ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  }
  std::lock_guard<std::mutex> lock(handler.mutex);
  EXPECT_EQ(handler.threads.size(), 1u);
  EXPECT_EQ(handler.threads.count(currentThreadId()), 0u) << "told inside the host's call";
  EXPECT_EQ(controller->setComponentHandler(nullptr), kResultTrue);
}

TEST_F(KadrinHostThreads, AnInstanceReleasedWhileItsThreadIsInsideTheHandlerLivesUntilTheCallReturned) {
  ASSERT_FALSE(CHostHeldCount::anyAlive());
  auto* instance = makeOwnInstance();
  const int32 parameters = instance->getParameterCount();
  CGatedHandler handler(instance);
  ASSERT_NO_FATAL_FAILURE(chooseAProgramHeldAtTheGate(*instance, handler));
  // A host that holds, across its teardown, the lock its handler waits for: the teardown goes on
  // after its wait, the instance is kept.
  EXPECT_EQ(instance->terminate(), kResultOk);
  EXPECT_EQ(instance->release(), 0u);
  EXPECT_TRUE(CHostHeldCount::anyAlive()) << "deleted while the host's handler still runs";
  handler.open();
  EXPECT_TRUE(waitFor([] { return !CHostHeldCount::anyAlive(); })) << "never deleted";
  EXPECT_NE(handler.valueRead.load(), -1.0) << "the handler read the instance after its release";
  EXPECT_EQ(handler.parametersRead.load(), parameters) << "terminate freed what the call still read";
}

TEST_F(KadrinHostThreads, WhatACallRunningPastTerminatesWaitReadsStaysUntilTheCallReturned) {
  auto* instance = makeOwnInstance();
  const int32 parameters = instance->getParameterCount();
  CGatedHandler handler(instance);
  ASSERT_NO_FATAL_FAILURE(chooseAProgramHeldAtTheGate(*instance, handler));
  // A host that holds, across terminate, the lock its handler waits for.
  EXPECT_EQ(instance->terminate(), kResultOk);
  handler.open();
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  EXPECT_EQ(handler.parametersRead.load(), parameters);
  // Initialised again, the instance has its parameters once.
  ASSERT_EQ(instance->initialize(nullptr), kResultOk);
  EXPECT_EQ(instance->getParameterCount(), parameters);
  EXPECT_EQ(instance->terminate(), kResultOk);
  EXPECT_EQ(instance->getParameterCount(), 0);
  EXPECT_EQ(instance->release(), 0u);
}

// An instance whose look-up of a parameter, once armed, waits at the gate on the plug-in's own
// thread with the parameter found: the host's call is then held inside a read of the instance,
// as one preempted there is.
class CReadHeldWrapper final : public CAudioWrapperVST3, public CHandlerGate {
 public:
  Parameter* getParameterObject(ParamID tag) override {
    Parameter* parameter = CAudioWrapperVST3::getParameterObject(tag);
    if (CHostTellerThread::isTellerThread() && isArmed.exchange(false)) enterAndWait();
    return parameter;
  }
  std::atomic<bool> isArmed{false};
};

TEST_F(KadrinHostThreads, WhatACallRunningPastTerminatesWaitReadsStaysAlsoAcrossTheNextInitialize) {
  auto* instance = makeOwnInstance<CReadHeldWrapper>();
  const int32 parameters = instance->getParameterCount();
  CGatedHandler handler(instance);
  handler.open();
  instance->isArmed = true;
  ASSERT_EQ(instance->setComponentHandler(&handler), kResultTrue);
  ASSERT_EQ(instance->setParamNormalized(ProgramId, instance->getProgramParameter()->toNormalized(2)), kResultOk);
  // The host's restart reads the first parameter's text.
  ASSERT_TRUE(instance->waitUntilEntered());
  // The host tears down and initialises again meanwhile: terminate's wait ends at its bound.
  EXPECT_EQ(instance->terminate(), kResultOk);
  ASSERT_EQ(instance->initialize(nullptr), kResultOk);
  instance->open();
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  EXPECT_EQ(handler.parametersRead.load(), parameters) << "the call read what initialize freed";
  const std::vector<std::u16string> readByTheCall = handler.textsRead;
  handler.readEveryValue();
  EXPECT_EQ(readByTheCall, handler.textsRead) << "the call read a text through a parameter initialize freed";
  EXPECT_EQ(instance->getParameterCount(), parameters);
  EXPECT_EQ(instance->terminate(), kResultOk);
  EXPECT_EQ(instance->release(), 0u);
}

}  // namespace
}  // namespace qen::test
