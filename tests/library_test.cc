// The library's public entry point, linemac::Preprocess, as a program that
// links linemac::core calls it: its results, and the memory that a large
// output takes.
#include <gtest/gtest.h>
#include <linemac/linemac.h>

#include <fstream>
#include <string>

namespace {

const linemac::NameKey kKey{1, 2};

TEST(Library, ResultsAsTheProgramGivesThem) {
  struct Case {
    const char* what;
    std::string input;
    size_t output_limit;
    int status;
    std::string output;
    std::string report;
  } cases[] = {
      {"a completed run", "#macro m\nhi \\0\n#endmacro\n#usemacro m x\n#usemacro n\n", SIZE_MAX, 0,
       "hi x\r\nNO MACRO n\r\n", ""},
      {"a failure keeps the whole blocks written",
       std::string(200, 'a') + "\n#macro r\n#usemacro r\n#endmacro\n#usemacro r\n", SIZE_MAX, 1,
       std::string(128, 'a'),
       "Exception EStackOverflow in module linemac at 00402F18.\nStack overflow.\r\n"},
      {"past the output limit, a full disk", std::string(300, 'b') + "\n", 200, 1,
       std::string(128, 'b'),
       "Exception EInOutError in module linemac at 00401C50.\nI/O error 28.\r\n"},
  };
  for (const Case& c : cases) {
    linemac::Result result = linemac::Preprocess(c.input, kKey, c.output_limit);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.output, c.output) << c.what;
    EXPECT_EQ(result.report, c.report) << c.what;
  }
}

// The kilobytes in a line "NAME: N kB" of /proc/self/status, or -1.
long StatusKilobytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  return -1;
}

// The output is built where the result holds it: a large one is in memory
// once, not copied at the end. Measured as the growth of the peak resident
// memory, which Linux resets through /proc/self/clear_refs.
TEST(Library, ALargeOutputIsHeldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory hides the figure";
#endif
  std::ofstream clear("/proc/self/clear_refs");
  if (!(clear << "5" << std::flush) || StatusKilobytes("VmHWM") < 0)
    GTEST_SKIP() << "no resettable peak of resident memory here";
  clear.close();
  // 2^16 lines of 1,000 bytes: 64 MiB of output from a 1 KB input.
  std::string input = "#macro d0\n" + std::string(998, 'x') + "\n#endmacro\n";
  for (int i = 1; i <= 16; ++i) {
    std::string name = "d" + std::to_string(i), inner = "d" + std::to_string(i - 1);
    input += "#macro " + name + "\n#usemacro " + inner + "\n#usemacro " + inner + "\n#endmacro\n";
  }
  input += "#usemacro d16\n";
  long before = StatusKilobytes("VmRSS");
  linemac::Result result = linemac::Preprocess(input, kKey);
  long peak = StatusKilobytes("VmHWM");
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(result.output.size(), size_t{1000} << 16);
  long output_kilobytes = static_cast<long>(result.output.size() >> 10);
  EXPECT_LT(peak - before, output_kilobytes * 3 / 2)
      << "the peak grew by " << peak - before << " kB for " << output_kilobytes << " kB of output";
}

}  // namespace
