// Where an editor's lines start: the protocol's reading of a text, written
// plainly for the tests to hold the server's own line mapping to.
#ifndef LINEMAC_TESTS_CLIENT_LINES_H_
#define LINEMAC_TESTS_CLIENT_LINES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace linemac {

/// The offset where each of `text`'s lines starts, a line ending at CR LF,
/// LF or a lone CR.
inline std::vector<size_t> ClientStarts(const std::string& text) {
  std::vector<size_t> starts{0};
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    if (text[at] == '\r' || text[at] == '\n') starts.push_back(at + 1);
  }
  return starts;
}

}  // namespace linemac

#endif  // LINEMAC_TESTS_CLIENT_LINES_H_
