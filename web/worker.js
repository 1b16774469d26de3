// The page's worker: runs linemac's WebAssembly module on each input it is
// sent, so that a long run never holds up the page. The page terminates it
// and starts another when the input changes during a run. Bundled with the
// module whole (the wasm inside), it needs nothing fetched.
import createLinemac from "linemac-web-single";
import { wrapModule } from "./linemac.js";

const ready = createLinemac().then(wrapModule);

self.onmessage = async ({ data }) => {
  const linemac = await ready;
  if (data.kind === "run") {
    const started = performance.now();
    const result = linemac.run(data.input, data.limits);
    result.milliseconds = performance.now() - started;
    self.postMessage({ kind: "result", id: data.id, result }, [result.output.buffer]);
  } else if (data.kind === "expand") {
    self.postMessage({ kind: "expansion", id: data.id, lines: linemac.expand(data.input, data.line) });
  }
};
