// One use's expansion from a bounded run of linemac.
#include "lsp/lsp_expansion.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "companions/excerpt.h"
#include "companions/run_tracker.h"
#include "core/observer.h"
#include "core/run.h"
#include "core/text_files.h"
#include "lsp/text_input_files.h"

namespace linemac {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kInput = "input";

// Thrown from the observer to end the run once it has told enough.
struct Enough {};

// The lines the use writes, as they reach the output.
struct Collected {
  ExpansionBounds bounds;
  UseLines result;
  size_t bytes = 0;     // of the lines kept and of the names in their origins
  bool wanted = false;  // the line being written is one of them
  std::string line;     // what is kept of it so far
  size_t room = 0;      // the most of it that is kept
  Origin origin;        // where it comes from
  bool full = false;    // it went past the bounds: the run ends at its next event

  size_t Left() const { return bounds.max_bytes - std::min(bounds.max_bytes, bytes); }
};

// The bytes that the names in `origin` take.
size_t NameBytes(const Origin& origin) {
  size_t bytes = 0;
  for (const OriginUse& use : origin.uses) bytes += use.name.size();
  return bytes;
}

// An output that the line channel writes at every line end, as a terminal:
// each line arrives whole before the next one is told of.
class CollectingOutput : public OutputHandle {
 public:
  explicit CollectingOutput(Collected& collected) : collected_(collected) {}
  FileKind Kind() override { return FileKind::kCharDevice; }
  IoError Write(const char* data, size_t size) override {
    // Only OnOutputLine starts keeping a line: a write that does not start
    // in one that is kept keeps nothing.
    if (!collected_.wanted) return IoError::Ok();
    std::string_view bytes(data, size);
    while (!bytes.empty()) {
      size_t end = bytes.find('\n');
      std::string_view part = bytes.substr(0, end);
      if (collected_.wanted) Keep(part);
      if (end == std::string_view::npos) break;
      if (collected_.wanted) Finish();
      bytes.remove_prefix(end + 1);
    }
    return IoError::Ok();
  }
  IoError Close() override { return IoError::Ok(); }

 private:
  void Keep(std::string_view part) {
    size_t room = collected_.room - std::min(collected_.room, collected_.line.size());
    collected_.line.append(part.substr(0, room));
  }
  void Finish() {
    std::string& line = collected_.line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t names = NameBytes(collected_.origin);
    if (line.size() > collected_.Left() - names) {
      collected_.full = true;
      collected_.result.end = ExpansionEnd::kBounds;
    } else {
      collected_.bytes += line.size() + names;
      collected_.result.lines.push_back(
          {CutLine(line, collected_.bounds.max_line_bytes), collected_.origin});
    }
    line.clear();
    collected_.wanted = false;
  }
  Collected& collected_;
};

// Follows the run's uses: which output lines the use at the line asked for
// writes, where each comes from, and when it can write no more.
class UseFollower : private Observer {
 public:
  UseFollower(int64_t line, uint64_t replayed_lines, Collected& collected)
      : input_line_(line + 1), replayed_lines_(replayed_lines), collected_(collected) {}

  // The observer to run with: the run's tracker, which tells this one.
  Observer* observer() { return &tracker_; }

 private:
  void OnLine(const LineOrigin&, std::string_view) override {
    if (done_ || collected_.full) throw Enough{};
  }
  void OnUse(std::string_view, size_t, StorePosition start, std::string_view, size_t,
             int) override {
    bool asked = tracker_.line() == input_line_;
    if (start < 0) {
      // Its "NO MACRO" line comes next; at the top level, nothing after it.
      no_macro_ = asked;
      done_ = asked && tracker_.uses().empty();
      return;
    }
    active_ += asked;
  }
  void OnExpansionEnd() override {
    std::span<const RunTracker::Use> uses = tracker_.uses();
    bool asked = uses.back().line == input_line_;
    active_ -= asked;
    if (asked && uses.size() == 1) throw Enough{};  // a use at the top level is read once
  }
  void OnReplay(StorePosition) override {
    if (collected_.full) throw Enough{};
    if (tracker_.replayed() <= replayed_lines_) return;
    collected_.result.end = ExpansionEnd::kReplayLimit;
    collected_.result.stopped_at = tracker_.uses().front().line;
    throw Enough{};
  }
  void OnOutputLine() override {
    ++output_line_;
    if (collected_.full) throw Enough{};
    bool wanted = active_ > 0 || no_macro_;
    no_macro_ = false;
    collected_.wanted = false;
    if (!wanted) return;
    if (collected_.result.lines.size() == collected_.bounds.max_lines) Stop();
    Origin& origin = collected_.origin;
    origin.output_line = output_line_;
    TraceOrigin(tracker_, collected_.bounds.with_uses, &origin);
    size_t left = collected_.Left();
    size_t names = NameBytes(origin);
    if (names > left) Stop();
    // Enough is kept to tell a line longer than the bytes left from one that
    // fits, and to cut it where no sequence is split; its CR comes with it.
    size_t room = left - names < SIZE_MAX - 2 ? left - names + 2 : SIZE_MAX;
    size_t max_line = collected_.bounds.max_line_bytes;
    if (max_line < SIZE_MAX - 5) room = std::min(room, max_line + 5);
    collected_.room = room;
    collected_.wanted = true;
  }
  [[noreturn]] void Stop() {
    collected_.result.end = ExpansionEnd::kBounds;
    throw Enough{};
  }

  const int64_t input_line_;
  const uint64_t replayed_lines_;
  Collected& collected_;
  // Names are kept as many bytes as an origin shows them.
  RunTracker tracker_{*this, kExcerptBytes + 1};
  int64_t output_line_ = 0;
  size_t active_ = 0;  // the active expansions of the use asked for
  bool no_macro_ = false;
  bool done_ = false;
};

}  // namespace

std::string CutLine(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  size_t end = max_bytes;
  for (size_t back = 0;
       back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
    --end;
  return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

UseLines ExpandUse(std::string_view text, int64_t line, const CheckLimits& limits,
                   const HashKey& key, const ExpansionBounds& bounds,
                   const std::function<void()>& after_shortage) {
  Collected collected;
  collected.bounds = bounds;
  TextInputFiles files(std::string(kInput), text,
                       [&] { return std::make_unique<CollectingOutput>(collected); });
  UseFollower follower(line, limits.replayed_lines, collected);
  try {
    RunResult run =
        Run({std::string(kInput), "output"}, files, limits.expansion, follower.observer(), key);
    if (run.failure && run.failure->kind == Failure::kOutOfMemory) {
      if (after_shortage) after_shortage();
      collected.result.end = ExpansionEnd::kOutOfMemory;
    } else if (run.failure && run.failure->kind == Failure::kStackOverflow) {
      collected.result.end = ExpansionEnd::kStackOverflow;
    }
  } catch (const Enough&) {
  }
  return std::move(collected.result);
}

std::vector<std::string> UseExpansion(std::string_view text, int64_t line,
                                      const CheckLimits& limits, const HashKey& key,
                                      size_t max_lines, size_t max_bytes,
                                      const std::function<void()>& after_shortage,
                                      ExpansionEnd* end) {
  ExpansionBounds bounds;
  bounds.max_lines = max_lines;
  bounds.max_line_bytes = max_bytes;
  UseLines expansion = ExpandUse(text, line, limits, key, bounds, after_shortage);
  if (end) *end = expansion.end;
  std::vector<std::string> lines;
  lines.reserve(expansion.lines.size() + 1);
  for (ExpandedLine& expanded : expansion.lines) lines.push_back(std::move(expanded.text));
  // Linemac's own run ends at a stack overflow: there is no more to show.
  if (expansion.end != ExpansionEnd::kWhole && expansion.end != ExpansionEnd::kStackOverflow)
    lines.emplace_back(kEllipsis);
  return lines;
}

}  // namespace linemac
