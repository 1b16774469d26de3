// Names kept for the length of a run, each at a place of its own that never
// moves: a view of one stays valid as more are kept, so the records that
// hold such views are plain data, copied and moved without their names.
#ifndef LINEMAC_KEPT_NAMES_H_
#define LINEMAC_KEPT_NAMES_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/short_copy.h"

namespace linemac {

class KeptNames {
 public:
  /// A copy of `name`, valid as long as this store.
  std::string_view Keep(std::string_view name) {
    if (name.empty()) return {};
    if (name.size() > kChunkSize / 4) return KeepApart(name);
    if (name.size() > room_) {
      chunks_.push_back(std::make_unique<char[]>(kChunkSize));
      room_ = kChunkSize;
    }
    char* at = chunks_.back().get() + (kChunkSize - room_);
    std::memcpy(at, name.data(), name.size());
    room_ -= name.size();
    return {at, name.size()};
  }
  /// Whether a name of `size` bytes is kept by KeepShort: one that the
  /// chunk being filled has room for, and short, as most are.
  bool KeepsShort(size_t size) const { return size <= kShort && size <= room_; }
  /// Keep of such a name, in a few moves.
  std::string_view KeepShort(std::string_view name) {
    size_t size = name.size();
    if (size == 0) return {};
    char* at = chunks_.back().get() + (kChunkSize - room_);
    CopyShort(at, name.data(), size);
    room_ -= size;
    return {at, size};
  }

 private:
  static constexpr size_t kChunkSize = 16 << 10;
  static constexpr size_t kShort = 16;

  // A long name gets a chunk of its own, put before the one being filled.
  std::string_view KeepApart(std::string_view name) {
    auto chunk = std::make_unique<char[]>(name.size());
    std::memcpy(chunk.get(), name.data(), name.size());
    std::string_view kept(chunk.get(), name.size());
    chunks_.insert(chunks_.empty() ? chunks_.end() : chunks_.end() - 1, std::move(chunk));
    return kept;
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t room_ = 0;  // what is left of the last chunk
};

}  // namespace linemac

#endif  // LINEMAC_KEPT_NAMES_H_
