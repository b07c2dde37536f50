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
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "factorybank/BlockFile.h"
#include "factorybank/FactoryTable.h"

namespace {

using namespace qen;

CErrorCode writeBank(const CAudioPresetBank& bank, const std::string& path) {
  CWriteSeqBuffer payload(4096);
  if (auto err = bank.exportData(payload)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer bytes;
  if (auto err = payload.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = blockfile::writeBlockFile(bytes, CompressedDataTag::Bank, path))
    return QEN_ERR(std::move(err), getFullName(), "");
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
  if (auto err = factorybank::readFactoryTable(text.str(), bank)) return blockfile::reportFailure("kadrin-factorybank", std::move(err));
  if (auto err = writeBank(bank, argv[2])) return blockfile::reportFailure("kadrin-factorybank", std::move(err));
  return 0;
}
