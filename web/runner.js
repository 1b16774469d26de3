// Runs linemac in a worker: one run at a time, the latest input wins. A run
// still going when a newer input comes is cancelled by ending its worker.
import workerSource from "linemac-worker-source";

/// The output a run may write before it fails as a full disk would, and the
/// lines whose origins are kept, so that a runaway that writes forever ends
/// with a report instead of taking all of the tab's memory.
export const kLimits = { outputLimit: 64 << 20, originLimit: 1 << 20 };

export class Runner {
  /// `onResult(result)` gets each finished run's result.
  constructor(onResult) {
    // The worker's code is in the page's script, so that a page opened from
    // a file, which may fetch nothing, has it too.
    this.workerUrl = URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
    this.onResult = onResult;
    this.nextId = 1;
    this.running = null;  // the id of the run under way
    this.expansions = new Map();  // id -> resolve
    this.start();
  }

  start() {
    this.worker = new Worker(this.workerUrl);
    this.worker.onmessage = ({ data }) => {
      if (data.kind === "result" && data.id === this.running) {
        this.running = null;
        this.onResult(data.result);
      } else if (data.kind === "expansion") {
        this.expansions.get(data.id)?.(data.lines);
        this.expansions.delete(data.id);
      }
    };
  }

  /// Runs linemac on `input` (a Uint8Array), cancelling a run under way.
  run(input) {
    if (this.running !== null) {
      this.worker.terminate();
      for (const resolve of this.expansions.values()) resolve([]);
      this.expansions.clear();
      this.start();
    }
    this.running = this.nextId++;
    this.worker.postMessage({ kind: "run", id: this.running, input, limits: kLimits });
  }

  get busy() { return this.running !== null; }

  /// The lines the use on `line` (from 1) of `input` writes.
  expand(input, line) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.expansions.set(id, resolve);
      this.worker.postMessage({ kind: "expand", id, input, line });
    });
  }
}
