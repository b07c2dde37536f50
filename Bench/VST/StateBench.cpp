// The state a host saves and loads through the built bundle Kadrin.vst3 (getState and setState
// of one instance, loaded by the hosting library), beside zlib's one-call compress and
// uncompress of the same payload in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "CBenchPrivateHome.h"
#include "Core/CString.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostedPlugin.h"

namespace {

using qen::CHostedPlugin;
using qen::CHostModule;

/// The bundle loaded once for the run, with settings folders of its own, and one open instance.
struct CLoadedKadrin {
  CLoadedKadrin() { ready = !qen::isError(module.load(KADRIN_BUNDLE)) && !qen::isError(plugin.open(module, "")); }
  ~CLoadedKadrin() {
    plugin.close();
    (void)module.unload();
  }

  qen::CBenchPrivateHome home{"kadrin-state-bench"};
  CHostModule module;
  CHostedPlugin plugin;
  bool ready = false;
};

CLoadedKadrin& kadrin() {
  static CLoadedKadrin loaded;
  return loaded;
}

// The payload of the instance's state: its compressed block (a 12-byte head, then one zlib
// stream) inflated.
std::vector<unsigned char> statePayload(const std::string& state) {
  if (state.size() < 12) return {};
  int size = 0;
  for (int i = 0; i < 4; ++i) size |= int(static_cast<unsigned char>(state[std::size_t(4 + i)])) << (8 * i);
  std::vector<unsigned char> payload(std::size_t(size > 0 ? size : 0));
  uLongf length = uLongf(payload.size());
  if (uncompress(payload.data(), &length, reinterpret_cast<const Bytef*>(state.data()) + 12, uLong(state.size() - 12)) !=
      Z_OK)
    return {};
  payload.resize(length);
  return payload;
}

void BM_KadrinGetState(benchmark::State& state) {
  CLoadedKadrin& loaded = kadrin();
  if (!loaded.ready) return state.SkipWithError("Kadrin.vst3 could not be loaded");
  std::string bytes;
  for (auto _ : state) {
    if (qen::isError(loaded.plugin.getState(bytes))) return state.SkipWithError("getState");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["state_bytes"] = double(bytes.size());
}

void BM_KadrinSetState(benchmark::State& state) {
  CLoadedKadrin& loaded = kadrin();
  if (!loaded.ready) return state.SkipWithError("Kadrin.vst3 could not be loaded");
  std::string bytes;
  if (qen::isError(loaded.plugin.getState(bytes))) return state.SkipWithError("getState");
  for (auto _ : state) {
    if (qen::isError(loaded.plugin.setState(bytes))) return state.SkipWithError("setState");
  }
}

// The reference: zlib's compress, then uncompress, of the payload Kadrin's state holds.
void BM_ZlibCompressUncompressOfTheStatePayload(benchmark::State& state) {
  CLoadedKadrin& loaded = kadrin();
  if (!loaded.ready) return state.SkipWithError("Kadrin.vst3 could not be loaded");
  std::string bytes;
  if (qen::isError(loaded.plugin.getState(bytes))) return state.SkipWithError("getState");
  const auto payload = statePayload(bytes);
  if (payload.empty()) return state.SkipWithError("the state holds no zlib stream");
  std::vector<unsigned char> packed(compressBound(uLong(payload.size())));
  std::vector<unsigned char> out(payload.size());
  for (auto _ : state) {
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, payload.data(), uLong(payload.size()));
    uLongf outSize = uLongf(out.size());
    uncompress(out.data(), &outSize, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["payload_bytes"] = double(payload.size());
}

// The lower reference: the same payload through one deflate and one inflate stream that are
// reset, not remade, between rounds (no set-up cost and no heap traffic).
void BM_ZlibResetStreamsOfTheStatePayload(benchmark::State& state) {
  CLoadedKadrin& loaded = kadrin();
  if (!loaded.ready) return state.SkipWithError("Kadrin.vst3 could not be loaded");
  std::string bytes;
  if (qen::isError(loaded.plugin.getState(bytes))) return state.SkipWithError("getState");
  auto payload = statePayload(bytes);
  if (payload.empty()) return state.SkipWithError("the state holds no zlib stream");
  std::vector<unsigned char> packed(compressBound(uLong(payload.size())));
  std::vector<unsigned char> out(payload.size());
  z_stream deflater{}, inflater{};
  if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK || inflateInit(&inflater) != Z_OK)
    return state.SkipWithError("zlib init");
  for (auto _ : state) {
    deflateReset(&deflater);
    deflater.next_in = payload.data();
    deflater.avail_in = uInt(payload.size());
    deflater.next_out = packed.data();
    deflater.avail_out = uInt(packed.size());
    deflate(&deflater, Z_FINISH);
    inflateReset(&inflater);
    inflater.next_in = packed.data();
    inflater.avail_in = uInt(packed.size() - deflater.avail_out);
    inflater.next_out = out.data();
    inflater.avail_out = uInt(out.size());
    inflate(&inflater, Z_FINISH);
    benchmark::DoNotOptimize(out.data());
  }
  deflateEnd(&deflater);
  inflateEnd(&inflater);
}

}  // namespace

BENCHMARK(BM_KadrinGetState);
BENCHMARK(BM_KadrinSetState);
BENCHMARK(BM_ZlibCompressUncompressOfTheStatePayload);
BENCHMARK(BM_ZlibResetStreamsOfTheStatePayload);
