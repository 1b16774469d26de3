// The argument stack's chunks and large texts.
#include "core/expansion_memory.h"

#include <cstring>

namespace linemac {

const char* ArgumentStack::PushText(std::string_view text, Mark* mark) {
  // Counted before the memory is taken, and given back if taking it fails.
  budget_.Take(text.size());
  try {
    return Store(text, mark);
  } catch (...) {
    budget_.Give(text.size());
    throw;
  }
}

const char* ArgumentStack::Store(std::string_view text, Mark* mark) {
  if (text.size() > kLargeText) {
    // Freed with its frame, so it must be the last of large_ then.
    large_.push_back(
        {std::make_unique_for_overwrite<char[]>(text.size() + kArgumentPadding), text.size()});
    mark->large = 1;
    char* place = large_.back().bytes.get();
    std::memcpy(place, text.data(), text.size());
    std::memset(place + text.size(), 0, kArgumentPadding);
    return place;
  }
  if (chunks_.empty() || kChunkSize - chunks_[top_].used < text.size()) StartChunk();
  Chunk& chunk = chunks_[top_];
  char* place = chunk.bytes.get() + chunk.used;
  std::memcpy(place, text.data(), text.size());
  chunk.used += text.size();
  charged_ += text.size();
  return place;
}

void ArgumentStack::StartChunk() {
  size_t next = chunks_.empty() ? 0 : top_ + 1;
  if (next == chunks_.size())
    chunks_.push_back({std::make_unique<char[]>(kChunkSize + kArgumentPadding), 0});
  top_ = next;
  chunks_[top_].used = 0;
}

void ArgumentStack::PopTo(const Mark& mark) {
  if (mark.large) {
    budget_.Give(large_.back().size);
    large_.pop_back();
  }
  if (chunks_.empty()) return;
  // The short bytes pushed since the mark: the chunks above it whole, and
  // the part of its own chunk beyond the mark.
  size_t dropped = 0;
  for (size_t i = mark.chunk + 1; i <= top_; ++i) dropped += chunks_[i].used;
  dropped += chunks_[mark.chunk].used - mark.used;
  budget_.Give(dropped);
  charged_ -= dropped;
  // One empty chunk beyond the top is kept for reuse.
  if (chunks_.size() > mark.chunk + 2) chunks_.resize(mark.chunk + 2);
  top_ = mark.chunk;
  chunks_[top_].used = mark.used;
}

void ArgumentStack::Release() {
  budget_.Give(charged_);
  charged_ = 0;
  for (const LargeText& text : large_) budget_.Give(text.size);
  std::vector<LargeText>().swap(large_);
  std::vector<Chunk>().swap(chunks_);
  top_ = 0;
}

}  // namespace linemac
