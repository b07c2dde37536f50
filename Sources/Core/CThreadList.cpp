/*
 * Keeps a process-wide table from thread handle to name under one lock; CThread enters a named
 * thread after creating it and removes the entry after joining it.
 */
#include "Core/CThreadList.h"

#include "Core/InitOrder.h"

namespace qen {

__attribute__((init_priority(InitOrder::System))) CStaticKeptWhileHostHeld<CSyncObject> CThreadList::ThreadNamesSync;
__attribute__((init_priority(InitOrder::System))) CStaticKeptWhileHostHeld<CMap<pthread_t, CString>>
    CThreadList::ThreadNames;

void CThreadList::registerThreadName(pthread_t thread, const CString& name) {
  CSyncKeeper lock(*ThreadNamesSync);
  (*ThreadNames)[thread] = name;
}

void CThreadList::unregisterThreadName(pthread_t thread) {
  CSyncKeeper lock(*ThreadNamesSync);
  ThreadNames->erase(thread);
}

CString CThreadList::getThreadName(pthread_t thread) {
  CSyncKeeper lock(*ThreadNamesSync);
  // Copied while the lock is held, so the caller's name stays valid even if that thread is
  // unregistered right after.
  if (auto* node = ThreadNames->findNode(thread)) return node->value;
  return CString();
}

}  // namespace qen
