// Runs linemac in a worker: one run at a time, the latest input wins. A run
// still going when a newer input comes is cancelled by ending its worker.
import workerSource from "linemac-worker-source";

/// The output a run may write before it fails as a full disk would, and the
/// lines whose origins are kept, so that a runaway that writes forever ends
/// with a report instead of taking all of the tab's memory.
export const kLimits = { outputLimit: 64 << 20, originLimit: 1 << 20 };

export class Runner {
  /// `onResult(result)` gets each finished run's result, `onFailure(message)`
  /// each run that ended without one: the module failed to load, ran out of
  /// memory, or its worker crashed.
  constructor(onResult, onFailure) {
    // The worker's code is in the page's script, so that a page opened from
    // a file, which may fetch nothing, has it too.
    this.workerUrl = URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
    this.onResult = onResult;
    this.onFailure = onFailure;
    this.nextId = 1;
    this.running = null;  // the id of the run under way
    this.expansions = new Map();  // id -> resolve
    this.loadFailure = null;  // why the module cannot run here, once known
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
      } else if (data.kind === "failure" && data.id === undefined) {
        this.broken(data.message);
      } else if (data.kind === "failure" && data.id === this.running) {
        this.fail(data.message);
      }
    };
    // An error the worker did not catch, or one in starting it.
    this.worker.onerror = (event) => {
      event.preventDefault();
      const message = `linemac's worker stopped: ${event.message || "it could not start"}`;
      if (this.running === null) this.broken(message);
      else this.fail(message);
    };
  }

  // The module cannot run here: each run from now on fails with `message`,
  // since a new worker would fail alike.
  broken(message) {
    this.loadFailure = message;
    if (this.running !== null) {
      this.running = null;
      this.onFailure(message);
    }
  }

  // Ends the run under way without a result, and starts a fresh worker for
  // the next input.
  fail(message) {
    this.running = null;
    this.worker.terminate();
    for (const resolve of this.expansions.values()) resolve(null);
    this.expansions.clear();
    this.start();
    this.onFailure(message);
  }

  /// Runs linemac on `input` (a Uint8Array), cancelling a run under way.
  run(input) {
    if (this.loadFailure) {
      this.onFailure(this.loadFailure);
      return;
    }
    if (this.running !== null) {
      this.worker.terminate();
      for (const resolve of this.expansions.values()) resolve(null);
      this.expansions.clear();
      this.start();
    }
    this.running = this.nextId++;
    this.worker.postMessage({ kind: "run", id: this.running, input, limits: kLimits });
  }

  get busy() { return this.running !== null; }

  /// The lines the use on `line` (from 1) of `input` writes, or null where
  /// its worker ended before it answered.
  expand(input, line) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.expansions.set(id, resolve);
      this.worker.postMessage({ kind: "expand", id, input, line });
    });
  }
}
