// Generated inputs for the comparisons with the reference model.
#ifndef LINEMAC_TESTS_INPUT_MAKER_H_
#define LINEMAC_TESTS_INPUT_MAKER_H_

#include <random>
#include <string>

namespace linemac {

// Inputs made of the language's pieces: definitions that nest and build
// their names from arguments, uses with up to a dozen arguments, markers and
// bad escapes, dropped directives, CRs, the odd Ctrl-Z, and lines long enough
// to cross the 128-byte blocks.
class InputMaker {
 public:
  explicit InputMaker(unsigned seed) : random_(seed) {}

  std::string Input() {
    std::string input;
    int lines = Pick(60) + 1;
    for (int i = 0; i < lines; ++i) input += Line() + (Pick(12) == 0 ? "\r\n" : "\n");
    if (Pick(4) == 0) input.pop_back();  // no LF after the last line
    return input;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Name() {
    static const char* const kNames[] = {"a", "b", "m", "loop", "\\0", "n\\1", "", "long_name_x"};
    return kNames[Pick(8)];
  }

  std::string Text() {
    static const char* const kPieces[] = {"x",    "mov ", "\\0", "\\1", "\\2", "\\9",  "\\q",
                                          "\\\\", ",",    " ",   "#",   "\r",  "\x1a", "\\"};
    std::string text;
    int pieces = Pick(8);
    for (int i = 0; i < pieces; ++i) text += kPieces[Pick(14)];
    if (Pick(16) == 0) text += std::string(Pick(300), 'w');
    return text;
  }

  std::string Line() {
    switch (Pick(12)) {
      case 0:
      case 1:
        return "#macro " + Name() + (Pick(3) == 0 ? " rest" : "");
      case 2:
      case 3:
        return "#endmacro";
      case 4:
      case 5:
      case 6: {
        std::string line = "#usemacro " + Name();
        int arguments = Pick(13);
        for (int i = 0; i < arguments; ++i) line += (i == 0 ? " " : ",") + Text();
        return line;
      }
      case 7:
        return Pick(2) ? "#Macro x" : "# macro " + Name();
      case 8:
        return Pick(8) == 0 ? "\x1a"
                              "after"
                            : "";
      default:
        return Text();
    }
  }

  std::mt19937 random_;
};

}  // namespace linemac

#endif  // LINEMAC_TESTS_INPUT_MAKER_H_
