// The syscall floor of a linemac run: replays, from a trace recorded with
// strace, the reads of the input and the writes of the output that linemac
// made, in the same order and sizes, and does nothing else. What a run takes
// beyond this program is linemac's own work.
//
// Usage: floor TRACE INPUT OUTPUT
// TRACE is binary, as bench/trace.py writes it: runs of equal calls, each two
// little-endian 32-bit words, the size (top bit set for a write) and the
// count. It is read in chunks of kChunkRuns runs and not parsed, so that the
// run is the calls and one read of the trace for every few thousand of them,
// in little memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kWrite = 1U << 31;
constexpr size_t kChunkRuns = 4096;

struct Run {
  uint32_t call;   // the size, with kWrite for a write
  uint32_t count;  // how many times in a row
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor TRACE INPUT OUTPUT\n");
    return 2;
  }
  int trace = open(argv[1], O_RDONLY);
  int in = open(argv[2], O_RDONLY);
  int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (trace < 0 || in < 0 || out < 0) return 1;
  std::vector<Run> runs(kChunkRuns);
  std::vector<char> buffer(1 << 16, 'x');
  for (;;) {
    ssize_t got = read(trace, runs.data(), runs.size() * sizeof(Run));
    if (got < 0) return 1;
    if (got == 0) break;
    for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(Run); ++i) {
      const Run& run = runs[i];
      uint32_t size = run.call & ~kWrite;
      if (size > buffer.size()) buffer.resize(size, 'x');
      for (uint32_t n = 0; n < run.count; ++n) {
        ssize_t done =
            (run.call & kWrite) ? write(out, buffer.data(), size) : read(in, buffer.data(), size);
        if (done < 0) return 1;
      }
    }
  }
  close(trace);
  close(out);
  close(in);
  return 0;
}
