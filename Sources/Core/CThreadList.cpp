#include "Core/CThreadList.h"

namespace qen {

CSyncObject CThreadList::ThreadNamesSync;
CMap<pthread_t, CString> CThreadList::ThreadNames;

void CThreadList::registerThreadName(pthread_t thread, const CString& name) {
  CSyncKeeper lock(ThreadNamesSync);
  ThreadNames[thread] = name;
}

void CThreadList::unregisterThreadName(pthread_t thread) {
  CSyncKeeper lock(ThreadNamesSync);
  ThreadNames.erase(thread);
}

CString CThreadList::getThreadName(pthread_t thread) {
  CSyncKeeper lock(ThreadNamesSync);
  if (auto* node = ThreadNames.findNode(thread)) return node->value;
  return CString();
}

}  // namespace qen
