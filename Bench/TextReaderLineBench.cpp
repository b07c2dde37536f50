// Reading a UTF-8 text file line by line: the line reader against std::getline over an
// std::ifstream on the same file, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Core/CTextReaderLine.h"

namespace {

// A file of count lines of length characters (Latin-1 text written as UTF-8), removed at exit.
const std::string& sampleFile(int length) {
  static std::string paths[4];
  const int slot = length >= 1000 ? 3 : length >= 100 ? 2 : length >= 10 ? 1 : 0;
  std::string& path = paths[slot];
  if (path.empty()) {
    path = "/tmp/kadrin-textbench-" + std::to_string(getpid()) + "-" + std::to_string(length) + ".txt";
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (int i = 0; i < length; ++i) line += (i % 7 == 0) ? "\xC3\xA9" : "a";
    for (int total = 0; total < (4 << 20); total += length + 1) out << line << '\n';
    std::atexit([] {
      for (const std::string& p : paths)
        if (!p.empty()) std::remove(p.c_str());
    });
  }
  return path;
}

void lineReader(benchmark::State& state) {
  const std::string& path = sampleFile(int(state.range(0)));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    qen::CTextReaderLine reader;
    if (isError(reader.open(path.c_str(), qen::TextEncodingUTF8))) state.SkipWithError("open failed");
    qen::CString line;
    int terminator = 10;
    while (terminator != 0) {
      if (isError(reader.readLine(line, terminator))) break;
      bytes += line.getLength() + 1;
    }
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(bytes);
}

void stdGetline(benchmark::State& state) {
  const std::string& path = sampleFile(int(state.range(0)));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) bytes += std::int64_t(line.size()) + 1;
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(lineReader)->Name("CTextReaderLine/readLine")->Arg(8)->Arg(80)->Arg(2000);
BENCHMARK(stdGetline)->Name("std::getline")->Arg(8)->Arg(80)->Arg(2000);

}  // namespace
