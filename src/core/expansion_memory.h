// The memory that active expansions hold: one budget for all of it, and the
// stack of their arguments, which draws on it.
#ifndef LINEMAC_EXPANSION_MEMORY_H_
#define LINEMAC_EXPANSION_MEMORY_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/short_copy.h"

namespace linemac {

/// Thrown when expansions nest deeper, or hold more memory, than a run allows.
struct NestingTooDeep {};

/// The readable bytes that follow every argument text the stack and the copy
/// hold, so that a short argument is copied in one fixed-size move.
inline constexpr size_t kArgumentPadding = 16;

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
/// The budget is charged the bytes pushed, exactly, so that any nesting whose
/// arguments fit the budget completes. Short texts share chunks of
/// kChunkSize, of which a text leaves unused at most kLargeText bytes at the
/// end; a longer text gets an allocation of its own size. So what is
/// allocated is at most 1/16 more than what is charged, plus two chunks.
/// Each chunk and large text has kArgumentPadding bytes more, zeroed.
class ArgumentStack {
 public:
  static constexpr size_t kChunkSize = 64 << 10;
  static constexpr size_t kLargeText = kChunkSize / 16;

  /// Where the top of the stack stood; Pop goes back to it.
  struct Mark {
    uint32_t chunk;
    uint32_t used : 31;  // a chunk holds at most kChunkSize bytes
    uint32_t large : 1;  // the push took a large text, the last of `large_`
  };
  static_assert(sizeof(Mark) == 8);

  explicit ArgumentStack(MemoryBudget& budget) : budget_(budget) {}
  ~ArgumentStack() { Release(); }
  ArgumentStack(const ArgumentStack&) = delete;
  ArgumentStack& operator=(const ArgumentStack&) = delete;

  /// Copies `text` onto the stack; `*mark` receives the top as it was before.
  /// Returns where the copy lies, valid until the stack is popped below it,
  /// with kArgumentPadding readable bytes after it (an empty text too).
  const char* Push(std::string_view text, Mark* mark) {
    *mark = {static_cast<uint32_t>(top_), TopUsed(), 0};
    if (text.empty()) return kNoText;  // nothing to charge or to copy
    return PushText(text, mark);
  }
  /// Drops what the push that gave `mark` pushed, and everything since.
  void Pop(const Mark& mark) {
    // Nothing was pushed since when the top is where the mark left it.
    if (!mark.large && mark.chunk == top_ && mark.used == TopUsed()) return;
    PopTo(mark);
  }
  /// Frees every chunk and every large text.
  void Release();

 private:
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    size_t used = 0;
  };
  struct LargeText {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };

  // How much of the top chunk is used: 0 before there is one.
  uint32_t TopUsed() const {
    return static_cast<uint32_t>(chunks_.empty() ? 0 : chunks_[top_].used);
  }
  // Push for a text that is not empty, once the mark is taken.
  const char* PushText(std::string_view text, Mark* mark);
  // Pop, where something was pushed since the mark.
  void PopTo(const Mark& mark);
  // Copies a text that the budget has counted into a chunk or an allocation
  // of its own.
  const char* Store(std::string_view text, Mark* mark);
  // Moves the top to the chunk after the current one, made or reused.
  void StartChunk();

  // Where an empty text stands: padding alone.
  static constexpr char kNoText[kArgumentPadding] = {};

  MemoryBudget& budget_;
  std::vector<Chunk> chunks_;  // chunks_[top_] takes the next short push; at most one beyond it
  size_t top_ = 0;
  size_t charged_ = 0;  // the short texts' bytes on the stack
  std::vector<LargeText> large_;
};

/// A copy of one text at a time, in a buffer kept for the next: the
/// outermost use's arguments, copied in a few moves (a string's assign costs
/// several times as much for the few bytes most uses pass).
class TextCopy {
 public:
  /// Copies `text` over the last one; returns where the copy lies, valid
  /// until the next Assign or Release, with kArgumentPadding readable bytes
  /// after it.
  const char* Assign(std::string_view text) {
    if (text.size() + kArgumentPadding > capacity_) [[unlikely]]
      Reserve(text.size());
    CopyShortLongFirst(bytes_.get(), text.data(), text.size());
    return bytes_.get();
  }
  void Release() {
    bytes_.reset();
    capacity_ = 0;
  }

 private:
  // Makes room for `size` bytes and the padding, which is zeroed.
  void Reserve(size_t size) {
    bytes_.reset();  // the old buffer goes first: never two at once
    capacity_ = size + kArgumentPadding;
    bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
    std::memset(bytes_.get() + size, 0, kArgumentPadding);
  }

  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;  // the padding included
};

}  // namespace linemac

#endif  // LINEMAC_EXPANSION_MEMORY_H_
