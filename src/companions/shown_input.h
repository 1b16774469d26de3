// How a companion's messages name an input: the operand "-", the standard
// input, as "<stdin>", as compilers name it; any other path as it is given.
#ifndef LINEMAC_SHOWN_INPUT_H_
#define LINEMAC_SHOWN_INPUT_H_

#include <string>
#include <string_view>

namespace linemac {

inline std::string ShownInput(std::string_view path) {
  return path == "-" ? "<stdin>" : std::string(path);
}

}  // namespace linemac

#endif  // LINEMAC_SHOWN_INPUT_H_
