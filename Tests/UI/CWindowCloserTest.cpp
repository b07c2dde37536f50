// The window closer: queue ids, the consent question, confirmations and denials at once or
// later, missing windows and targets; the close queues the shared window data builds; and the
// views' side: their answer and their request to close their window.
#include "UI/CWindowCloser.h"

#include <string>
#include <vector>

#include "PopupTestSupport.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

class WindowClosers : public PopupFixture {
 protected:
  /// Three windows "a", "b", "c" of popup views answering as told, and a target "target"
  /// whose "perform-close-window" is recorded (a closing window of its own).
  void buildAnswering(const std::string& a, const std::string& b, const std::string& c = "") {
    // The "consent" attribute sets how each popup answers pre-close-window: empty confirms at
    // once, "later" leaves it unanswered, "deny" denies. "target" has no consent and only records
    // perform-close-window.
    buildPopups({popupWindowNode("a", 0, 0, 50, 50, {{"consent", a}}), popupWindowNode("b", 0, 0, 50, 50, {{"consent", b}}),
                 popupWindowNode("c", 0, 0, 50, 50, {{"consent", c}}), popupWindowNode("target", 0, 0, 50, 50)});
  }
  /// A queue on the target with the windows.
  int queueOf(const std::vector<std::string>& windows) {
    // The target is the renderer of window "target", whose perform-close-window is recorded as
    // "target perform-close-window".
    const int id = closer()->startNewQueue("ui.target.window-renderer");
    // Windows are asked in the order they are added here.
    for (const std::string& window : windows) closer()->addWindow(id, CString(window.c_str()));
    return id;
  }
  // Sends an answer the way a view would: the queue id and the answering window's full name as
  // event parameters.
  CErrorCode answer(const char* event, int id, const char* window) {
    CEventParams params;
    params["queue-id"] = id;
    params["window"] = window;
    return closer()->runEvent(event, params);
  }
};

TEST_F(WindowClosers, QueueIdsCountFromOneAndAreNeverReused) {
  buildPopups({});
  // The next id is 1 before any queue exists, and every startNewQueue takes a fresh one, even for
  // a target that already has a queue.
  EXPECT_EQ(closer()->getNextQueueId(), 1);
  EXPECT_EQ(closer()->startNewQueue("x"), 1);
  EXPECT_EQ(closer()->startNewQueue("x"), 2);
  EXPECT_EQ(closer()->startNewQueue("y"), 3);
  EXPECT_EQ(closer()->getQueueCount(), 3);
  EXPECT_EQ(str(closer()->findQueue(3)->targetName), "y");
}

TEST_F(WindowClosers, AWindowThatConfirmsAtOnceClosesBeforeRunQueueReturns) {
  buildAnswering("", "");
  const int id = queueOf({"ui.a"});
  CErrorCode err = closer()->runQueue(id);
  ASSERT_FALSE(err) << lines(err);
  // The question carries the queue id, so the answer can name its queue; the perform follows in
  // the same call.
  EXPECT_EQ(takePopupEvents(), (Events{"a pre-close-window " + std::to_string(id), "target perform-close-window"}));
  // A performed queue is removed.
  EXPECT_EQ(closer()->findQueue(id), nullptr);
  EXPECT_EQ(closer()->getQueueCount(), 0);
}

TEST_F(WindowClosers, AQueueWithoutWindowsIsPerformedAtOnce) {
  buildAnswering("", "");
  const int id = queueOf({});
  ASSERT_FALSE(closer()->runQueue(id));
  // With nobody to ask, the close is performed by runQueue itself.
  EXPECT_EQ(takePopupEvents(), (Events{"target perform-close-window"}));
  EXPECT_EQ(closer()->getQueueCount(), 0);
}

TEST_F(WindowClosers, TheCloseIsPerformedOnTheLastConfirmationThatComesLater) {
  buildAnswering("", "later");
  const int id = queueOf({"ui.a", "ui.b"});
  ASSERT_FALSE(closer()->runQueue(id));
  // b answers "later", so both are asked but the perform waits for b.
  EXPECT_EQ(takePopupEvents(), (Events{"a pre-close-window 1", "b pre-close-window 1"}));
  ASSERT_TRUE(closer()->findQueue(id));
  CErrorCode err = answer("confirm-close-window", id, "ui.b");
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(takePopupEvents(), (Events{"target perform-close-window"}));
  EXPECT_EQ(closer()->findQueue(id), nullptr);
}

TEST_F(WindowClosers, AFirstWindowThatDeniesCancelsTheQueueAndLaterAnswersAreIgnored) {
  buildAnswering("deny", "");
  const int id = queueOf({"ui.a", "ui.b"});
  ASSERT_FALSE(closer()->runQueue(id));
  // A denial ends the asking at once: b is never asked.
  EXPECT_EQ(takePopupEvents(), (Events{"a pre-close-window 1"})) << "the cancelled queue asks nobody else";
  EXPECT_EQ(closer()->findQueue(id), nullptr);
  // Answers naming a queue that no longer exists return no error and perform nothing.
  ASSERT_FALSE(answer("confirm-close-window", id, "ui.a"));
  ASSERT_FALSE(answer("confirm-close-window", id, "ui.b"));
  EXPECT_TRUE(takePopupEvents().empty());
  EXPECT_EQ(closer()->getQueueCount(), 0);
}

TEST_F(WindowClosers, ADenialCountsOnlyOnceEveryWindowBeforeItHasAnswered) {
  buildAnswering("later", "deny");
  const int id = queueOf({"ui.a", "ui.b"});
  ASSERT_FALSE(closer()->runQueue(id));
  // b denied at once, but the queue stays and reports no negative reaction while a, earlier in the
  // queue, has not answered.
  ASSERT_TRUE(closer()->findQueue(id)) << "b's denial waits for a";
  EXPECT_FALSE(closer()->hasNegativeReaction(id));
  ASSERT_FALSE(answer("confirm-close-window", id, "ui.a"));
  EXPECT_EQ(takePopupEvents(), (Events{"a pre-close-window 1", "b pre-close-window 1"})) << "nothing performed";
  ASSERT_TRUE(closer()->findQueue(id)) << "a confirmation does not cancel";
  // Once a has answered, b's denial counts; the queue is still kept and nothing is performed.
  EXPECT_TRUE(closer()->hasNegativeReaction(id));
}

TEST_F(WindowClosers, AMissingWindowFailsWithTheFindErrorAndKeepsTheQueue) {
  buildAnswering("", "");
  const int id = queueOf({"ui.a", "ui.gone"});
  CErrorCode err = closer()->runQueue(id);
  ASSERT_TRUE(err);
  // The lookup error is returned from runQueue, the queue is kept, and the flags show how far the
  // asking got: a answered, ui.gone did not.
  EXPECT_NE(lines(err).find("Unable to find object 'ui.gone'"), std::string::npos) << lines(err);
  const CWindowCloser::CQueue* queue = closer()->findQueue(id);
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->windows.getItemCount(), 2);
  EXPECT_TRUE(queue->answered[0]) << "a answered before the look-up failed";
  EXPECT_FALSE(queue->answered[1]);
}

TEST_F(WindowClosers, AWindowThatIsNoViewFailsWithTheCastError) {
  buildAnswering("", "");
  // The renderer object exists but is not a view, so the cast fails and the queue is kept.
  const int id = queueOf({"ui.a.window-renderer"});
  CErrorCode err = closer()->runQueue(id);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Incompatible type of object"), std::string::npos) << lines(err);
  EXPECT_TRUE(closer()->findQueue(id));
}

TEST_F(WindowClosers, AWindowThatCannotBeAskedBlocksTheCloseWithoutError) {
  // a's pre-close-window event returns an error.
  buildPopups({popupWindowNode("a", 0, 0, 50, 50, {{"fail-on", "pre-close-window"}}), popupWindowNode("b", 0, 0, 50, 50),
               popupWindowNode("target", 0, 0, 50, 50)});
  const int id = queueOf({"ui.a", "ui.b"});
  CErrorCode err = closer()->runQueue(id);
  ASSERT_FALSE(err) << lines(err);
  // The failed question stops the queue without an error: b is not asked, no perform runs and the
  // queue is removed.
  EXPECT_EQ(takePopupEvents(), (Events{"a pre-close-window 1"}));
  EXPECT_EQ(closer()->findQueue(id), nullptr);
}

TEST_F(WindowClosers, AMissingTargetFailsAndKeepsTheConfirmedQueue) {
  buildAnswering("later", "");
  const int id = closer()->startNewQueue("ui.nowhere");
  closer()->addWindow(id, "ui.a");
  // runQueue succeeds because a answers later; the missing target only shows when the last
  // confirmation tries to perform.
  ASSERT_FALSE(closer()->runQueue(id));
  CErrorCode err = answer("confirm-close-window", id, "ui.a");
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find object 'ui.nowhere'"), std::string::npos) << lines(err);
  ASSERT_TRUE(closer()->findQueue(id));
  // The failed perform keeps the queue and a's recorded confirmation.
  EXPECT_TRUE(closer()->findQueue(id)->positive[0]);
}

TEST_F(WindowClosers, AnswersForUnknownQueuesOrWindowsChangeNothing) {
  buildAnswering("later", "");
  const int id = queueOf({"ui.a"});
  ASSERT_FALSE(closer()->runQueue(id));
  takePopupEvents();
  // An unknown queue id (id + 7) and a window that is not in the queue are both ignored without
  // error.
  ASSERT_FALSE(answer("confirm-close-window", id + 7, "ui.a"));
  ASSERT_FALSE(answer("confirm-close-window", id, "ui.b"));
  ASSERT_FALSE(answer("deny-close-window", id, "ui.b"));
  ASSERT_TRUE(closer()->findQueue(id));
  // a's slot stays unanswered after the foreign answers.
  EXPECT_FALSE(closer()->findQueue(id)->answered[0]);
  EXPECT_TRUE(takePopupEvents().empty());
}

TEST_F(WindowClosers, AQueueIdThatIsNoNumberReadsAsZero) {
  buildAnswering("later", "");
  // addWindow on an id no startNewQueue returned still makes a queue, here queue 0.
  closer()->addWindow(0, "ui.a");  // a queue made by addWindow alone
  CEventParams params;
  // A non-numeric queue id reads as 0, so this denial reaches the queue made just above and
  // removes it.
  params["queue-id"] = "first";
  params["window"] = "ui.a";
  ASSERT_FALSE(closer()->runEvent("deny-close-window", params));
  EXPECT_EQ(closer()->findQueue(0), nullptr) << "the denial reached queue 0";
}

// --- the queues of the shared window data -----------------------------------------------------------------

TEST_F(WindowClosers, PrepareCloseWindowAsksTheWindowsInsideTheClosingOneModalFirstNewestFirst) {
  // main holds two popups and a modal window (registered in that order after it); "beside" is
  // a window of its own and is not asked.
  buildPopups({popupWindowNode("main", 0, 0, 300, 300, {{"consent", "later"}},
                               {popupWindowNode("p1", 0, 0, 50, 50, {{"consent", "later"}}),
                                popupWindowNode("modal", 0, 0, 50, 50, {{"consent", "later"}, {"is-modal-window", "true"}}),
                                popupWindowNode("p2", 0, 0, 50, 50, {{"consent", "later"}})}),
               popupWindowNode("beside", 0, 0, 50, 50)});
  // Collects every window inside main into one queue whose target is main's renderer: the modal
  // window first, then the other popups newest first, and main itself last. "beside" is outside
  // main and is not included.
  CErrorCode err = sharedData()->prepareCloseWindow(rendererOf("ui.main"));
  ASSERT_FALSE(err) << lines(err);
  const CWindowCloser::CQueue* queue = closer()->findQueue(1);
  ASSERT_TRUE(queue);
  EXPECT_EQ(str(queue->targetName), "ui.main.window-renderer");
  std::vector<std::string> asked;
  for (int i = 0; i < queue->windows.getItemCount(); ++i) asked.push_back(str(queue->windows[i]));
  EXPECT_EQ(asked, (Events{"ui.main.modal", "ui.main.p2", "ui.main.p1", "ui.main"}));
  EXPECT_EQ(takePopupEvents(),
            (Events{"modal pre-close-window 1", "p2 pre-close-window 1", "p1 pre-close-window 1", "main pre-close-window 1"}));
}

TEST_F(WindowClosers, CloseWindowOnARendererEndsInItsPerformCloseWhenEveryViewConsents) {
  buildPopups({popupWindowNode("main", 0, 0, 300, 300, {}, {popupWindowNode("p1", 0, 0, 50, 50)})});
  // close-window on the renderer first reaches main's own handler, then runs the queue: p1, then
  // main, then the perform, all before the call returns.
  ASSERT_FALSE(rendererOf("ui.main")->runEvent("close-window"));
  EXPECT_EQ(takePopupEvents(), (Events{"main close-window", "p1 pre-close-window 1", "main pre-close-window 1",
                                       "main perform-close-window"}));
  EXPECT_EQ(closer()->getQueueCount(), 0);
}

TEST_F(WindowClosers, PrepareCloseWindowFailsForAWindowThatCannotBeFound) {
  buildPopups({popupWindowNode("main", 0, 0, 300, 300)});
  // A null renderer fails and starts no queue.
  EXPECT_TRUE(sharedData()->prepareCloseWindow(nullptr));
  EXPECT_EQ(closer()->getQueueCount(), 0);
}

TEST_F(WindowClosers, WithoutCloserPrepareCloseWindowFails) {
  // Removes the shared-data children so no window closer is built.
  sharedDataChildren.clear();
  buildPopups({popupWindowNode("main", 0, 0, 300, 300)});
  CErrorCode err = sharedData()->prepareCloseWindow(rendererOf("ui.main"));
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find the window closer."), std::string::npos) << lines(err);
}

// --- the views' side --------------------------------------------------------------------------------------

TEST_F(WindowClosers, ARootViewAnswersPreCloseWindowWithItsNameAndTheQueueIdBeforeReturning) {
  buildAnswering("later", "");
  const int id = queueOf({"ui.a", "ui.b"});
  ASSERT_FALSE(closer()->runQueue(id));
  const CWindowCloser::CQueue* queue = closer()->findQueue(id);
  ASSERT_TRUE(queue);
  EXPECT_FALSE(queue->answered[0]);
  // b confirms inside its own pre-close-window handler, using the queue id and its own name, so
  // its answer is recorded before runQueue returns, while a's slot stays open.
  EXPECT_TRUE(queue->answered[1]) << "b confirmed inside its pre-close-window";
  EXPECT_TRUE(queue->positive[1]);
}

TEST_F(WindowClosers, PreCloseWindowNamingNoCloserFailsWithTheFindError) {
  buildAnswering("", "");
  CEventParams params;
  params["queue-id"] = 1;
  // "window-closer" names the closer the view must answer; an unknown name makes the view's event
  // fail with the lookup error.
  params["window-closer"] = "ui.no-closer";
  CErrorCode err = popupView("ui.a")->runEvent("pre-close-window", params);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find object 'ui.no-closer'"), std::string::npos) << lines(err);
}

TEST_F(WindowClosers, ABridgedAnswerArrivesThroughTheEventBridge) {
  buildAnswering("later", "");
  const int id = queueOf({"ui.a"});
  ASSERT_FALSE(closer()->runQueue(id));
  takePopupEvents();
  CEventParams params;
  params["queue-id"] = id;
  params["window-closer"] = "ui.window-shared-data.window-closer";
  // With these flags the answer is sent through the event bridge rather than directly: nothing
  // changes until the main loop runs.
  ASSERT_FALSE(popupView("ui.a")->confirmCloseWindow(params, true, true));
  EXPECT_TRUE(closer()->findQueue(id)) << "nothing yet";
  loop.pump();
  // The pump delivers the confirmation, which is the last one, so the close is performed and the
  // queue removed.
  EXPECT_EQ(takePopupEvents(), (Events{"target perform-close-window"}));
  EXPECT_EQ(closer()->findQueue(id), nullptr);
}

TEST_F(WindowClosers, CloseWindowOnAViewClosesItsWindowAndWithoutWindowDoesNothing) {
  buildPopups({popupWindowNode("main", 0, 0, 300, 300, {}, {popupViewNode("close", 10, 10, 20, 20)})});
  // A view's close-window reaches its window, which asks itself and performs the close within the
  // call.
  ASSERT_FALSE(popupView("ui.main.close")->runEvent("close-window"));
  EXPECT_EQ(takePopupEvents(), (Events{"main close-window", "main pre-close-window 1", "main perform-close-window"}));
  loop.pump();
  // Removing the window's tree is deferred to the event bridge, so the window is gone only after
  // the pump.
  EXPECT_EQ(get<CView>("ui.main"), nullptr) << "the window's tree went through the event bridge";

  // A view whose root names no window renderer.
  build({drawnRoot("alone", 50, 50, {}, {node("test:popup-view", "v")})});
  // A view whose root has no window renderer still answers close-window without an error and
  // closes nothing.
  EXPECT_FALSE(get<CView>("ui.alone.v")->runEvent("close-window"));
}

}  // namespace
}  // namespace qen::test
