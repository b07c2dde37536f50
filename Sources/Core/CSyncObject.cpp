#include "Core/CSyncObject.h"

namespace qen {

CSyncObject::CSyncObject() noexcept {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

CSyncObject::~CSyncObject() { pthread_mutex_destroy(&mutex); }

}  // namespace qen
