// CString comparison, UTF-8 conversion and argument substitution, each beside std::string (and
// the standard library's UTF-8 converter) doing the same work in the same run.
#include <benchmark/benchmark.h>

#include <codecvt>
#include <locale>
#include <string>

#include "Core/CArray.h"
#include "Core/CString.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // std::wstring_convert is the reference

namespace {

using qen::CArray;
using qen::CByteBuffer;
using qen::CString;

// Each pair differs only in its last character, so every comparison has to scan the whole shared
// prefix before it can decide; the short pair is 24 characters long.
constexpr char const* ShortA = "ui.main-window.knob-freq";
constexpr char const* ShortB = "ui.main-window.knob-frez";
constexpr char const* LongA = "shared::project.plugin.modMain.process.terminal.parameter-list.frequency";
constexpr char const* LongB = "shared::project.plugin.modMain.process.terminal.parameter-list.frequencz";

// ---- comparison ----

void compareCString(benchmark::State& state) {
  // A nonzero argument picks the long pair; each comparison benchmark is registered with 0 and
  // with 1.
  const bool longText = state.range(0) != 0;
  const CString a(longText ? LongA : ShortA), b(longText ? LongB : ShortB);
  for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
}

void compareCStringWide(benchmark::State& state) {
  const bool longText = state.range(0) != 0;
  // b is switched to wide storage before any text is appended, so the comparison sets a narrow
  // CString against a wide one.
  CString a(longText ? LongA : ShortA), b;
  b.forceWideCharNoCheck();
  b.append(longText ? LongB : ShortB);
  for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
}

void compareStdString(benchmark::State& state) {
  const bool longText = state.range(0) != 0;
  const std::string a(longText ? LongA : ShortA), b(longText ? LongB : ShortB);
  for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
}

BENCHMARK(compareCString)->Name("CString/compare")->Arg(0)->Arg(1);
BENCHMARK(compareCStringWide)->Name("CString/compareNarrowWithWide")->Arg(0)->Arg(1);
BENCHMARK(compareStdString)->Name("std::string/compare")->Arg(0)->Arg(1);

// ---- UTF-8 ----

// Text of the given length in bytes: mostly ASCII with Latin-1 letters (narrow) or with a
// euro sign now and then (wide).
std::string sampleUTF8(int bytes, bool wide) {
  // Whole phrases are appended until the length reaches the requested byte count, so the result
  // can run past it; for that reason, the benchmarks count text.size() bytes rather than the
  // requested number.
  std::string s;
  while (int(s.size()) < bytes) s += wide ? "Preset \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 12; " : "Preset \xC3\xA9t\xC3\xA9 12; ";
  return s;
}

void decodeCString(benchmark::State& state) {
  const std::string text = sampleUTF8(int(state.range(0)), state.range(1) != 0);
  // s lives outside the loop, so each iteration assigns into an existing CString rather than
  // constructing a new one.
  CString s;
  for (auto _ : state) {
    s.assignUTF8(reinterpret_cast<unsigned char const*>(text.c_str()));
    benchmark::DoNotOptimize(s.getLength());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

void decodeStdConvert(benchmark::State& state) {
  const std::string text = sampleUTF8(int(state.range(0)), state.range(1) != 0);
  // from_bytes returns a fresh u32string every time, so this figure includes allocating the UTF-32
  // result.
  std::wstring_convert<std::codecvt_utf8<char32_t>, char32_t> convert;
  for (auto _ : state) {
    std::u32string s = convert.from_bytes(text);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

// The baseline does no decoding at all: assigning from c_str() only finds the terminator and
// copies bytes.
void copyStdString(benchmark::State& state) {
  const std::string text = sampleUTF8(int(state.range(0)), state.range(1) != 0);
  std::string s;
  for (auto _ : state) {
    s.assign(text.c_str());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

BENCHMARK(decodeCString)->Name("CString/assignUTF8")->Args({24, 0})->Args({1024, 0})->Args({1024, 1});
BENCHMARK(decodeStdConvert)->Name("std::wstring_convert/from_bytes")->Args({24, 0})->Args({1024, 0})->Args({1024, 1});
BENCHMARK(copyStdString)->Name("std::string/assign(bytes copy)")->Args({24, 0})->Args({1024, 0})->Args({1024, 1});

void encodeCString(benchmark::State& state) {
  const std::string text = sampleUTF8(int(state.range(0)), state.range(1) != 0);
  CString s;
  // Decoding happens once, before the loop, so only the conversion back to UTF-8 is timed.
  s.assignUTF8(reinterpret_cast<unsigned char const*>(text.c_str()));
  CByteBuffer out;
  for (auto _ : state) {
    s.convertToUTF8(out);
    benchmark::DoNotOptimize(out.getData());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

void encodeStdConvert(benchmark::State& state) {
  const std::string text = sampleUTF8(int(state.range(0)), state.range(1) != 0);
  std::wstring_convert<std::codecvt_utf8<char32_t>, char32_t> convert;
  // As with the CString version, the UTF-32 text is built once, and only to_bytes runs inside the
  // loop.
  const std::u32string s = convert.from_bytes(text);
  for (auto _ : state) {
    std::string out = convert.to_bytes(s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

BENCHMARK(encodeCString)->Name("CString/convertToUTF8")->Args({24, 0})->Args({1024, 0})->Args({1024, 1});
BENCHMARK(encodeStdConvert)->Name("std::wstring_convert/to_bytes")->Args({24, 0})->Args({1024, 0})->Args({1024, 1});

// ---- substitution ----

constexpr char const* Message = "Run-time template '%1' does not exist in '%2' (%3%%).";

void substCString(benchmark::State& state) {
  const CString text(Message), a("ui.knob-template"), b("shared::project");
  // Only two arguments are given, so the message's %3 has nothing to substitute.
  CArray<CString const*, 32> args;
  args.add(&a);
  args.add(&b);
  for (auto _ : state) {
    CString r = text.substArgs(args);
    benchmark::DoNotOptimize(r.getLength());
  }
}

// The same rules written with std::string.
std::string substStd(std::string const& text, std::string const* const* args, int count) {
  std::string r;
  // The extra 32 bytes leave room for the arguments to grow the text without reallocating on a
  // typical message.
  r.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = text.find('%', i);
    // When no further '%' exists, the rest of the text is copied and the scan ends.
    if (next == std::string::npos) {
      r.append(text, i, std::string::npos);
      break;
    }
    r.append(text, i, next - i);
    // A lone '%' at the very end of the text is dropped.
    if (next + 1 >= text.size()) break;
    const char c = text[next + 1];
    // '%%' yields one '%'; a digit from 1 to 9 inserts that argument when it is within count and
    // not null. Anything else after '%' outputs nothing, for example "(%3%%)" with count 2 becomes
    // "(%)".
    if (c == '%')
      r += '%';
    else if (c >= '1' && c <= '9' && c - '1' < count && args[c - '1'])
      r += *args[c - '1'];
    // Both the '%' and the character after it are consumed, whether or not anything was written.
    i = next + 2;
  }
  return r;
}

void substStdString(benchmark::State& state) {
  const std::string text(Message), a("ui.knob-template"), b("shared::project");
  std::string const* args[] = {&a, &b};
  for (auto _ : state) {
    std::string r = substStd(text, args, 2);
    benchmark::DoNotOptimize(r.data());
  }
}

// Both substitution benchmarks use the same message and arguments, so their times compare
// directly.
BENCHMARK(substCString)->Name("CString/substArgs");
BENCHMARK(substStdString)->Name("std::string/substArgs");

}  // namespace
