#pragma once
// X11 tests run on an Xvfb server of their own: started by the test process on a free display
// (Xvfb picks it and reports it through -displayfd), ended with the process. A CXvfbDisplay
// stands for the host: its own X connection with a mapped parent window that an editor is
// embedded into, XTest input, read-back of window pixels, and bounded waits that pump the main
// loop until a condition holds.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qen::test {

/// An Xvfb server of this test process (not a child process of it).
class CXvfbServer {
 public:
  /// The server, started on first use with one screen of depth 24 of the size asked for last
  /// (1280 × 1024 unless a test asked for another); a server of another size is ended first and
  /// a new one started. DISPLAY then names it. When it cannot start, getError says why (naming
  /// the package when Xvfb is missing).
  static CXvfbServer& get();
  /// The screen size of the servers get starts from now on. Call it while no connection to the
  /// running server is open (before a test's window manager and display).
  static void useScreenSize(int width, int height) noexcept;
  static constexpr int DefaultWidth = 1280;
  static constexpr int DefaultHeight = 1024;
  /// Starts program as an X server on a free display; false with error set when it cannot.
  /// The server ends when the object goes, or with the process.
  bool start(const std::string& program, int width = DefaultWidth, int height = DefaultHeight);
  /// Ends the server (nothing when none runs).
  void stop();
  ~CXvfbServer();
  int getWidth() const noexcept { return width; }
  int getHeight() const noexcept { return height; }

  bool isRunning() const noexcept { return pid > 0; }
  /// ":N" while running.
  const std::string& getDisplayName() const noexcept { return displayName; }
  const std::string& getError() const noexcept { return error; }

  CXvfbServer() = default;
  CXvfbServer(const CXvfbServer&) = delete;
  CXvfbServer& operator=(const CXvfbServer&) = delete;

 private:
  pid_t pid = -1;
  // A connection held for the server's life: the server ends when the last client has gone.
  Display* keeper = nullptr;
  std::string displayName;
  std::string error;
  int width = 0;
  int height = 0;
};

/// A window manager (openbox) on the process's Xvfb for the life of the object: started and
/// running when isReady, ended (and gone from the display) when the object goes.
class CWindowManager {
 public:
  CWindowManager();
  ~CWindowManager();
  CWindowManager(const CWindowManager&) = delete;
  CWindowManager& operator=(const CWindowManager&) = delete;

  bool isReady() const noexcept { return error.empty() && pid > 0; }
  /// Why it did not start (naming the package when openbox is missing).
  const std::string& getError() const noexcept { return error; }

 private:
  pid_t pid = -1;
  // A connection of its own that asks whether a window manager runs.
  Display* probe = nullptr;
  std::string error;
};

/// The host's side of an X11 test: a connection of its own to the process's Xvfb and a mapped
/// parent window of 640 × 480 at the root's origin standing for the host's editor window.
class CXvfbDisplay {
 public:
  /// Size of the parent window.
  static constexpr int ParentWidth = 640;
  static constexpr int ParentHeight = 480;

  /// Connects and makes the parent window; on failure isReady is false and getError says why.
  CXvfbDisplay();
  /// Destroys the parent (when still there) and closes the connection.
  ~CXvfbDisplay();
  CXvfbDisplay(const CXvfbDisplay&) = delete;
  CXvfbDisplay& operator=(const CXvfbDisplay&) = delete;

  bool isReady() const noexcept { return host != nullptr && parent != 0; }
  const std::string& getError() const noexcept { return error; }
  const std::string& getDisplayName() const noexcept { return CXvfbServer::get().getDisplayName(); }
  Display* getHost() const noexcept { return host; }
  Window getRoot() const noexcept { return root; }
  /// The parent window, as the pointer value an editor's "ParentWindow" carries.
  Window getParent() const noexcept { return parent; }
  void* getParentHandle() const noexcept { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)); }
  /// Destroys the parent window, as a host that closes its editor window under us.
  void destroyParent();

  /// Returns once the server has handled every request made so far on the host's connection
  /// and on each of ours: what the host asks the server next sees them. A request flushed on
  /// another connection may otherwise still wait in the server's queue behind the host's.
  void syncAll();
  /// Pumps the main loop and syncs the host until condition holds or limitSeconds pass (a
  /// bound for a broken test, not a timing); in between waits for input on the X connections.
  /// True when the condition came to hold.
  bool waitUntil(const std::function<bool()>& condition, double limitSeconds = 20.0);
  /// Pumps and syncs until nothing is pending any more (bounded like waitUntil).
  void settle();

  /// The pixels of a window's rectangle as the server shows them once it handled every request
  /// made so far (syncAll): rows of 4 × width bytes in
  /// the order blue, green, red, pad. Empty when the server refuses.
  std::vector<unsigned char> readBack(Window window, int x, int y, int width, int height);

  /// XTest input, at once on the server.
  void movePointer(int rootX, int rootY);
  void pressButton(unsigned int button, bool isDown);
  /// Presses button at the root position, and releases it.
  void click(int rootX, int rootY, unsigned int button = 1);
  /// Presses (isDown) or releases the key that gives the keysym.
  void pressKey(unsigned long keysym, bool isDown);
  /// Presses the modifier keysyms, the key, and releases them all in reverse order.
  void typeKey(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});

 private:
  Display* host = nullptr;
  Window root = 0;
  Window parent = 0;
  std::string error;
};

}  // namespace qen::test
