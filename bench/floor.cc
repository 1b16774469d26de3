// The syscall floor of a linemac run: replays, from a trace recorded with
// strace, the reads of the input and the writes of the output that linemac
// made, in the same order and sizes, and does nothing else. What a run takes
// beyond this program is linemac's own work.
//
// Usage: floor TRACE INPUT OUTPUT
// TRACE holds one operation a line: "r N" (a read of up to N bytes) or
// "w N" (a write of N bytes), as bench/trace.py writes them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor TRACE INPUT OUTPUT\n");
    return 2;
  }
  // The trace is read first, whole, so that replaying it is nothing but the calls.
  std::FILE* trace = std::fopen(argv[1], "r");
  if (!trace) return 1;
  struct Operation {
    bool write;
    unsigned size;
  };
  std::vector<Operation> operations;
  char kind;
  unsigned size;
  while (std::fscanf(trace, " %c %u", &kind, &size) == 2) operations.push_back({kind == 'w', size});
  std::fclose(trace);

  int in = open(argv[2], O_RDONLY);
  int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) return 1;
  std::vector<char> buffer(1 << 16, 'x');
  for (const Operation& operation : operations) {
    if (operation.size > buffer.size()) buffer.resize(operation.size, 'x');
    ssize_t done = operation.write ? write(out, buffer.data(), operation.size)
                                   : read(in, buffer.data(), operation.size);
    if (done < 0) return 1;
  }
  close(out);
  close(in);
  return 0;
}
