// Makes the Turtle files of the LV2 bundle: starts the application with the module's own tables
// (on a settings folder of its own), reads the plug-in's identity, control ports and factory
// presets from one instance of the LV2 form, and writes manifest.ttl, the plug-in's description
// and its presets into the bundle folder, each to a new file renamed over the old one. The
// build runs it after linking the module (Sources/plugins/Kadrin/CMakeLists.txt).
//
// Usage: kadrin-lv2bundle <bundle folder> <module file name>; on an error it writes a message
// to standard error and exits with a non-zero status.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Core/Application.h"
#include "Core/CReplaceFileWriter.h"
#include "factorybank/BlockFile.h"
#include "factorybank/PrivateSettings.h"
#include "factorybank/TableText.h"
#include "lv2bundle/BundleDescription.h"
#include "lv2bundle/TurtleText.h"

namespace {

using namespace qen;

CErrorCode writeText(const std::filesystem::path& path, const std::string& text) {
  CReplaceFileWriter writer;
  if (auto err = writer.open(tabletext::utf8(path.string()))) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.write(text.data(), int(text.size()))) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.commit()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode makeBundle(const std::filesystem::path& folder, const std::string& binary) {
  CApplication* app = new CApplication;
  CErrorCode err = app->init();
  if (err) {
    app->release();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  Application = app;
  lv2bundle::CBundleDescription description;
  err = lv2bundle::readBundleDescription(description);
  app->release();
  Application = nullptr;
  if (err) return err;
  if (auto failed = writeText(folder / lv2bundle::ManifestFile, lv2bundle::manifestText(description, binary)))
    return failed;
  if (auto failed = writeText(folder / lv2bundle::PluginFile, lv2bundle::pluginText(description))) return failed;
  return writeText(folder / lv2bundle::PresetsFile, lv2bundle::presetsText(description));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kadrin-lv2bundle <bundle folder> <module file name>\n");
    return 2;
  }
  std::error_code made;
  std::filesystem::create_directories(argv[1], made);
  const qen::CPrivateSettings settings("kadrin-lv2bundle");
  if (settings.folder.empty()) {
    std::fprintf(stderr, "kadrin-lv2bundle: cannot make a settings folder of its own\n");
    return 1;
  }
  if (auto err = makeBundle(argv[1], argv[2])) return qen::blockfile::reportFailure("kadrin-lv2bundle", std::move(err));
  return 0;
}
