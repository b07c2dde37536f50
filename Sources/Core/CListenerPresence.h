#pragma once
// Whether anybody listens to one event of one sender, kept between asks: the notify server is
// asked again only after a subscription was made or ended there, or when another server is asked.
#include <cstdint>

#include "Core/CNotifyServer.h"

namespace qen {

class CListenerPresence {
 public:
  bool find(CNotifyServer& server, const CString& sender, const CString& event) {
    const std::uint64_t generation = server.getSubscriptionGeneration();
    if (&server != askedServer || generation != askedGeneration) {
      isListened = server.hasListeners(sender, event);
      askedServer = &server;
      askedGeneration = generation;
    }
    return isListened;
  }

 private:
  const CNotifyServer* askedServer = nullptr;
  std::uint64_t askedGeneration = 0;
  bool isListened = false;
};

}  // namespace qen
