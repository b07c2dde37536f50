#include "Platform/X11/CX11Library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "Core/CConsole.h"

namespace qen {

namespace {

constexpr int LibraryCount = static_cast<int>(CX11Library::Library::Count);
constexpr int FunctionCount = static_cast<int>(CX11Library::Function::Count);

// By their names with the major version, as the linker would have recorded them.
constexpr const char* LibraryFiles[LibraryCount] = {"libX11.so.6", "libXext.so.6", "libXrandr.so.2",
                                                    "libxkbcommon.so.0"};

struct CFunctionRow {
  CX11Library::Library library;
  const char* name;
};

constexpr CFunctionRow Functions[FunctionCount] = {
#define QEN_X11_FUNCTION_ROW(library, name) {CX11Library::Library::library, #name},
    QEN_X11_LIBRARY_FUNCTIONS(QEN_X11_FUNCTION_ROW)
#undef QEN_X11_FUNCTION_ROW
};

// Constant-initialised and trivially destructible: valid from the module's first to its last
// instruction, also for an editor a host closes after the module's static objects ended. The
// libraries are never closed: their connections may outlive every static object of the module.
std::once_flag OpeningDone;
void* Addresses[FunctionCount];

void logFailure(const char* what, const char* name, const char* reason) {
  char line[512];
  std::snprintf(line, sizeof line, "X11: %s '%s' is not available (%s)", what, name, reason ? reason : "");
  CConsole::writeToLog(line);
}

void openLibraries() noexcept {
  void* handles[LibraryCount] = {};
  for (int i = 0; i < LibraryCount; ++i) {
    handles[i] = dlopen(LibraryFiles[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) logFailure("the library", LibraryFiles[i], dlerror());
  }
  for (int i = 0; i < FunctionCount; ++i) {
    void* const handle = handles[static_cast<int>(Functions[i].library)];
    if (!handle) continue;
    Addresses[i] = dlsym(handle, Functions[i].name);
    if (!Addresses[i]) logFailure("the function", Functions[i].name, dlerror());
  }
}

}  // namespace

void* CX11Library::address(Function function) noexcept {
  std::call_once(OpeningDone, &openLibraries);
  return Addresses[static_cast<int>(function)];
}

}  // namespace qen
