// The page's worker: runs linemac's WebAssembly module on each input it is
// sent, so that a long run never holds up the page. The page terminates it
// and starts another when the input changes during a run. Bundled with the
// module whole (the wasm inside), it needs nothing fetched.
import createLinemac from "linemac-web-single";
import { wrapModule } from "./linemac.js";

const ready = createLinemac().then(wrapModule);
// A module that cannot load (no WebAssembly, or too little memory for it)
// is told to the page once, instead of leaving each run unanswered.
ready.catch((error) => {
  self.postMessage({ kind: "failure", message: `linemac's WebAssembly module could not load: ${error}` });
});

// The origins packed for the way to the page, so that a long output crosses
// as a few buffers, not as objects: output line i's input line is lines[i],
// its uses are useLine[k] and names[useName[k]] for k from useStart[i] up to
// useStart[i + 1], innermost first, and moreUses[i] counts those left out.
function packOrigins(origins) {
  const count = origins.length;
  let total = 0;
  for (const origin of origins) total += origin.uses.length;
  const packed = {
    lines: new Int32Array(count), moreUses: new Int32Array(count), useStart: new Int32Array(count + 1),
    useLine: new Int32Array(total), useName: new Int32Array(total), names: [],
  };
  const nameIndex = new Map();
  let k = 0;
  origins.forEach((origin, i) => {
    packed.lines[i] = origin.line;
    packed.moreUses[i] = origin.more_uses ?? 0;
    packed.useStart[i] = k;
    for (const use of origin.uses) {
      let name = nameIndex.get(use.macro);
      if (name === undefined) {
        name = packed.names.push(use.macro) - 1;
        nameIndex.set(use.macro, name);
      }
      packed.useLine[k] = use.line;
      packed.useName[k++] = name;
    }
  });
  packed.useStart[count] = k;
  return packed;
}

self.onmessage = async ({ data }) => {
  const linemac = await ready.catch(() => null);
  if (!linemac) return;
  if (data.kind === "run") {
    const started = performance.now();
    let result;
    try {
      result = linemac.run(data.input, data.limits);
    } catch (error) {
      self.postMessage({ kind: "failure", id: data.id, message: `the run failed: ${error.message ?? error}` });
      return;
    }
    result.milliseconds = performance.now() - started;
    result.packedOrigins = packOrigins(result.origins);
    delete result.origins;
    const { lines, moreUses, useStart, useLine, useName } = result.packedOrigins;
    self.postMessage({ kind: "result", id: data.id, result }, [result.output.buffer, lines.buffer,
                     moreUses.buffer, useStart.buffer, useLine.buffer, useName.buffer]);
  } else if (data.kind === "expand") {
    let lines = [];
    try {
      lines = linemac.expand(data.input, data.line);
    } catch {
      // A hover that fails shows no lines; the run tells of the failure.
    }
    self.postMessage({ kind: "expansion", id: data.id, lines });
  }
};
