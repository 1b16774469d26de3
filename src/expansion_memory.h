// The memory that active expansions hold: one budget for all of it, and the
// stack of their arguments, which draws on it.
#ifndef LINEMAC_EXPANSION_MEMORY_H_
#define LINEMAC_EXPANSION_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace linemac {

/// Thrown when expansions nest deeper, or hold more memory, than a run allows.
struct NestingTooDeep {};

/// Counts bytes against a fixed limit. Take is called before the memory is
/// allocated, so the limit bounds what is ever held, not only what is in use.
class MemoryBudget {
 public:
  explicit MemoryBudget(size_t limit) : limit_(limit) {}

  /// Counts `size` more bytes, or throws NestingTooDeep when they would not fit.
  void Take(size_t size) {
    if (size > limit_ - held_) throw NestingTooDeep{};
    held_ += size;
  }
  void Give(size_t size) { held_ -= size; }
  size_t held() const { return held_; }
  /// How many more bytes Take would accept.
  size_t room() const { return limit_ - held_; }

 private:
  size_t limit_;
  size_t held_ = 0;
};

/// The arguments of the nested expansions, pushed and popped in stack order.
/// Bytes live in chunks that never move, so what a frame pushed stays where it
/// is while deeper frames come and go. Every chunk, the one kept for reuse
/// included, is counted in the budget for as long as it is held.
class ArgumentStack {
 public:
  /// Where the top of the stack stood; Pop goes back to it.
  /// 32 bits each: the budget keeps every chunk under 4 GiB.
  struct Mark {
    uint32_t chunk;
    uint32_t used;
  };

  explicit ArgumentStack(MemoryBudget& budget) : budget_(budget) {}
  ~ArgumentStack() { Release(); }
  ArgumentStack(const ArgumentStack&) = delete;
  ArgumentStack& operator=(const ArgumentStack&) = delete;

  /// Copies `text` onto the stack; `*mark` receives the top as it was before.
  /// Returns where the copy lies, valid until the stack is popped below it.
  const char* Push(std::string_view text, Mark* mark);
  /// Drops everything pushed since `mark` was taken.
  void Pop(const Mark& mark);
  /// Frees every chunk.
  void Release();

 private:
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t used = 0;
  };

  // Moves the top to a chunk after the current one with room for `size` bytes.
  void StartChunk(size_t size);
  void FreeChunk(size_t index);

  MemoryBudget& budget_;
  std::vector<Chunk> chunks_;  // chunks_[top_] takes the next push; at most one beyond it
  size_t top_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_EXPANSION_MEMORY_H_
