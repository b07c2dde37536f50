#pragma once
// What a sender keeps to send one of its events again without looking the event and itself up
// by name in the tree's notify server.
#include <cstdint>

namespace qen {

class CNotifyServer;

/// The way from one sender to the listeners of one of its events, as the notify server last
/// found it: it holds while the server's subscription generation stays the same (no
/// subscription of the server was made or ended since), and the server finds it again otherwise.
/// An empty route holds nothing. Kept by the sender and used by one thread at a time.
class CSendRoute {
 private:
  friend class CNotifyServer;
  int serverId = 0;  // 0: empty
  std::uint64_t generation = 0;
  void* eventRecord = nullptr;   // null: nobody ever listened to the event
  void* senderRecord = nullptr;  // null: the sender had no listener
};

}  // namespace qen
