#include "XvfbDisplay.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Platform/CMainLoop.h"
#include "Platform/ProgramPath.h"
#include "Platform/X11/CX11Connection.h"

namespace qen::test {

namespace {

using Clock = std::chrono::steady_clock;

// Limit on the server's start: a bound for a broken installation, not a timing.
constexpr int StartLimitMilliseconds = 30000;
constexpr int StartAttempts = 3;

// Starts the program of arguments (a path first) with its standard streams on /dev/null and
// the descriptor kept (-1: none) open in it, through a middle process that ends at once: the
// program is no child of the test process, whose tests may wait for children of their own.
// Its process id, or -1.
pid_t startDetached(const char* const* arguments, int kept) {
  const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  int reported[2];
  if (pipe2(reported, O_CLOEXEC) != 0) {
    if (nothing >= 0) close(nothing);
    return -1;
  }
  // Everything the child needs is made before fork: it only calls async-signal-safe functions.
  const pid_t middle = fork();
  if (middle == 0) {
    const pid_t program = fork();
    if (program == 0) {
      if (kept >= 0) fcntl(kept, F_SETFD, 0);
      if (nothing >= 0) {
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
      }
      execv(arguments[0], const_cast<char* const*>(arguments));
      _exit(127);
    }
    [[maybe_unused]] const ssize_t written = write(reported[1], &program, sizeof program);
    _exit(0);
  }
  close(reported[1]);
  if (nothing >= 0) close(nothing);
  pid_t child = -1;
  if (middle > 0) {
    waitpid(middle, nullptr, 0);
    if (read(reported[0], &child, sizeof child) != ssize_t(sizeof child)) child = -1;
  }
  close(reported[0]);
  return child > 0 ? child : -1;
}

// True while a client of the display holds the root's substructure redirection: a window
// manager runs.
bool isWindowManagerRunning(Display* display) {
  static bool refused = false;
  refused = false;
  XSync(display, False);
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
    if (event->error_code == BadAccess) refused = true;
    return 0;
  });
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask);
  XSync(display, False);
  XSelectInput(display, root, NoEventMask);
  XSync(display, False);
  XSetErrorHandler(previous);
  return refused;
}

}  // namespace

namespace {

int WantedWidth = CXvfbServer::DefaultWidth;
int WantedHeight = CXvfbServer::DefaultHeight;

}  // namespace

void CXvfbServer::useScreenSize(int newWidth, int newHeight) noexcept {
  WantedWidth = newWidth;
  WantedHeight = newHeight;
}

CXvfbServer& CXvfbServer::get() {
  static CXvfbServer server;
  static bool tried = false;
  if (server.isRunning() && (server.width != WantedWidth || server.height != WantedHeight)) {
    server.stop();
    tried = false;
  }
  if (!tried) {
    tried = true;
    if (server.start("Xvfb", WantedWidth, WantedHeight)) setenv("DISPLAY", server.getDisplayName().c_str(), 1);
  }
  return server;
}

bool CXvfbServer::start(const std::string& program, int newWidth, int newHeight) {
  error.clear();
  const std::string path = findProgramOnPath(program.c_str());
  if (path.empty()) {
    error = "The X server '" + program +
            "' is not installed: install the Debian package 'xvfb' (Tools/setup-debian.sh does it)";
    return false;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = "No pipe for the X server's display number";
    return false;
  }
  const std::string descriptor = std::to_string(ends[1]);
  const std::string screen = std::to_string(newWidth) + "x" + std::to_string(newHeight) + "x24";
  // -terminate: the server ends once its last client has gone, which is the keeper connection
  // of this object, so it also ends with a test process that crashed.
  const char* arguments[] = {path.c_str(), "-displayfd", descriptor.c_str(), "-screen", "0", screen.c_str(),
                             "-nolisten", "tcp", "-terminate", nullptr};
  const pid_t child = startDetached(arguments, ends[1]);
  close(ends[1]);
  if (child <= 0) {
    close(ends[0]);
    error = "Unable to start the X server '" + path + "'";
    return false;
  }
  // The server writes its display number and a line feed once it takes connections.
  std::string number;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(StartLimitMilliseconds);
  bool complete = false;
  while (!complete && Clock::now() < deadline) {
    pollfd entry{ends[0], POLLIN, 0};
    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (poll(&entry, 1, left > 0 ? left : 0) <= 0) continue;
    char buffer[32];
    const ssize_t got = read(ends[0], buffer, sizeof buffer);
    if (got <= 0) break;  // the server ended
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') complete = true;
      else number += buffer[i];
    }
  }
  close(ends[0]);
  if (complete && !number.empty()) keeper = XOpenDisplay((":" + number).c_str());
  if (!keeper) {
    kill(child, SIGKILL);
    error = "The X server '" + path + "' did not report a display";
    return false;
  }
  pid = child;
  displayName = ":" + number;
  width = newWidth;
  height = newHeight;
  return true;
}

void CXvfbServer::stop() {
  if (pid <= 0) return;
  XCloseDisplay(keeper);
  keeper = nullptr;
  kill(pid, SIGTERM);
  // Reaped when it is a child of ours; a detached one ends by itself.
  waitpid(pid, nullptr, WNOHANG);
  pid = -1;
  displayName.clear();
}

CXvfbServer::~CXvfbServer() { stop(); }

namespace {

// Whether a window manager runs on display and manages a new window of ours within the time
// given. Requests to show a window that come while it starts may be lost: the window is shown
// again until it is managed.
bool isManagingWithin(Display* probe, int milliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!isWindowManagerRunning(probe) && Clock::now() < deadline) usleep(20000);
  const Window window = XCreateSimpleWindow(probe, DefaultRootWindow(probe), 0, 0, 1, 1, 0, 0, 0);
  const Atom state = XInternAtom(probe, "WM_STATE", False);
  bool managed = false;
  for (int attempt = 0; !managed && Clock::now() < deadline; ++attempt) {
    if (attempt % 10 == 0) {
      XUnmapWindow(probe, window);
      XMapWindow(probe, window);
    }
    XSync(probe, False);
    usleep(20000);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(probe, window, state, 0, 2, False, AnyPropertyType, &type, &format, &count, &remaining, &data);
    if (data) XFree(data);
    managed = type != None;
  }
  XDestroyWindow(probe, window);
  XSync(probe, False);
  return managed;
}

}  // namespace

CWindowManager::CWindowManager() {
  CXvfbServer& server = CXvfbServer::get();
  if (!server.isRunning()) {
    error = server.getError();
    return;
  }
  const std::string path = findProgramOnPath("openbox");
  if (path.empty()) {
    error = "The window manager 'openbox' is not installed: install the Debian package 'openbox' "
            "(Tools/setup-debian.sh does it)";
    return;
  }
  probe = XOpenDisplay(server.getDisplayName().c_str());
  if (!probe) {
    error = "Unable to connect to the X server " + server.getDisplayName();
    return;
  }
  // On a loaded machine openbox can end before it manages anything: it is started again, a
  // few times, each with its own share of the limit.
  const char* arguments[] = {path.c_str(), "--replace", "--sm-disable", nullptr};
  bool managed = false;
  for (int start = 0; start < StartAttempts && !managed; ++start) {
    if (pid > 0) kill(pid, SIGTERM);
    pid = startDetached(arguments, -1);
    managed = pid > 0 && isManagingWithin(probe, StartLimitMilliseconds / StartAttempts);
  }
  if (!managed) error = "The window manager '" + path + "' did not start";
}

CWindowManager::~CWindowManager() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    // The next test starts on a desktop without it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(StartLimitMilliseconds);
    while (probe && isWindowManagerRunning(probe) && Clock::now() < deadline) usleep(20000);
  }
  if (probe) XCloseDisplay(probe);
}

CXvfbDisplay::CXvfbDisplay() {
  CXvfbServer& server = CXvfbServer::get();
  if (!server.isRunning()) {
    error = server.getError();
    return;
  }
  host = XOpenDisplay(server.getDisplayName().c_str());
  if (!host) {
    error = "Unable to connect to the X server " + server.getDisplayName();
    return;
  }
  int eventBase, errorBase, major, minor;
  if (!XTestQueryExtension(host, &eventBase, &errorBase, &major, &minor)) {
    error = "The X server offers no XTest";
    return;
  }
  root = DefaultRootWindow(host);
  parent = XCreateSimpleWindow(host, root, 0, 0, ParentWidth, ParentHeight, 0, 0, 0);
  XMapWindow(host, parent);
  // The pointer starts away from every window a test makes.
  XTestFakeMotionEvent(host, -1, 1279, 1023, CurrentTime);
  XSync(host, False);
}

CXvfbDisplay::~CXvfbDisplay() {
  if (!host) return;
  destroyParent();
  XCloseDisplay(host);
}

void CXvfbDisplay::destroyParent() {
  if (!parent) return;
  XDestroyWindow(host, parent);
  XSync(host, False);
  parent = 0;
}

void CXvfbDisplay::syncAll() {
  if (host) XSync(host, False);
  for (CX11Connection* connection : CX11Connection::getConnections()) connection->sync();
}

bool CXvfbDisplay::waitUntil(const std::function<bool()>& condition, double limitSeconds) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::microseconds(static_cast<long long>(limitSeconds * 1e6));
  CMainLoop& loop = CMainLoop::getMain();
  for (;;) {
    syncAll();
    loop.pump();
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    if (loop.hasPendingWork()) continue;
    // Nothing to do yet: wait for the server to send something, briefly.
    std::vector<pollfd> entries;
    if (host) entries.push_back(pollfd{ConnectionNumber(host), POLLIN, 0});
    for (CX11Connection* connection : CX11Connection::getConnections())
      if (!connection->isBroken()) entries.push_back(pollfd{ConnectionNumber(connection->getDisplay()), POLLIN, 0});
    poll(entries.data(), entries.size(), 10);
    // The host's own events are of no interest.
    while (host && XPending(host) > 0) {
      XEvent ignored;
      XNextEvent(host, &ignored);
    }
  }
}

void CXvfbDisplay::settle() {
  // Twice idle in a row: work of one pump may post the next.
  int idle = 0;
  waitUntil([&] {
    idle = CMainLoop::getMain().hasPendingWork() ? 0 : idle + 1;
    return idle >= 2;
  });
}

std::vector<unsigned char> CXvfbDisplay::readBack(Window window, int x, int y, int width, int height) {
  std::vector<unsigned char> pixels;
  syncAll();
  XImage* image = XGetImage(host, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.resize(4 * std::size_t(width) * std::size_t(height));
  const bool raw = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int row = 0; row < height; ++row) {
    unsigned char* out = pixels.data() + 4 * std::size_t(row) * std::size_t(width);
    if (raw) {
      // The server's own bytes, as they came.
      std::memcpy(out, image->data + std::size_t(row) * std::size_t(image->bytes_per_line), 4 * std::size_t(width));
      continue;
    }
    for (int column = 0; column < width; ++column, out += 4) {
      const unsigned long pixel = XGetPixel(image, column, row);
      out[0] = static_cast<unsigned char>(pixel & 0xFF);
      out[1] = static_cast<unsigned char>(pixel >> 8 & 0xFF);
      out[2] = static_cast<unsigned char>(pixel >> 16 & 0xFF);
      out[3] = 0;
    }
  }
  XDestroyImage(image);
  return pixels;
}

void CXvfbDisplay::movePointer(int rootX, int rootY) {
  XTestFakeMotionEvent(host, -1, rootX, rootY, CurrentTime);
  XSync(host, False);
}

void CXvfbDisplay::pressButton(unsigned int button, bool isDown) {
  XTestFakeButtonEvent(host, button, isDown ? True : False, CurrentTime);
  XSync(host, False);
}

void CXvfbDisplay::click(int rootX, int rootY, unsigned int button) {
  movePointer(rootX, rootY);
  pressButton(button, true);
  pressButton(button, false);
}

void CXvfbDisplay::pressKey(unsigned long keysym, bool isDown) {
  const KeyCode code = XKeysymToKeycode(host, keysym);
  XTestFakeKeyEvent(host, code, isDown ? True : False, CurrentTime);
  XSync(host, False);
}

void CXvfbDisplay::typeKey(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
  for (unsigned long modifier : modifiers) pressKey(modifier, true);
  pressKey(keysym, true);
  pressKey(keysym, false);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) pressKey(*it, false);
}

}  // namespace qen::test
