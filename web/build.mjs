// Builds the playground into a static folder of three files: the page, its
// style and one classic script (CodeMirror, the page's modules, and the
// worker's code with the WebAssembly module inside), which works served and
// opened from a file alike.
// Usage: node web/build.mjs MODULE_DIR OUT_DIR (linemac-web-single.js is in
// MODULE_DIR; defaults build/wasm and build/web).
import * as esbuild from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const moduleDir = path.resolve(process.argv[2] ?? path.join(root, "build/wasm"));
const outDir = path.resolve(process.argv[3] ?? path.join(root, "build/web"));

// The bundled examples, name -> text, as one module of the bundle.
const examples = {
  name: "linemac-examples",
  setup(build) {
    build.onResolve({ filter: /^linemac-examples$/ }, () => ({ path: "examples", namespace: "examples" }));
    build.onLoad({ filter: /.*/, namespace: "examples" }, () => {
      const folder = path.join(root, "examples");
      const texts = Object.fromEntries(fs.readdirSync(folder).filter((n) => n.endsWith(".lmac")).sort()
        .map((n) => [n, fs.readFileSync(path.join(folder, n), "utf8")]));
      return { contents: JSON.stringify(texts), loader: "json", watchFiles: [folder] };
    });
  },
};

// A module of the bundle whose default export is `text`.
const textModule = (name, text) => ({
  name,
  setup(build) {
    build.onResolve({ filter: new RegExp(`^${name}$`) }, () => ({ path: name, namespace: name }));
    build.onLoad({ filter: /.*/, namespace: name }, () => ({ contents: text, loader: "text" }));
  },
});

fs.mkdirSync(outDir, { recursive: true });
const common = { bundle: true, format: "iife", minify: true, target: "es2022", logLevel: "warning" };
const worker = await esbuild.build({
  ...common, entryPoints: [path.join(here, "worker.js")], write: false,
  alias: { "linemac-web-single": path.join(moduleDir, "linemac-web-single.js") },
});
await esbuild.build({
  ...common, entryPoints: [path.join(here, "main.js")], outfile: path.join(outDir, "playground.js"),
  plugins: [examples, textModule("linemac-worker-source", worker.outputFiles[0].text)],
});
for (const name of ["index.html", "style.css"]) fs.copyFileSync(path.join(here, name), path.join(outDir, name));
