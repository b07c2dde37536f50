#pragma once
// The application over the module's embedded tables, started for one test with settings stores
// of the test's own, as the binding tests run a plug-in instance in-process.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {

/// Starts the application (CApplication::init with the linked creators and resources) and
/// makes a local and a global settings store named after product and the process; the
/// destructor releases the application, clears the shared tree and the creators and removes
/// the stores' folders. One per test.
class CEmbeddedApplication {
 public:
  CEmbeddedApplication() = default;
  CEmbeddedApplication(const CEmbeddedApplication&) = delete;
  CEmbeddedApplication& operator=(const CEmbeddedApplication&) = delete;
  ~CEmbeddedApplication() {
    if (app) app->release();
    Application = nullptr;
    clean();
    for (const auto& store : {local.get(), global.get()}) {
      const std::string folder = store ? narrow(store->getUserPath()) : std::string();
      if (!folder.empty()) std::filesystem::remove_all(folder);
    }
  }

  /// Starts it; "<success>" or the error's lines.
  std::string start(const std::string& product) {
    clean();
    app = new CApplication;
    CErrorCode err = app->init();
    if (err) return linesOf(std::move(err));
    Application = app;
    const std::string name = product + "-" + std::to_string(getpid());
    local = std::make_unique<CAppDataLocal>("Quenvar", "Tests", name.c_str());
    global = std::make_unique<CAppDataLocal>("Quenvar", "Tests", (name + "-global").c_str());
    return "<success>";
  }

  CAppData* getLocal() const noexcept { return local.get(); }
  CAppData* getGlobal() const noexcept { return global.get(); }

 private:
  static void clean() {
    CObject::SharedObject.reset();
    CObject::Creators.clear();
  }

  CApplication* app = nullptr;
  std::unique_ptr<CAppData> local, global;
};

}  // namespace qen::test
