#pragma once
// The application as the module starts it (its own creators, resources and shared tree), with
// settings stores of the test's own, for tests that drive whole plug-in instances in-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {

/// Started by start, released by stop (both from the test's SetUp and TearDown, around the
/// instances, which must go before the application).
class CModuleApplication {
 public:
  /// Starts the application with the module's tables and makes the stores, named after product
  /// and the process; a failure fails the test.
  void start(const std::string& product) {
    clean();
    app = new CApplication;
    CErrorCode err = app->init();
    ASSERT_FALSE(err) << linesOf(std::move(err));
    Application = app;
    const std::string name = product + "-" + std::to_string(getpid());
    local = std::make_unique<CAppDataLocal>("Quenvar", "Tests", name.c_str());
    global = std::make_unique<CAppDataLocal>("Quenvar", "Tests", (name + "-global").c_str());
  }
  /// Releases the application and removes the stores' folders.
  void stop() {
    if (app) app->release();
    app = nullptr;
    Application = nullptr;
    clean();
    for (const auto& store : {local.get(), global.get()}) {
      const std::string folder = store ? narrow(store->getUserPath()) : std::string();
      if (!folder.empty()) std::filesystem::remove_all(folder);
    }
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
