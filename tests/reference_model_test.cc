// linemac against the reference model on generated inputs: the same output
// byte for byte, and the same "Stack overflow", at every bound.
#include "reference_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/preprocess_text.h"
#include "input_maker.h"
#include "test_util.h"

namespace linemac {
namespace {

// Runs both on `input` and expects the same end and the same bytes.
void ExpectSame(const std::string& input, size_t depth, size_t memory) {
  TextResult real = PreprocessText(input, HashKey{5, 6}, SIZE_MAX, {depth, memory});
  ModelResult model = ModelPreprocess(input, depth, memory);
  ASSERT_EQ(real.report.starts_with("Exception EStackOverflow"), model.overflow)
      << Visible(input) << "\n"
      << real.report;
  if (!model.overflow) {
    ASSERT_TRUE(real.report.empty()) << Visible(input) << "\n" << real.report;
  }
  ASSERT_EQ(Visible(real.output), Visible(model.output)) << Visible(input);
}

// Fewer under the sanitizers, where each run takes far longer.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kSeeds = 1'000;
#else
constexpr unsigned kSeeds = 20'000;
#endif

// The seeds run in shards, so that ctest -j spreads them; together they
// cover every seed from 0 to kSeeds.
constexpr unsigned kShards = 8;

class GeneratedInputs : public testing::TestWithParam<unsigned> {};

TEST_P(GeneratedInputs, AgreeWithTheModel) {
  struct Bound {
    size_t depth, memory;
  } bounds[] = {{3, 1 << 20}, {20, 64}, {100, 300}, {1000, 5000}, {2000, 1 << 16}};
  for (unsigned seed = GetParam(); seed < kSeeds; seed += kShards) {
    std::string input = InputMaker(seed).Input();
    for (const Bound& bound : bounds) {
      ExpectSame(input, bound.depth, bound.memory);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceModelTest, GeneratedInputs, testing::Range(0u, kShards));

// Shapes the generator seldom reaches: deep nesting to the bound and one
// past it, many names (the table grows), a budget met by arguments, by a
// directive line and by names, and lines across many blocks.
TEST(ReferenceModelTest, Shapes) {
  std::string many_names;
  for (int i = 0; i < 5000; ++i)
    many_names += "#macro m" + std::to_string(i) + "\n\\0 " + std::to_string(i) + "\n#endmacro\n";
  for (int i = 4999; i >= 0; i -= 3) many_names += "#usemacro m" + std::to_string(i) + " u\n";
  std::string chain;
  for (int i = 0; i < 300; ++i)
    chain += "#macro c" + std::to_string(i) + "\nline \\0\n#usemacro c" + std::to_string(i + 1) +
             " \\0x\n#endmacro\n";
  chain += "#usemacro c0 start\n";
  const std::string definer =
      "#macro R\n#macro n\\0\n#usemacro R \\0\\0\n#endmacro\n#usemacro R ab\n";
  const std::string wide =
      "#macro w\n#\\0\n\\0\\0\n#endmacro\n#usemacro w " + std::string(5000, 'y') + "\n";
  for (const std::string& input : {many_names, chain, definer, wide}) {
    for (size_t depth : {1, 2, 150, 299, 300, 301, 100'000}) {
      for (size_t memory : {size_t{0}, size_t{100}, size_t{5'000}, size_t{10'001}, size_t{60'000},
                            size_t{256} << 20}) {
        ExpectSame(input, depth, memory);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Uses among enough names that each use looks at the line after it while
// it expands: that line a use of a name defined, undefined, defined by the
// expansion before it or read by it as a body, of every size around 8
// bytes, with a CR, a tab or no name, wherever the blocks cut it.
TEST(ReferenceModelTest, UsesAmongManyNames) {
  std::string input;
  for (int i = 0; i < 13'000; ++i)
    input += "#macro m" + std::to_string(i) + "\n\\0 " + std::to_string(i) + "\n#endmacro\n";
  input +=
      "#macro definer\n#macro late\nlate \\0\n#endmacro\n#endmacro\n"
      "#macro reader\n#macro \\0\n#endmacro\n";
  const std::string names[] = {"m1",      "m12",      "m123",      "m1234", "m12345",
                               "m123456", "m1234567", "m12345678", "m7",    "",
                               "late",    "m1\r2",    "m\t1",      "m99\r", "x1234567"};
  std::string tail;
  for (int round = 0; round < 40; ++round) {
    for (const std::string& name : names) {
      tail += "#usemacro " + name + (round % 3 == 0 ? "\n" : " a" + std::to_string(round) + "\n");
      if (round % 7 == 3) tail += "#usemacro definer\n";
      if (round % 11 == 5) tail += "#usemacro reader m" + std::to_string(round) + "\n";
      if (round % 5 == 2) tail += "text " + std::string(round, 'p') + "\n";
    }
    tail += "#usemacro m" + std::to_string(round * 311) + "\r\n#usemacro\n";
  }
  input += tail;
  for (size_t memory : {size_t{1'000}, size_t{256} << 20}) {
    ExpectSame(input, 100'000, memory);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace linemac
