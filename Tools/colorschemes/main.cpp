// Makes the colour-scheme defaults the plug-in embeds: reads the readable table of the built-in
// schemes (Sources/plugins/Kadrin/ColorSchemes.txt) and the interface mark-up holding the palette
// (Sources/plugins/Kadrin/UserInterface.xml), builds the palette with the framework's own classes
// and writes, each as one compressed data block named after its resource:
//   AppDataGlobal_uicolor-presets  ("alst") one unnamed bank with a preset per scheme, in table
//                                  order, holding the items "mode-name" and "palette";
//   AppDataLocal_uicolor-palette   ("adat") the first scheme's record;
//   AppDataLocal_uicolor-name      ("dstr") the first scheme's name;
//   AppDataLocal_ui-palette-cache  ("adat") the palette cache with the first scheme applied.
// It fails when the schemes do not set exactly the palette's editable colours, or when the
// palette's own settings differ from the first scheme. The build runs it through
// kadrin_embed_color_schemes (cmake/KadrinResources.cmake).
//
// Usage: kadrin-colorschemes <table> <interface.xml> <output folder>; on an error it writes a
// message to standard error and exits with a non-zero status. Each output is written to a new
// file beside it and renamed over it once complete.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "colorschemes/SchemePalette.h"
#include "colorschemes/SchemeTable.h"
#include "factorybank/BlockFile.h"
#include "factorybank/PrivateSettings.h"
#include "factorybank/StoredItem.h"
#include "factorybank/TableText.h"
#include "markup/MarkupReader.h"

namespace {

using namespace qen;
using tabletext::utf8;

bool readFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

CErrorCode checkColors(const colorschemes::CSchemeTable& table, const colorschemes::CSchemePalette& palette) {
  std::vector<std::string> wanted;
  for (const auto& color : table.schemes.front().colors) wanted.push_back(color.name);
  const std::vector<std::string> editable = palette.getEditableNames();
  if (wanted == editable) return {};
  return QEN_ERR({}, getFullName(),
                 "@qenstr_colorschemes_Colors The schemes set the colours %1, the palette's editable colours are %2.",
                 utf8(joined(wanted)), utf8(joined(editable)));
}

CErrorCode payloadOf(CWriteSeqBuffer& stream, CByteBuffer& bytes) {
  if (auto err = stream.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode makeDefaults(const colorschemes::CSchemeTable& table, const markup::Node& document,
                        const std::string& folder) {
  colorschemes::CSchemePalette palette;
  if (auto err = palette.load(document)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = checkColors(table, palette)) return QEN_ERR(std::move(err), getFullName(), "");
  const colorschemes::CScheme& first = table.schemes.front();
  if (auto err = palette.checkSettings(first)) return QEN_ERR(std::move(err), getFullName(), "");

  CAudioPresetBank bank;
  for (const colorschemes::CScheme& scheme : table.schemes) {
    if (auto err = palette.apply(scheme)) return QEN_ERR(std::move(err), getFullName(), "");
    CByteBuffer record;
    if (auto err = palette.writeScheme(record)) return QEN_ERR(std::move(err), getFullName(), "");
    CAudioPreset& preset = bank.presets.add();
    preset.name = utf8(table.registryId + ":" + scheme.name);
    if (auto err = storeditem::storedText(table.itemPrefix + "mode-name", utf8(scheme.name), preset.items["mode-name"]))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = storeditem::storedRaw(table.itemPrefix + "palette", record, preset.items["palette"]))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  CWriteSeqBuffer list(8192);
  if (auto err = list.writeDWord32LE(1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = bank.exportData(list)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer presets;
  if (auto err = payloadOf(list, presets)) return QEN_ERR(std::move(err), getFullName(), "");

  if (auto err = palette.apply(first)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer record, cache;
  if (auto err = palette.writeScheme(record)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = palette.writeCache(cache)) return QEN_ERR(std::move(err), getFullName(), "");
  CWriteSeqBuffer nameStream(256);
  if (auto err = nameStream.writeString(utf8(first.name))) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer name;
  if (auto err = payloadOf(nameStream, name)) return QEN_ERR(std::move(err), getFullName(), "");

  const struct {
    const char* file;
    const CByteBuffer& payload;
    int tag;
  } outputs[] = {{"AppDataGlobal_uicolor-presets", presets, CompressedDataTag::AppDataList},
                 {"AppDataLocal_uicolor-palette", record, CompressedDataTag::AppDataRaw},
                 {"AppDataLocal_uicolor-name", name, CompressedDataTag::AppDataString},
                 {"AppDataLocal_ui-palette-cache", cache, CompressedDataTag::AppDataRaw}};
  for (const auto& output : outputs)
    if (auto err = blockfile::writeBlockFile(output.payload, output.tag, folder + "/" + output.file))
      return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kadrin-colorschemes <table> <interface.xml> <output folder>\n");
    return 2;
  }
  std::string tableText, xml;
  for (const auto& [path, text] : {std::pair<const char*, std::string*>{argv[1], &tableText}, {argv[2], &xml}})
    if (!readFile(path, *text)) {
      std::fprintf(stderr, "kadrin-colorschemes: cannot read '%s'\n", path);
      return 1;
    }
  colorschemes::CSchemeTable table;
  if (auto err = colorschemes::readSchemeTable(tableText, table))
    return blockfile::reportFailure("kadrin-colorschemes", std::move(err));
  markup::Node document;
  std::string error;
  if (!markup::readMarkup(xml, argv[2], document, error)) {
    std::fprintf(stderr, "kadrin-colorschemes: %s\n", error.c_str());
    return 1;
  }
  std::error_code made;
  std::filesystem::create_directories(argv[3], made);
  const CPrivateSettings settings("kadrin-colorschemes");
  if (settings.folder.empty()) {
    std::fprintf(stderr, "kadrin-colorschemes: cannot make a settings folder of its own\n");
    return 1;
  }
  if (auto err = makeDefaults(table, document, argv[3])) return blockfile::reportFailure("kadrin-colorschemes", std::move(err));
  return 0;
}
