// The library's public entry points, linemac::Preprocess and
// linemac_preprocess, as a program that links linemac::core calls them: their
// results, what the C one does when memory runs out at any allocation, and
// the memory that a large output takes.
#include <gtest/gtest.h>
#include <linemac/linemac.h>
#include <linemac/linemac_c.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {

// Allocations counted, and failing on demand, for the tests of memory
// running out below: the allocation numbered `fail_at` from now fails, and
// with `keep_failing` every one after it too. Only those tests, on the main
// thread, set them.
struct FailingAllocations {
  long fail_at = -1;  // -1: none fails
  bool keep_failing = false;
  long failed = 0;
  long made = 0;
} failing;

}  // namespace

void* operator new(size_t size) {
  if (failing.fail_at == 0) {
    if (!failing.keep_failing) failing.fail_at = -1;
    ++failing.failed;
    throw std::bad_alloc();
  }
  if (failing.fail_at > 0) --failing.fail_at;
  ++failing.made;
  if (void* bytes = std::malloc(size == 0 ? 1 : size)) return bytes;
  throw std::bad_alloc();
}
// Not inlined, so that the compiler does not take the free() of memory from
// this operator new for a mismatch.
[[gnu::noinline]] void operator delete(void* bytes) noexcept { std::free(bytes); }
[[gnu::noinline]] void operator delete(void* bytes, size_t) noexcept { std::free(bytes); }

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

// The result is handed back in the call's last allocation. When that fails,
// the call says it had no memory, hands nothing back and frees the run's
// output (the sanitizer build's leak check sees that).
TEST(LibraryC, NoMemoryToHandTheResultBack) {
  const std::string input = std::string(300, 'a') + "\n";  // no short string
  const linemac_key key = {1, 2};
  linemac_result result;
  failing = {};
  ASSERT_EQ(linemac_preprocess(input.data(), input.size(), &key, SIZE_MAX, &result), LINEMAC_OK);
  long made = failing.made;
  linemac_result_free(&result);
  failing = {made - 1, false, 0, 0};
  linemac_status status = linemac_preprocess(input.data(), input.size(), &key, SIZE_MAX, &result);
  long failed = failing.failed;
  failing = {};
  EXPECT_EQ(status, LINEMAC_NO_MEMORY);
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(result.output == nullptr && result.output_size == 0 && result.report == nullptr &&
              result.report_size == 0 && result.internal == nullptr);
}

// Memory that runs out at any one allocation, or from it on, never throws
// through the C boundary and never leaks (the sanitizer build's leak check
// sees that): the run either reports linemac's own out-of-memory failure,
// or the call says it had no memory and hands nothing back, or the run got
// round the failure and gives its whole output.
TEST(LibraryC, MemoryRunningOutAtAnyAllocation) {
  const std::string input =
      std::string(150, 'a') + "\n#macro m\nhi \\0\n#endmacro\n#usemacro m x\n#usemacro n\n";
  const std::string output = std::string(150, 'a') + "\r\nhi x\r\nNO MACRO n\r\n";
  const std::string out_of_memory =
      "Exception EOutOfMemory in module linemac at 00402E40.\nOut of memory.\r\n";
  const linemac_key key = {1, 2};
  for (bool keep_failing : {false, true}) {
    bool reported = false, no_memory = false;
    for (long fail_at = 0;; ++fail_at) {
      SCOPED_TRACE("allocation " + std::to_string(fail_at) + (keep_failing ? " on" : " alone"));
      linemac_result result;
      failing = {fail_at, keep_failing, 0, 0};
      linemac_status status =
          linemac_preprocess(input.data(), input.size(), &key, SIZE_MAX, &result);
      long failed = failing.failed;
      failing = {};
      std::string got(result.output, result.output_size);
      std::string report(result.report, result.report_size);
      switch (status) {
        case LINEMAC_OK:
          EXPECT_EQ(got, output);
          break;
        case LINEMAC_FAILED:
          EXPECT_EQ(report, out_of_memory);
          EXPECT_EQ(got, output.substr(0, got.size()));  // what was written before
          reported = true;
          break;
        case LINEMAC_NO_MEMORY:
          EXPECT_TRUE(result.output == nullptr && result.report == nullptr &&
                      result.internal == nullptr);
          no_memory = true;
          break;
        default:
          ADD_FAILURE() << "status " << status;
      }
      linemac_result_free(&result);
      if (failed == 0) {
        EXPECT_EQ(status, LINEMAC_OK);
        break;
      }
    }
    EXPECT_TRUE(reported || keep_failing) << "no failure gave linemac's report";
    EXPECT_TRUE(no_memory) << "no failure gave LINEMAC_NO_MEMORY";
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
// once, not copied at the end, through either API. Measured as the growth of the peak resident
// memory, which Linux resets through /proc/self/clear_refs.
TEST(Library, ALargeOutputIsHeldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory hides the figure";
#endif
  // 2^16 lines of 1,000 bytes: 64 MiB of output from a 1 KB input.
  std::string input = "#macro d0\n" + std::string(998, 'x') + "\n#endmacro\n";
  for (int i = 1; i <= 16; ++i) {
    std::string name = "d" + std::to_string(i), inner = "d" + std::to_string(i - 1);
    input += "#macro " + name + "\n#usemacro " + inner + "\n#usemacro " + inner + "\n#endmacro\n";
  }
  input += "#usemacro d16\n";
  // Each runs `input` and gives the output's size, 0 after a failure.
  struct Api {
    const char* name;
    size_t (*run)(const std::string& input);
  } apis[] = {
      {"C++",
       [](const std::string& input) {
         linemac::Result result = linemac::Preprocess(input, kKey);
         return result.status == 0 ? result.output.size() : 0;
       }},
      {"C",
       [](const std::string& input) {
         linemac_result result;
         const linemac_key key = {kKey.k0, kKey.k1};
         linemac_status status =
             linemac_preprocess(input.data(), input.size(), &key, SIZE_MAX, &result);
         size_t size = status == LINEMAC_OK ? result.output_size : 0;
         linemac_result_free(&result);
         return size;
       }},
  };
  for (const Api& api : apis) {
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush) || StatusKilobytes("VmHWM") < 0)
      GTEST_SKIP() << "no resettable peak of resident memory here";
    clear.close();
    long before = StatusKilobytes("VmRSS");
    size_t size = api.run(input);
    long peak = StatusKilobytes("VmHWM");  // the peak stays after the result is gone
    ASSERT_EQ(size, size_t{1000} << 16) << api.name;
    long output_kilobytes = static_cast<long>(size >> 10);
    EXPECT_LT(peak - before, output_kilobytes * 3 / 2)
        << api.name << ": the peak grew by " << peak - before << " kB for " << output_kilobytes
        << " kB of output";
  }
}

}  // namespace
