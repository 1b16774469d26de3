// The argument stack's chunks.
#include "expansion_memory.h"

#include <algorithm>
#include <cstring>

namespace linemac {

namespace {
// Most arguments are short: many frames share one chunk of this size, and a
// longer text gets a chunk of its own size, which is not kept once empty.
constexpr size_t kChunkSize = 64 << 10;
}  // namespace

const char* ArgumentStack::Push(std::string_view text, Mark* mark) {
  *mark = {static_cast<uint32_t>(top_),
           static_cast<uint32_t>(chunks_.empty() ? 0 : chunks_[top_].used)};
  if (text.empty()) return nullptr;
  if (chunks_.empty() || chunks_[top_].capacity - chunks_[top_].used < text.size())
    StartChunk(text.size());
  Chunk& chunk = chunks_[top_];
  char* place = chunk.bytes.get() + chunk.used;
  std::memcpy(place, text.data(), text.size());
  chunk.used += text.size();
  return place;
}

void ArgumentStack::StartChunk(size_t size) {
  size_t next = chunks_.empty() ? 0 : top_ + 1;
  if (next < chunks_.size()) {
    if (chunks_[next].capacity >= size) {
      top_ = next;
      chunks_[top_].used = 0;
      return;
    }
    FreeChunk(next);
  }
  size_t capacity = std::max(size, kChunkSize);
  budget_.Take(capacity);
  chunks_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
  top_ = next;
}

void ArgumentStack::Pop(const Mark& mark) {
  if (chunks_.empty()) return;
  while (chunks_.size() > mark.chunk + 2) FreeChunk(chunks_.size() - 1);
  if (chunks_.size() == mark.chunk + 2 && chunks_.back().capacity > kChunkSize)
    FreeChunk(chunks_.size() - 1);
  top_ = mark.chunk;
  chunks_[top_].used = mark.used;
}

void ArgumentStack::FreeChunk(size_t index) {
  budget_.Give(chunks_[index].capacity);
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ArgumentStack::Release() {
  while (!chunks_.empty()) FreeChunk(chunks_.size() - 1);
  std::vector<Chunk>().swap(chunks_);
  top_ = 0;
}

}  // namespace linemac
