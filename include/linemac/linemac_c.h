/* linemac as a C library: the preprocessor from bytes in memory to bytes in
 * memory, exactly as the linemac program runs on files. Plain C99, callable
 * from C, from C++ and through any language's foreign-function interface.
 *
 *   linemac_result result;
 *   linemac_status status = linemac_preprocess(text, size, NULL, SIZE_MAX, &result);
 *   if (status == LINEMAC_OK) fwrite(result.output, 1, result.output_size, stdout);
 *   else if (status == LINEMAC_FAILED) fputs(result.report, stderr);
 *   linemac_result_free(&result);
 *
 * The library keeps no state between calls: calls on different threads,
 * each with a result of its own, do not interfere. */
#ifndef LINEMAC_LINEMAC_C_H_
#define LINEMAC_LINEMAC_C_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a call ended. LINEMAC_OK and LINEMAC_FAILED are the linemac program's
 * own exit statuses; the others are the library's and hand nothing back. */
typedef enum linemac_status {
  LINEMAC_OK = 0,               /* a completed run: the output is handed back */
  LINEMAC_FAILED = 1,           /* linemac's failure: its report and partial output */
  LINEMAC_NO_MEMORY = 2,        /* no memory for what the call hands back */
  LINEMAC_INVALID_ARGUMENT = 3, /* a null result, or a null input of nonzero size */
  LINEMAC_INTERNAL_ERROR = 4    /* a fault inside the library */
} linemac_status;

/* The 128-bit key of the hash of macro names. The output never depends on
 * it; a key an input cannot foresee keeps lookups fast on any input. */
typedef struct linemac_key {
  uint64_t k0;
  uint64_t k1;
} linemac_key;

/* What a run handed back. Both texts are the library's: read them, never
 * free or change them; linemac_result_free releases them. Each is followed
 * by a NUL byte not counted in its size, and may hold NUL bytes itself. */
typedef struct linemac_result {
  /* What reached the output: every line with CR LF; after a failure only the
   * whole 128-byte blocks written before it, as in a file. */
  const char* output;
  size_t output_size;
  /* After a failure, linemac's two-line report for the module "linemac"
   * ("Exception EStackOverflow in module linemac at 00402F18." LF
   * "Stack overflow." CR LF); empty after a completed run. Memory running out
   * during the run is such a failure, with the report "Out of memory.". */
  const char* report;
  size_t report_size;
  void* internal; /* the library's own; do not touch */
} linemac_result;

/* Runs linemac on the input_size bytes at input and hands back the result.
 * input: the content of its input file, read in place, never copied; may be
 *   NULL when input_size is 0.
 * key: the hash key, or NULL for a key drawn at random for this run.
 * output_limit: output past this many bytes fails as a full disk does;
 *   SIZE_MAX for none.
 * result: filled after LINEMAC_OK and LINEMAC_FAILED, zeroed after the other
 *   statuses; either way linemac_result_free may be called on it. */
linemac_status linemac_preprocess(const char* input, size_t input_size, const linemac_key* key,
                                  size_t output_limit, linemac_result* result);

/* Releases what *result holds and zeroes it; a zeroed result or NULL is left alone. */
void linemac_result_free(linemac_result* result);

#ifdef __cplusplus
}
#endif

#endif /* LINEMAC_LINEMAC_C_H_ */
