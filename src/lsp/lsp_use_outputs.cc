// The lines of the uses at the top level, taken from the run's output as it
// is written: the output lines are numbered as OnOutputLine tells them, and
// each one kept is found by its number among the line ends written.
#include "lsp/lsp_use_outputs.h"

#include <algorithm>

#include "lsp/lsp_expansion.h"

namespace linemac {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Past these, the uses that follow are not kept: a hover runs them.
constexpr size_t kMaxKeptBytes = size_t{16} << 20;
constexpr size_t kMaxKeptLines = 1'000'000;

}  // namespace

class TopLevelOutputs::Writer : public OutputHandle {
 public:
  explicit Writer(TopLevelOutputs& outputs) : outputs_(outputs) {}
  FileKind Kind() override { return FileKind::kDisk; }
  IoError Write(const char* data, size_t size) override {
    outputs_.Write(std::string_view(data, size));
    return IoError::Ok();
  }
  IoError Close() override { return IoError::Ok(); }

 private:
  TopLevelOutputs& outputs_;
};

std::unique_ptr<OutputHandle> TopLevelOutputs::Output() { return std::make_unique<Writer>(*this); }

void TopLevelOutputs::OnUse(int64_t line, bool defined) {
  keeping_ = kNone;
  if (text_.size() > kMaxKeptBytes || wanted_.size() > kMaxKeptLines) return;
  keeping_ = uses_.size();
  only_next_ = !defined;
  uses_.push_back({line});
}

void TopLevelOutputs::OnOutputLine() {
  ++output_line_;
  if (keeping_ == kNone) return;
  Use& use = uses_[keeping_];
  // As a hover's own run, which ends at the first line past its bounds.
  if (use.told == max_lines_) {
    use.more = true;
    keeping_ = kNone;
    return;
  }
  ++use.told;
  wanted_.push_back({output_line_, keeping_});
  if (only_next_) keeping_ = kNone;
}

void TopLevelOutputs::Write(std::string_view bytes) {
  // As a hover's own run keeps a line: enough to cut it, less a CR at the end.
  size_t room = max_line_bytes_ < SIZE_MAX - 5 ? max_line_bytes_ + 5 : SIZE_MAX;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    bool wanted =
        next_wanted_ < wanted_.size() && wanted_[next_wanted_].output_line == written_line_;
    if (wanted) line_.append(bytes.substr(0, std::min(end, room - std::min(room, line_.size()))));
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    ++written_line_;
    if (!wanted) continue;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    Use& use = uses_[wanted_[next_wanted_++].use];
    if (use.first == kNone) use.first = ends_.size();
    use.end = ends_.size() + 1;
    text_ += CutLine(line_, max_line_bytes_);
    ends_.push_back(text_.size());
    line_.clear();
  }
}

void TopLevelOutputs::Finish(bool complete) {
  wanted_.clear();
  wanted_.shrink_to_fit();
  line_.clear();
  line_.shrink_to_fit();
  if (!complete) {
    uses_.clear();
    text_.clear();
    ends_.clear();
  }
  uses_.shrink_to_fit();
  text_.shrink_to_fit();
  ends_.shrink_to_fit();
}

std::optional<std::vector<std::string>> TopLevelOutputs::Lines(int64_t line) const {
  auto found = std::lower_bound(uses_.begin(), uses_.end(), line,
                                [](const Use& use, int64_t line) { return use.line < line; });
  if (found == uses_.end() || found->line != line) return std::nullopt;
  std::vector<std::string> lines;
  for (size_t i = found->first; i != kNone && i < found->end; ++i) {
    size_t begin = i == 0 ? 0 : ends_[i - 1];
    lines.emplace_back(text_, begin, ends_[i] - begin);
  }
  if (found->more) lines.emplace_back(kEllipsis);
  return lines;
}

}  // namespace linemac
