// Building the embedded shared definitions from their binary mark-up, read in place, beside a
// reference that only copies each of the document's strings into a std::string, in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"

namespace {

const qen::CResourceReader::CResourceInfo* sharedData() {
  for (const auto* row = qen::CApplication::Resources; row->data; ++row)
    qen::CResourceReader::registerResourceBlock(qen::CString(row->name), row->data);
  auto it = qen::CResourceReader::MemoryResList.find("SharedData.xml");
  return it == qen::CResourceReader::MemoryResList.end() ? nullptr : &it.value();
}

void loadSharedData(benchmark::State& state) {
  if (!sharedData()) return state.SkipWithError("SharedData.xml is not embedded");
  qen::CObject::registerHandlers(qen::CObject::DefHandlers);
  auto* shared = new qen::CObject;
  shared->initRoot(nullptr);
  qen::CObject::SharedObject.reset(shared);  // so the loaded objects stay writable
  for (auto _ : state) {
    auto* root = new qen::CObject;
    root->initRoot(nullptr);
    if (qen::isError(root->loadXMLData("SharedData.xml", true))) state.SkipWithError("load failed");
    root->release();
  }
  qen::CObject::SharedObject.reset();
}

void copyStringsReference(benchmark::State& state) {
  const auto* info = sharedData();
  if (!info) return state.SkipWithError("SharedData.xml is not embedded");
  const unsigned char* data = info->data;
  auto word = [&](std::size_t at) {
    return std::uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t(data[at + 3]) << 24);
  };
  const std::uint32_t count = word(0);
  for (auto _ : state) {
    std::vector<std::string> strings;
    strings.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
      strings.emplace_back(reinterpret_cast<const char*>(data + 8 + word(8 + 4 * i)));
    benchmark::DoNotOptimize(strings.data());
  }
}

BENCHMARK(loadSharedData);
BENCHMARK(copyStringsReference);

}  // namespace
