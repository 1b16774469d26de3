// The checker's rules and what each one tells.
#include "check/check_rules.h"

#include <array>

namespace linemac {

namespace {

// Holds, as compile-time constants, the reference text for each kind of diagnostic, and gives it
// out in two ways: the whole table as a view, or the position of one tag in it. A caller goes from
// a diagnostic's tag to its position, then uses that as an index into the view, so the order here
// fixes the numbers handed out: inserting or moving an entry shifts those after it. The checker
// passes tag and severity to Emit as its own literals, without consulting this table, so both must
// be changed together. Limits quoted in the texts are plain prose and do not follow CheckLimits.
constexpr std::array kRules = {
    CheckRule{"undefined-macro", Severity::kWarning,
              "A use of a name that is not defined at that point.",
              "A #usemacro line names a macro that is not defined at that point of the input: "
              "linemac writes the line 'NO MACRO name' in its place. A note tells where the name "
              "is defined later, if it is. Where a name of three bytes or more defined above "
              "is close to it (the same but for the case of its letters, or one byte changed, "
              "added or taken away, or two neighbours swapped), the message asks whether that "
              "one was meant; of several, the first defined.",
              "Define the macro above its first use, or correct the name."},
    CheckRule{"bad-escape", Severity::kWarning,
              "A backslash in a body before anything but a digit.",
              "In a macro body a backslash starts a marker, \\0 to \\9; before any other "
              "character it becomes the text 'ERROR' in the output, and the character is lost. "
              "Reported once for each body line, not for each use.",
              "A body cannot hold a backslash of its own: pass it in an argument and write that "
              "argument's marker instead."},
    CheckRule{"near-directive", Severity::kWarning, "A dropped line that is close to a directive.",
              "A line that starts with '#' and is no directive is dropped without a trace. This "
              "one is close to a directive: another case (#Macro), a blank after the '#' "
              "(# macro), a tab or another byte instead of the blank after the word, a directive "
              "word run together with the name (#usemacroswap), or a directive word misspelt by "
              "one letter (#usemacr). The message names the directive it may mean.",
              "Write the directive as the message suggests: '#', the word in lower case, one "
              "blank, the name."},
    CheckRule{"empty-name", Severity::kWarning, "A #macro or #usemacro line whose name is empty.",
              "The name after '#macro' or '#usemacro' is empty: two blanks follow the directive "
              "word, a blank ends the line, or no name follows at all. linemac takes the empty "
              "name as it is.",
              "Write one blank between the directive word and the name, and none at the end of "
              "the line."},
    CheckRule{"inexact-endmacro", Severity::kWarning,
              "A body line that looks like #endmacro but does not end the body.",
              "Only a line that is exactly '#endmacro' ends a body. This one has blanks or text "
              "after the word, or blanks before it, so the body goes on. When an expansion "
              "replays it: after a blank it ends the expansion, after a tab it is dropped, and "
              "after blanks before it, it is written as an ordinary line.",
              "Write '#endmacro' alone on its line, with nothing before or after it."},
    CheckRule{"unterminated-body", Severity::kWarning, "A body that runs to the end of the input.",
              "No line '#endmacro' ends this macro's body, so every line after its #macro line, "
              "to the end of the input, is part of the body and none of them is written.",
              "End the body with a line '#endmacro'."},
    CheckRule{"redefinition", Severity::kWarning, "A definition of a name already defined.",
              "linemac keeps the first definition of a name: this one is ignored, and every use "
              "expands the first. A note points at the first definition.",
              "Give the macro another name, or remove one of the definitions."},
    CheckRule{"too-many-arguments", Severity::kWarning, "A use with more than ten arguments.",
              "A use passes at most ten arguments, for the markers \\0 to \\9: whatever follows "
              "the tenth comma is ignored.",
              "Pass at most ten arguments; a comma cannot be part of an argument."},
    CheckRule{"marker-never-given", Severity::kNote, "A marker that no use gives an argument for.",
              "A marker \\N in a body is empty in every use of the macro in the file: no use "
              "passes that many arguments.",
              "Pass the argument in the uses, or take the marker out of the body."},
    CheckRule{"marker-then-digit", Severity::kNote, "A marker followed by a digit.",
              "Markers stop at \\9: \\10 is marker \\1 and then the text '0'.",
              "Where the digit is meant as text after the marker, nothing needs to change; "
              "there is no marker past \\9."},
    CheckRule{"byte-order-mark", Severity::kWarning,
              "The file starts with a UTF-8 byte-order mark.",
              "linemac takes the byte-order mark as part of the first line, so a directive on "
              "that line is not recognised.",
              "Save the file as UTF-8 without a byte-order mark."},
    CheckRule{"stray-cr", Severity::kWarning, "A carriage return that does not end a line.",
              "linemac drops every carriage return that does not stand right before a line feed, "
              "wherever it is in the line.",
              "Remove the carriage return, or end the line there with CR LF."},
    CheckRule{"ctrl-z", Severity::kWarning, "A Ctrl-Z at the start of a line that ends the input.",
              "A Ctrl-Z at the start of a line ends linemac's input; the bytes after it are never "
              "read. The message says how many, exactly up to 1 MiB and beyond that as 'more "
              "than 1048576'.",
              "Remove the Ctrl-Z, or the bytes after it if they are not meant to be read."},
    CheckRule{"runaway-recursion", Severity::kError,
              "A use whose expansion never ends: the run ends with 'Stack overflow'.",
              "The expansion of this use nests without end: linemac's run ends with \"Stack "
              "overflow\". The message names the macros that use each other, such as "
              "'a -> b -> a', or the limit reached: 100,000 nested expansions, or the 256 MiB "
              "that they may hold.",
              "Break the cycle: a macro must not use itself, directly or through others."},
    CheckRule{"expansion-limit", Severity::kError,
              "A use that replays more than 10,000,000 body lines.",
              "One use replays more than 10,000,000 body lines, for instance through macros that "
              "each use the one below twice; linemac would go on writing, maybe for days. The "
              "check stops there, with the chain of uses as notes.",
              "Use the macros fewer times in each other's bodies."},
    CheckRule{"io-error", Severity::kError, "A file operation that fails.",
              "linemac would end its run on this file with the report that the message gives, "
              "such as 'File not found.'.",
              "Check the file's name and that it can be read."},
    CheckRule{
        "out-of-memory", Severity::kError, "Memory ran out.",
        "linemac, or the check itself, runs out of memory on this file.",
        "Give the check more memory: close other programs, or raise the limit on its memory."},
    CheckRule{"c-directive-dropped", Severity::kNote,
              "A dropped line that holds a directive of the C preprocessor.",
              "A line that starts with '#' and is no directive of linemac is dropped. This one "
              "holds a directive of the C preprocessor, such as #include, #define or #ifdef, "
              "which a C file run through linemac loses. After blanks ('# define'), the words "
              "that also start comments, such as 'if' and 'else', do not count.",
              "Put a blank before the '#': linemac copies the line, and the C preprocessor "
              "still reads it as a directive."},
    CheckRule{"arguments-split", Severity::kNote,
              "A use that passes more arguments than the body's markers take.",
              "Every comma in a use's text splits it into arguments, also a comma that belongs "
              "to an operand, such as '(%rax,%rbx,4)'. This use passes more arguments than the "
              "highest marker of the body takes, so the text after the first comma past that "
              "marker is lost. The message gives the column of that comma and the arguments as "
              "split.",
              "A comma cannot be part of an argument: give the macro a marker for each part, "
              "or put the text with its commas in the body."},
};

}  // namespace

// The span refers to the array itself and copies nothing. The array has static storage duration
// and its strings are literals, so the view and the texts in it stay valid for the whole run, and
// a caller may keep them without owning anything. Element i here is the rule for which
// CheckRuleIndex returns i: CheckRules()[1] is 'bad-escape', and CheckRuleIndex("bad-escape") is
// 1. The elements are const, so a caller cannot alter a rule through the view.
std::span<const CheckRule> CheckRules() { return kRules; }

// Searches the table from the front and compares whole tags byte by byte, so case and blanks
// count: 'ctrl-z' is found, while 'Ctrl-Z' and 'ctrl' are not. It allocates nothing and changes no
// state, and `tag` is read only during the call, so the caller's string need not outlive it. A
// caller must test the result before using it as an index into CheckRules(): -1 converted to an
// unsigned index becomes a huge number, far outside the span.
int CheckRuleIndex(std::string_view tag) {
  // The first match wins, so tags must stay unique: a second entry with the same tag would still
  // appear in CheckRules() but could never be found here, and nothing at compile time rejects it.
  // For 'empty-name' the entries at 0, 1 and 2 differ and the loop returns 3. The bound comes from
  // the array, whose size is deduced from its initializers, so a new entry is searched without a
  // change here. The cast to int loses nothing for a table this small.
  for (size_t i = 0; i < kRules.size(); ++i)
    if (kRules[i].tag == tag) return static_cast<int>(i);
  // Reached only once each entry has been compared without a match, which is also what happens for
  // an empty tag, since no rule has one. The value has to be negative because 0 is a real
  // position, that of 'undefined-macro'; a caller that tests the result for zero or non-zero would
  // confuse the two. The tags that checker.cc emits are all in the table, so this result means a
  // tag from elsewhere, or one added or renamed there without its entry here.
  return -1;
}

}  // namespace linemac
