// Smoke program: starts the framework as the plug-in will (application object, creators,
// embedded resources, the shared tree from "SharedData.xml"), prints what the shared project
// says about the product, builds a private root and releases everything again.
#include <cstdio>
#include <string>

#include "Core/CApplication.h"
#include "Core/CConsole.h"
#include "Core/CFPUState.h"
#include "Core/CObject.h"
#include "pluginterfaces/base/funknown.h"

namespace {

// Starts the framework, prints the shared project's name, vendor and version, builds and releases
// a private root, then generates a VST3 FUID whose validity decides the exit code. CPrintConsole
// is stored in CConsole::Console before start-up so framework log lines print with a "log:"
// prefix, and the normal exit clears it. Each failure prints a message and returns 1.
class CPrintConsole : public qen::CConsole {
 public:
  void echo(char const* line) override { std::printf("  log: %s\n", line); }
};

// Converts to UTF-8 in a local buffer and copies the bytes into a std::string before that buffer
// goes away.
std::string text(const qen::CString& s) {
  qen::CByteBuffer buffer;
  s.convertToUTF8(buffer);
  return reinterpret_cast<const char*>(buffer.getData());
}

}  // namespace

int main() {
  using namespace qen;
  // Lives for the whole of main, so it spans every framework call below.
  CFPUState guard;
  CPrintConsole console;
  CConsole::Console.store(&console);

  auto* application = new CApplication;
  // A non-null error object means start-up failed; its lines are printed.
  if (auto err = application->init()) {
    std::printf("kadrin smoke: application start failed\n");
    err->printLines();
    return 1;
  }
  // The shared tree may be absent, so SharedObject is checked before looking up "shared::project".
  CObject* project = CObject::SharedObject ? CObject::SharedObject->findObject("shared::project") : nullptr;
  if (!project) {
    std::printf("kadrin smoke: no shared project object\n");
    return 1;
  }
  std::printf("kadrin smoke: shared tree loaded, project '%s' by '%s', version %s\n",
              text(project->getStringAttribute("app-name")).c_str(),
              text(project->getStringAttribute("app-vendor")).c_str(),
              text(project->getStringAttribute("app-version")).c_str());

  CObject* root = nullptr;
  // Fills root through the reference, using an empty CString argument.
  if (auto err = CApplication::initRootObject(root, CString())) {
    std::printf("kadrin smoke: private root failed\n");
    err->printLines();
    return 1;
  }
  std::printf("kadrin smoke: private root with notify server %d\n", root->getNotifyServerId());
  // The root is released before the application that created it.
  root->release();
  application->release();

  Steinberg::FUID id;
  id.generate();
  std::printf("kadrin smoke: VST3 SDK linked (%s)\n", id.isValid() ? "uid ok" : "uid FAILED");
  CConsole::Console.store(nullptr);
  return id.isValid() ? 0 : 1;
}
