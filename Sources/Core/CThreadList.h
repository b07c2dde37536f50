#pragma once
// Names of the running named threads, for diagnostics.
#include <pthread.h>

#include "Core/CHostHeldCount.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"

namespace qen {

/// Static table from thread handle to name. Every operation takes ThreadNamesSync and may be
/// called from any thread.
class CThreadList {
 public:
  /// Enters name for thread, replacing a name entered for it before.
  static void registerThreadName(pthread_t thread, const CString& name);
  /// Removes the entry of thread, if there is one.
  static void unregisterThreadName(pthread_t thread);
  /// A copy of the name of thread, or the empty string.
  static CString getThreadName(pthread_t thread);

  /// The name of each running named thread, ordered by handle value.
  static CStaticKeptWhileHostHeld<CMap<pthread_t, CString>> ThreadNames;
  /// Guards ThreadNames.
  static CStaticKeptWhileHostHeld<CSyncObject> ThreadNamesSync;
};

}  // namespace qen
