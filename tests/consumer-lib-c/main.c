/* Preprocesses its standard input in memory and writes the output, or the
 * report and status 1, as the linemac program would. */
#include <linemac/linemac_c.h>
#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

/* All of standard input, bytes as they are; NULL when memory runs out. */
static char* ReadAll(FILE* file, size_t* size) {
  size_t capacity = 4096;
  char* bytes = malloc(capacity);
  *size = 0;
  while (bytes != NULL) {
    size_t got = fread(bytes + *size, 1, capacity - *size, file);
    *size += got;
    if (*size < capacity) break;
    char* grown = realloc(bytes, capacity * 2);
    if (grown == NULL) free(bytes);
    bytes = grown;
    capacity *= 2;
  }
  return bytes;
}

int main(void) {
#ifdef _WIN32
  /* The bytes as they are, not text whose LF becomes CR LF. */
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  size_t size;
  char* input = ReadAll(stdin, &size);
  if (input == NULL) {
    fputs("preprocess-c: out of memory\n", stderr);
    return 2;
  }
  linemac_result result;
  linemac_status status = linemac_preprocess(input, size, NULL, SIZE_MAX, &result);
  free(input);
  if (status == LINEMAC_OK) {
    fwrite(result.output, 1, result.output_size, stdout);
  } else if (status == LINEMAC_FAILED) {
    fwrite(result.report, 1, result.report_size, stdout);
  } else {
    fprintf(stderr, "preprocess-c: linemac_preprocess gave status %d\n", (int)status);
  }
  linemac_result_free(&result);
  return status == LINEMAC_OK ? 0 : status == LINEMAC_FAILED ? 1 : 2;
}
