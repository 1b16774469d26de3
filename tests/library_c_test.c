/* The C entry points as a C99 program calls them, compiled as C: the bytes
 * and statuses they hand back, NUL bytes included, and their argument
 * checks. Exits 0 when every check passes, else prints what differed. */
#include <linemac/linemac_c.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void Expect(int ok, const char* what, const char* check) {
  if (!ok) {
    printf("%s: %s\n", what, check);
    ++failures;
  }
}

/* The texts as counted bytes: the inputs and outputs hold NUL bytes. */
typedef struct Bytes {
  const char* data;
  size_t size;
} Bytes;
#define BYTES(literal) \
  { literal, sizeof(literal) - 1 }
#define A50 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"

static int Same(const char* data, size_t size, Bytes expected) {
  return data != NULL && size == expected.size && memcmp(data, expected.data, size) == 0 &&
         data[size] == '\0';
}

static void CheckZeroed(const linemac_result* result, const char* what) {
  Expect(result->output == NULL && result->output_size == 0 && result->report == NULL &&
             result->report_size == 0 && result->internal == NULL,
         what, "the result is not zeroed");
}

static void CheckRuns(void) {
  static const char kOverflow[] =
      "Exception EStackOverflow in module linemac at 00402F18.\nStack overflow.\r\n";
  static const char kFullDisk[] =
      "Exception EInOutError in module linemac at 00401D14.\nI/O error 28.\r\n";
  struct {
    const char* what;
    Bytes input;
    size_t output_limit;
    linemac_status status;
    Bytes output;
    Bytes report;
  } cases[] = {
      {"NUL bytes are ordinary characters",
       BYTES("#macro m\nhi \\0 \\1\n#endmacro\n#usemacro m x\0y z\nplain\0line\n\n#usemacro q\0\n"),
       SIZE_MAX, LINEMAC_OK, BYTES("hi x\0y z \r\nplain\0line\r\nNO MACRO q\0\r\n"), BYTES("")},
      {"an empty input", {NULL, 0}, SIZE_MAX, LINEMAC_OK, BYTES(""), BYTES("")},
      {"runaway recursion keeps the whole blocks written",
       /* 150 bytes of a, then the runaway */
       BYTES(A50 A50 A50 "\n#macro r\n#usemacro r\n#endmacro\n#usemacro r\n"),
       SIZE_MAX,
       LINEMAC_FAILED,
       BYTES(A50 A50 "aaaaaaaaaaaaaaaaaaaaaaaaaaaa"), /* 128 bytes of a */
       {kOverflow, sizeof kOverflow - 1}},
      {"past the output limit, a full disk at the close",
       BYTES("one\ntwo\n"),
       6,
       LINEMAC_FAILED,
       BYTES(""),
       {kFullDisk, sizeof kFullDisk - 1}},
  };
  const linemac_key key = {1, 2};
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    int keyed;
    for (keyed = 0; keyed < 2; ++keyed) { /* a key of the caller's or one drawn at random */
      linemac_result result;
      linemac_status status =
          linemac_preprocess(cases[i].input.data, cases[i].input.size, keyed ? &key : NULL,
                             cases[i].output_limit, &result);
      Expect(status == cases[i].status, cases[i].what, "another status");
      Expect(Same(result.output, result.output_size, cases[i].output), cases[i].what,
             "another output");
      Expect(Same(result.report, result.report_size, cases[i].report), cases[i].what,
             "another report");
      linemac_result_free(&result);
      CheckZeroed(&result, cases[i].what);
    }
  }
}

static void CheckArguments(void) {
  linemac_result result;
  memset(&result, 0xAB, sizeof result);
  Expect(linemac_preprocess(NULL, 1, NULL, SIZE_MAX, &result) == LINEMAC_INVALID_ARGUMENT,
         "a null input of one byte", "not refused");
  CheckZeroed(&result, "a null input of one byte");
  linemac_result_free(&result); /* harmless on a zeroed result */
  Expect(linemac_preprocess("a\n", 2, NULL, SIZE_MAX, NULL) == LINEMAC_INVALID_ARGUMENT,
         "a null result", "not refused");
  linemac_result_free(NULL);
}

int main(void) {
  CheckRuns();
  CheckArguments();
  return failures == 0 ? 0 : 1;
}
