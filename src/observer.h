// What a run can tell an observer as it goes: the points at which linemac's
// own rules make a line, a definition or a use turn out as they do. The
// checker listens here, so that it never applies rules of its own. A run
// without an observer pays one null test at each point.
#ifndef LINEMAC_OBSERVER_H_
#define LINEMAC_OBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "body_lines.h"

namespace linemac {

/// How far past a Ctrl-Z end the input is counted for an observer.
inline constexpr uint64_t kCtrlZCountLimit = uint64_t{1} << 20;

/// Where a line handed to ProcessLine came from: line `input_line` of the
/// input file (counted from 1, a line ending at LF), or body line
/// `body_line` of the store, replayed by an expansion (-1 for the file).
struct LineOrigin {
  int64_t input_line = 0;
  int64_t body_line = -1;
  /// The line was built from the body line by putting arguments in place of
  /// its markers, so a byte's place in it is not its place in the body line.
  bool substituted = false;
};

class Observer {
 public:
  virtual ~Observer() = default;

  /// A line is about to be handled.
  virtual void OnLine(const LineOrigin& /*origin*/, std::string_view /*line*/) {}
  /// The line being handled starts with '#' and is dropped: `word` is not a
  /// directive word.
  virtual void OnDroppedDirective(std::string_view /*word*/) {}
  /// The line being handled defines `name`, whose body starts at body line
  /// `start`; `first` is the start of the name's first definition, which
  /// uses keep expanding, or -1 when the name is new. The body lines follow,
  /// each read from input line `input_line` and stored with the `pieces`
  /// that substitution will use.
  virtual void OnDefinition(std::string_view /*name*/, int64_t /*start*/, int64_t /*first*/) {}
  virtual void OnBodyLine(int64_t /*index*/, int64_t /*input_line*/, std::string_view /*text*/,
                          PieceList /*pieces*/) {}
  /// The definition ended: at its terminator, or at the end of the input.
  virtual void OnDefinitionEnd(bool /*terminated*/) {}
  /// The line being handled uses `name`, whose body starts at `start` (-1
  /// when it is not defined). `arguments` is the text after the name, of
  /// which the first `used` bytes hold the ten arguments. An expansion starts
  /// when the name is defined; OnExpansionEnd ends the innermost one.
  virtual void OnUse(std::string_view /*name*/, int64_t /*start*/, std::string_view /*arguments*/,
                     size_t /*used*/) {}
  virtual void OnExpansionEnd() {}
  /// The innermost expansion takes body line `body_line`, whatever becomes
  /// of it; a directive line is then told of with OnLine too.
  virtual void OnReplay(int64_t /*body_line*/) {}
  /// A CR that did not stand right before an LF was dropped from input line
  /// `line`, where it stood at byte `column` (from 1).
  virtual void OnStrayCr(int64_t /*line*/, size_t /*column*/) {}
  /// A Ctrl-Z at the start of input line `line` ended the input, with
  /// `trailing` more bytes behind it (the Ctrl-Z included). The bytes are
  /// counted only up to kCtrlZCountLimit, as linemac never reads them: with
  /// `at_least`, there are more than the `trailing` (the limit) counted.
  virtual void OnCtrlZ(int64_t /*line*/, uint64_t /*trailing*/, bool /*at_least*/) {}
};

}  // namespace linemac

#endif  // LINEMAC_OBSERVER_H_
