#pragma once
// The local settings store of palette tests: a folder of the test process's own, and the
// palette cache item emptied around each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "../Support/ScriptFolder.h"
#include "Core/CAppData.h"
#include "Core/CompressedDataBlock.h"

namespace qen::test {

/// The local store takes its folder at its first use in the process: unless an earlier test of
/// this process fixed it, it becomes a folder of this process's own, so test processes that run
/// side by side never share the palette cache.
inline void useOwnLocalStore() {
  static ScriptFolder settings{"kadrin-palette-settings"};
  std::optional<std::string> previous;
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous = old;
  setenv("XDG_CONFIG_HOME", settings.folder.c_str(), 1);
  CByteBuffer first;
  AppDataLocal.getData("ui-palette-cache", first, CompressedDataTag::AppDataRaw, true);
  if (previous)
    setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

/// Empties the palette cache item of the local store.
inline void clearPaletteCache() {
  CErrorCode err = AppDataLocal.setData("ui-palette-cache", CByteBuffer(), nullptr, CompressedDataTag::AppDataRaw);
  EXPECT_FALSE(err);
}

}  // namespace qen::test
