// The core in memory, without file I/O: the preprocessor from bytes to bytes
// over the in-memory file system, for passthrough, expansion and many macros.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/run.h"
#include "fake_file.h"

namespace {

// Only whole lines go in, so the result may fall short of `bytes`: at 60 bytes a line, 32 << 20
// gives 559,240 lines and leaves 32 bytes unused. No line starts with '#'.
std::string Passthrough(size_t bytes) {
  std::string line;
  for (int i = 0; i < 59; ++i) line += static_cast<char>('a' + i % 26);
  line += '\n';
  std::string input;
  while (input.size() + line.size() <= bytes) input += line;
  return input;
}

// `tag` goes into the first body line, so macros given different tags have different bodies. The
// doubled backslashes put a literal \0 and \1 in the text.
std::string Definition(const std::string& name, const std::string& tag) {
  return "#macro " + name + "\nfirst" + tag + " \\0\nsecond \\1\nthird \\0 \\1\n#endmacro\n";
}

std::string Expansion(int uses) {
  std::string input = Definition("m", "");
  for (int i = 0; i < uses; ++i)
    input += "#usemacro m a" + std::to_string(i) + ",b" + std::to_string(i) + "\n";
  return input;
}

// All definitions come before the first use, so each use finds the full set of macros defined.
std::string ManyMacros(int macros, int uses_each) {
  std::string input;
  std::vector<int> uses;
  for (int i = 0; i < macros; ++i) {
    std::string name = "m";
    name += std::to_string(i);
    input += Definition(name, std::to_string(i));
    for (int j = 0; j < uses_each; ++j) uses.push_back(i);
  }
  // Without the shuffle, the uses of one macro would stand next to each other. The fixed seed
  // repeats the same order on every run of a given build.
  std::shuffle(uses.begin(), uses.end(), std::mt19937(1));
  for (size_t k = 0; k < uses.size(); ++k) {
    input.append("#usemacro m").append(std::to_string(uses[k]));
    input.append(" a").append(std::to_string(k)).append(",b\n");
  }
  return input;
}

// One file system for all iterations: the output keeps its buffer, so what
// is measured is the preprocessor, not the allocation of the output.
void Run(benchmark::State& state, const std::string& input) {
  // Every generated input ends in LF, so this counts all its lines; the item rate below is input
  // lines per second.
  size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
  linemac::FakeFileSystem files;
  files.AddFile("fin", input);
  for (auto _ : state) {
    linemac::RunResult result = linemac::Run({}, files, {}, nullptr, linemac::HashKey{1, 2});
    if (result.status != 0) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(files.Contents("fout")->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
}

void BM_Passthrough(benchmark::State& state) {
  // Static because the library may call this function several times while settling the iteration
  // count; the input is built only once.
  static const std::string input = Passthrough(32 << 20);
  Run(state, input);
}

void BM_Expansion(benchmark::State& state) {
  static const std::string input = Expansion(200'000);
  Run(state, input);
}

void BM_ManyMacros(benchmark::State& state) {
  // 20,000 macros used 10 times each make 200,000 uses, as many as in BM_Expansion, but spread
  // over many names.
  static const std::string input = ManyMacros(20'000, 10);
  Run(state, input);
}

BENCHMARK(BM_Passthrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expansion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyMacros)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
