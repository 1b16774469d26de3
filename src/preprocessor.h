// The directive processor: ProcessLine, macro definitions and uses, and the
// expansion of stored bodies with their ten arguments.
#ifndef LINEMAC_PREPROCESSOR_H_
#define LINEMAC_PREPROCESSOR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "body_lines.h"
#include "line_channel.h"
#include "scanner.h"

namespace linemac {

enum LineResult { LineDone = 0, MacroEnd = 1 };

/// The most expansions that may be active at once. A use beyond it is
/// runaway recursion and ends the run.
inline constexpr size_t kMaxNestingDepth = 100'000;
/// The most argument bytes that the nested expansions (all but the outermost)
/// may hold at once, so that runaway recursion with growing arguments ends in
/// bounded memory. The outermost use's arguments come from one line already
/// in memory and are not counted.
inline constexpr size_t kMaxNestedArgumentBytes = size_t{256} << 20;

/// The bounds on nesting that a run enforces; smaller ones serve fuzzing,
/// where runaway recursion must end fast.
struct ExpansionLimits {
  size_t depth = kMaxNestingDepth;
  size_t nested_argument_bytes = kMaxNestedArgumentBytes;
};

inline constexpr int kArgumentCount = 10;

/// Puts the arguments in place of the markers \0 to \9 of `body` in one pass;
/// a backslash before anything but a digit gives "ERROR", a trailing one nothing.
/// `argument(i)` yields argument i.
template <typename Arguments>
void Substitute(std::string_view body, const Arguments& argument, std::string& result);

class Preprocessor {
 public:
  Preprocessor(LineChannel& channel, BodyLines& bodies, ExpansionLimits limits = {})
      : channel_(channel), body_lines_(bodies), limits_(limits) {}
  ~Preprocessor() { ReleaseTables(); }
  Preprocessor(const Preprocessor&) = delete;
  Preprocessor& operator=(const Preprocessor&) = delete;

  /// Handles one line of the input file, with every expansion it starts.
  LineResult ProcessLine(std::string_view line);

  int64_t MacroCount() const { return macro_count_; }

  /// Frees the scanner, the macro table and the body store.
  void ReleaseTables();

 private:
  // One active expansion: its body cursor and its ten arguments, held one
  // after the other in `arguments` and ending at `ends`.
  struct Expansion {
    int64_t cursor = 0;
    std::string arguments;
    std::array<size_t, kArgumentCount> ends{};

    std::string_view operator()(int number) const {
      size_t begin = number == 0 ? 0 : ends[number - 1];
      return std::string_view(arguments).substr(begin, ends[number] - begin);
    }
  };

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  // Handles one line; a use only starts its expansion, which ExpandMacro runs.
  LineResult Dispatch(std::string_view line);
  void Define();
  void Use();
  // Replays the active expansions until none is left.
  void ExpandMacro();

  LineChannel& channel_;
  BodyLines& body_lines_;
  const ExpansionLimits limits_;
  Scanner scanner_;
  // Name -> start index of its first definition; later definitions only count.
  std::unordered_map<std::string, int64_t, NameHash, std::equal_to<>> macro_starts_;
  int64_t macro_count_ = 0;
  void EndExpansion();

  // Active expansions are the first `depth_`; entries beyond are kept for reuse.
  std::vector<Expansion> expansions_;
  size_t depth_ = 0;
  size_t nested_argument_bytes_ = 0;
  std::string name_;
  std::string result_;
};

template <typename Arguments>
void Substitute(std::string_view body, const Arguments& argument, std::string& result) {
  result.clear();
  size_t pos = 0;
  while (pos < body.size()) {
    size_t slash = body.find('\\', pos);
    if (slash == std::string_view::npos) {
      result.append(body.substr(pos));
      return;
    }
    result.append(body.substr(pos, slash - pos));
    if (slash + 1 == body.size()) return;  // a trailing backslash leaves nothing
    char marker = body[slash + 1];
    if (marker >= '0' && marker <= '9') {
      result.append(argument(marker - '0'));
    } else {
      result.append("ERROR");
    }
    pos = slash + 2;
  }
}

}  // namespace linemac

#endif  // LINEMAC_PREPROCESSOR_H_
