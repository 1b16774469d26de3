// linemac's WebAssembly module behind two calls, for the page's worker and
// for node: run(bytes) and expand(bytes, line).

const decoder = new TextDecoder();

// Copies `bytes` into the module's memory for the length of `body(pointer)`.
function withInput(module, bytes, body) {
  const pointer = module._linemac_web_alloc(bytes.length);
  // No block: writing at 0 would overwrite the module's own memory.
  if (!pointer) throw new Error("linemac ran out of memory for the input");
  try {
    module.HEAPU8.set(bytes, pointer);
    return body(pointer);
  } finally {
    module._linemac_web_free(pointer);
  }
}

// The bytes of a result at `pointer`, copied out of the module's memory,
// which the next call reuses (and a grown memory moves).
function bytesAt(module, pointer, size) {
  return module.HEAPU8.slice(pointer, pointer + size);
}

/// Wraps a module made by the factory that linemac-web.mjs exports.
export function wrapModule(module) {
  return {
    /// linemac on `input` (a Uint8Array): `output` (a Uint8Array, what
    /// reached the file), `status`, `report`, `origins` (one a line, as
    /// linemac-map gives them), `diagnostics` (linemac-check's), `omitted`.
    /// Output past `outputLimit` bytes fails as a full disk; origins past
    /// `originLimit` lines are only counted, in `more_origins` (0: no limit).
    run(input, { outputLimit = 0, originLimit = 0 } = {}) {
      return withInput(module, input, (pointer) => {
        if (module._linemac_web_run(pointer, input.length, outputLimit, originLimit) !== 0) {
          throw new Error("linemac ran out of memory");
        }
        const output = bytesAt(module, module._linemac_web_output(),
                               module._linemac_web_output_size());
        const json = bytesAt(module, module._linemac_web_json(), module._linemac_web_json_size());
        return { output, ...JSON.parse(decoder.decode(json)) };
      });
    },
    /// The lines that the use on input line `line` (from 1) writes, as a
    /// hover shows them.
    expand(input, line) {
      return withInput(module, input, (pointer) => {
        if (module._linemac_web_expand(pointer, input.length, line) !== 0) return [];
        const json = bytesAt(module, module._linemac_web_expansion(),
                             module._linemac_web_expansion_size());
        return JSON.parse(decoder.decode(json));
      });
    },
  };
}
