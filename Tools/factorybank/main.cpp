// Makes the factory bank the plug-in embeds: reads the readable table of its presets
// (Sources/plugins/Kadrin/FactoryPresets.txt) and writes it as one compressed "abnk" block with
// the framework's own preset, bank and compressed-block writers. The build runs it through
// kadrin_embed_factory_bank (cmake/KadrinResources.cmake).
//
// Usage: kadrin-factorybank <table> <output.cbf>; on an error it writes a message to standard
// error and exits with a non-zero status. The output is written to a new file beside it and
// renamed over it once complete.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Audio/CAudioPresetBank.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "factorybank/FactoryTable.h"

namespace {

using namespace qen;

CString utf8(const std::string& text) {
  CString result;
  result.assignUTF8(reinterpret_cast<const unsigned char*>(text.c_str()));
  return result;
}

int fail(CErrorCode err) {
  CString text;
  isError(std::move(err), text, true);
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  std::fprintf(stderr, "kadrin-factorybank: %s", reinterpret_cast<const char*>(bytes.getData()));
  return 1;
}

CErrorCode writeBank(const CAudioPresetBank& bank, const std::string& path) {
  CWriteSeqBuffer payload(4096);
  if (auto err = bank.exportData(payload)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer bytes;
  if (auto err = payload.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  const std::string temporary = path + ".new";
  {
    CFileWriter file;
    if (auto err = file.open(utf8(temporary), false)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = file.writeCompressedData(bytes, CompressedDataTag::Bank))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = file.close()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    return QEN_ERR({}, getFullName(), "@qenstr_factorybank_Rename Cannot rename '%1' to '%2'.", utf8(temporary),
                   utf8(path));
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kadrin-factorybank <table> <output.cbf>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kadrin-factorybank: cannot read '%s'\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  CAudioPresetBank bank;
  if (auto err = factorybank::readFactoryTable(text.str(), bank)) return fail(std::move(err));
  if (auto err = writeBank(bank, argv[2])) return fail(std::move(err));
  return 0;
}
