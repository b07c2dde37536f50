#pragma once
// The module's start-up object. Only the module links it: test binaries and tools never start
// the application this way, they set what they need themselves.

namespace qen {

class CObject;

/// Starts the application when it is built and ends it when it is destroyed. Its one instance,
/// StaticInitObj, is built when the module is loaded, after every ranked static object (it has
/// the last rank, InitOrder::Start), and destroyed before them when the module is unloaded.
class CStaticInit {
 public:
  /// Runs AppInit with the module's tables (an error goes to CSystem::echoErrorCodeInfo and
  /// loading goes on without an application), then installs the editor view's factory.
  CStaticInit();
  /// Removes the editor view's factory and runs AppDeinit. While a host still holds effects,
  /// views or the factory (it exits without releasing them), it does neither and takes the
  /// shared tree from its keeper: all of it stays for a late release.
  ~CStaticInit();
  CStaticInit(const CStaticInit&) = delete;
  CStaticInit& operator=(const CStaticInit&) = delete;

 private:
  // The shared tree left in place at such an exit: a plain pointer outlives the keeper, so the
  // tree is neither released nor lost.
  static CObject* SharedTreeLeftInPlace;
};

}  // namespace qen
