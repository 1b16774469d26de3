// The directive processor: ProcessLine, macro definitions and uses, and the
// expansion of stored bodies with their ten arguments.
#ifndef LINEMAC_PREPROCESSOR_H_
#define LINEMAC_PREPROCESSOR_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "body_lines.h"
#include "line_channel.h"
#include "macro_table.h"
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

/// Puts the arguments in place of the markers \0 to \9 of `body` in one pass,
/// handing the pieces of the result to `result.append`; a backslash before
/// anything but a digit gives "ERROR", a trailing one nothing.
/// `argument(i)` yields argument i.
template <typename Arguments, typename Result>
void Substitute(std::string_view body, const Arguments& argument, Result& result);

class Preprocessor {
 public:
  Preprocessor(LineChannel& channel, BodyLines& bodies, ExpansionLimits limits = {})
      : channel_(channel), body_lines_(bodies), limits_(limits) {}
  ~Preprocessor() { ReleaseTables(); }
  Preprocessor(const Preprocessor&) = delete;
  Preprocessor& operator=(const Preprocessor&) = delete;

  /// Handles one line of the input file, with every expansion it starts.
  LineResult ProcessLine(std::string_view line);

  /// Frees the scanner, the macro table and the body store.
  void ReleaseTables();

 private:
  // One active expansion: its body cursor and its ten arguments, which are
  // the pieces [begins[i], ends[i]) of the comma-separated `arguments`.
  struct Expansion {
    int64_t cursor = 0;
    std::string arguments;
    std::array<size_t, kArgumentCount> begins{};
    std::array<size_t, kArgumentCount> ends{};

    std::string_view operator()(int number) const {
      return std::string_view(arguments).substr(begins[number], ends[number] - begins[number]);
    }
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
  MacroTable macros_;
  void EndExpansion();

  // Active expansions are the first `depth_`; entries beyond are kept for reuse.
  std::vector<Expansion> expansions_;
  size_t depth_ = 0;
  size_t nested_argument_bytes_ = 0;
  std::string name_;
  std::string result_;
};

template <typename Arguments, typename Result>
void Substitute(std::string_view body, const Arguments& argument, Result& result) {
  const char* pos = body.data();
  const char* end = pos + body.size();
  while (pos < end) {
    const char* slash = std::find(pos, end, '\\');
    result.append(std::string_view(pos, static_cast<size_t>(slash - pos)));
    if (end - slash < 2) return;  // no backslash left, or a trailing one, which leaves nothing
    char marker = slash[1];
    if (marker >= '0' && marker <= '9') {
      result.append(argument(marker - '0'));
    } else {
      result.append(std::string_view("ERROR"));
    }
    pos = slash + 2;
  }
}

}  // namespace linemac

#endif  // LINEMAC_PREPROCESSOR_H_
