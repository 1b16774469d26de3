// Preprocesses its standard input in memory and writes the output, or the
// report and status 1, as the linemac program would.
#include <linemac/linemac.h>

#include <iostream>
#include <iterator>
#include <string>

int main() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  linemac::Result result = linemac::Preprocess(input);
  std::cout << (result.status == 0 ? result.output : result.report);
  return result.status;
}
