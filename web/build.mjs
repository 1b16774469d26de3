// Builds the playground into a static folder: the page, its bundled
// JavaScript (CodeMirror included), the worker and the WebAssembly module.
// Usage: node web/build.mjs MODULE_DIR OUT_DIR (linemac-web.mjs and
// linemac-web.wasm are in MODULE_DIR; defaults build/wasm and build/web).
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

fs.mkdirSync(outDir, { recursive: true });
const common = { bundle: true, format: "esm", minify: true, target: "es2022", logLevel: "warning" };
await esbuild.build({ ...common, entryPoints: [path.join(here, "main.js")],
                      outfile: path.join(outDir, "playground.js"), plugins: [examples] });
await esbuild.build({ ...common, entryPoints: [path.join(here, "worker.js")],
                      outfile: path.join(outDir, "worker.js"), external: ["./linemac-web.mjs"] });
for (const name of ["index.html", "style.css"]) fs.copyFileSync(path.join(here, name), path.join(outDir, name));
for (const name of ["linemac-web.mjs", "linemac-web.wasm"]) {
  fs.copyFileSync(path.join(moduleDir, name), path.join(outDir, name));
}
