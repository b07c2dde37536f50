#pragma once
// Calls into the host held back while the plug-in holds locks of its own.
#include <functional>

namespace qen {

/// Opened around a change made under locks of the plug-in (the undo history's, a parameter's):
/// while a scope is open on a thread, the calls into the host that thread would make are kept,
/// and made in the order asked when its outermost scope closes, after the locks were let go. A
/// host that takes a lock of its own in its callbacks and holds it across a call into the
/// plug-in that takes ours would otherwise meet the two locks in both orders. One thread at a
/// time defers (the interface's); a scope opened on another meanwhile defers nothing.
class CHostCallDeferral {
 public:
  CHostCallDeferral() noexcept;
  /// The outermost scope makes the kept calls, on this thread.
  ~CHostCallDeferral();
  CHostCallDeferral(const CHostCallDeferral&) = delete;
  CHostCallDeferral& operator=(const CHostCallDeferral&) = delete;

  /// Makes call now when no scope is open on the calling thread; else keeps it for the end of the
  /// outermost scope. Any thread.
  static void callOrDefer(std::function<void()> call);

 private:
  bool owns;
};

}  // namespace qen
