#pragma once
// The mark-up object "ui:view-command": a declarative reaction of its parent view, bound to the
// event named by "on-event". When the view runs the commands of that event, the command runs an
// event on other objects, changes view states, sets or toggles an attribute or resets a shared
// attribute, as its attributes say (see CViewBaseState::runCommand).
#include "Core/CObject.h"

namespace qen {

class CViewBaseState;

class CViewCommand : public CObject {
 public:
  /// A new command; null when the heap refuses it. Its creator row uses CObject's handlers.
  static CObject* create();

  /// After CObject's: binds the command to its parent view under "on-event". Fails when the
  /// parent is not a view.
  CErrorCode init() override;
  /// Unbinds the command from the event it was bound to, then detaches from the parent.
  void performRelease() override;

  /// The view it is bound to; null before init.
  CViewBaseState* getView() const noexcept { return view; }

 private:
  CViewBaseState* view = nullptr;
  // The event name the command was bound under, so that a later change of "on-event" cannot
  // leave the view holding a command that is gone.
  CString boundEvent;
};

}  // namespace qen
