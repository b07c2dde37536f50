#pragma once
// The window closer (tag "ui:window-closer", the child "window-closer" of the shared window
// data): asks for consent before a window closes. A close queue holds the root views of the
// windows that close together; each is asked with "pre-close-window" and answers with
// "confirm-close-window" or "deny-close-window", at once or later. When every window has
// confirmed, "perform-close-window" goes to the queue's target; a counted denial cancels the
// queue. Several queues may be open at once, told apart by id. Interface thread only.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CStructArray.h"

namespace qen {

class CWindowCloser : public CObject {
 public:
  /// One close: the root views to ask, their answers and the object that closes.
  struct CQueue {
    /// Full names of the root views to ask, in the order they were added.
    CStructArray<CString, 32> windows;
    /// Per window: it has answered; its answer was a confirmation.
    CArray<bool, 32> answered;
    CArray<bool, 32> positive;
    /// Full name of the object that receives "perform-close-window".
    CString targetName;
  };

  /// A closer with no queue; the first queue gets id 1.
  static CObject* create();
  /// CObject's handlers, then "confirm-close-window" and "deny-close-window".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onConfirmCloseWindow(CObject* object, CEventParams& params);
  static CErrorCode _onDenyCloseWindow(CObject* object, CEventParams& params);

  CWindowCloser();
  ~CWindowCloser() override;

  // ---- virtual operations, in slot order ----

  /// "confirm-close-window" ("queue-id", "window"): records a confirmation and performs the
  /// close when every window of the queue has confirmed.
  virtual CErrorCode onConfirmCloseWindow(CEventParams& params);
  /// "deny-close-window" ("queue-id", "window"): records a denial; a counted denial (see
  /// hasNegativeReaction) deletes the queue, and the window simply stays open.
  virtual CErrorCode onDenyCloseWindow(CEventParams& params);

  // ---- queues ----

  /// Opens a new empty queue whose close goes to targetName; its id. Ids count 1, 2, 3 ... and
  /// are never reused.
  int startNewQueue(const CString& targetName);
  /// Appends a window (a root view's full name) to the queue, unanswered; a queue of that id
  /// is made when there is none.
  void addWindow(int id, const CString& windowName);
  /// Asks every window of the queue with "pre-close-window" (an answer may come inside that
  /// call), then performs the close when all have confirmed. A window that is missing or no
  /// view fails with the look-up error and leaves the queue as it was; a window whose
  /// "pre-close-window" fails cancels the queue, which is no error.
  CErrorCode runQueue(int id);
  /// Records the answer of the first window of that name in the queue; unknown queues and
  /// windows change nothing.
  void acceptReaction(int id, const CString& windowName, bool isPositive);
  /// True when, walking the queue in order, an answered denial comes before the first window
  /// that has not answered.
  bool hasNegativeReaction(int id) const;
  /// When the queue exists and every window has confirmed: deletes it and runs
  /// "perform-close-window" on its target. A missing target fails and keeps the queue.
  CErrorCode checkAllPositiveReactions(int id);

  /// The queue of that id; null when there is none.
  const CQueue* findQueue(int id) const;
  /// The number of open queues.
  int getQueueCount() const noexcept { return queues.count; }
  /// The id the next queue will get.
  int getNextQueueId() const noexcept { return nextQueueId; }

 private:
  CQueue* getQueue(int id);

  int nextQueueId = 1;
  CMap<int, CQueue> queues;
};

}  // namespace qen
