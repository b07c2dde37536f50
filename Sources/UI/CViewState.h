#pragma once
// The mark-up object "ui:view-state": a named state of its parent view, listing in "state-attrs"
// the attributes the state sets and holding their values ("duration" and "morph-duration" give
// the transition times). It registers with its view when built and leaves it when released.
#include "Core/CObject.h"

namespace qen {

class CViewBaseState;

class CViewState : public CObject {
 public:
  /// A new state object; null when the heap refuses it. Its creator row uses CObject's handlers.
  static CObject* create();

  /// After CObject's: registers the state with the parent view under "state-name". Fails when
  /// the parent is not a view, the name is empty or the state's attributes are invalid.
  CErrorCode initChilds() override;
  /// Unregisters the state from its view, then detaches from the parent.
  void performRelease() override;

  const CString& getStateName() const noexcept { return stateName; }
  /// The view it is registered with; null before initChilds.
  CViewBaseState* getView() const noexcept { return view; }

 private:
  CString stateName;
  CViewBaseState* view = nullptr;
};

}  // namespace qen
