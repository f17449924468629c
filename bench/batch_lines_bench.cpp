// Cost of appending the lines of a batch table: 2,340 linkage lines (780
// pairs of loci in 3 samples), each built from nine pieces, written through
// a buffered file stream in append mode, or as a run's block of a batch
// table; and a record of one line larger than what a block holds in memory,
// the variance components of every pair of 160 samples (12,880 cells, two
// values each), written value by value into a block.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "core/plainfile.h"

namespace {

constexpr int kLines = 2340;

std::string bench_file() {
  return (std::filesystem::temp_directory_path() / ("vs_batch_lines_" + std::to_string(getpid()) + ".sum")).string();
}

void write_lines(std::ostream& out) {
  for (int i = 0; i < kLines; ++i)
    out << "\"x00.res/x00.vlp\"" << '\t' << "\"s" << i % 3 << "\"" << '\t' << i / 60 << '\t' << i % 60 << '\t' << 100
        << '\t' << 0.25 + i * 1e-4 << '\t' << 0.0125 << "\n";
}

void BM_BatchLinesBufferedStream(benchmark::State& state) {
  const std::string path = bench_file();
  for (auto _ : state) {
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::app);
    write_lines(out);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_BatchLinesBufferedStream)->Unit(benchmark::kMillisecond);

void BM_BatchLinesWholeLineAppends(benchmark::State& state) {
  const std::string path = bench_file();
  for (auto _ : state) {
    std::remove(path.c_str());
    LineAppendStream out(path);
    write_lines(out);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_BatchLinesWholeLineAppends)->Unit(benchmark::kMillisecond);

void BM_BatchOneLongRecord(benchmark::State& state) {
  const std::string path = bench_file();
  for (auto _ : state) {
    std::remove(path.c_str());
    LineAppendStream out(path);
    out << "\"x00.res/x00.vlp\"\t";
    for (int cell = 0; cell < 160 * 161 / 2; ++cell) out << 0.0125 + cell * 1e-6 << '\t' << 0.5 << '\t';
    out << "\n";
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_BatchOneLongRecord)->Unit(benchmark::kMillisecond);

}  // namespace
