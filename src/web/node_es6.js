// Put before the module's own code: this emscripten's ES6 output reads the
// wasm file under node with CommonJS's require and __dirname, which an ES
// module lacks; they are made here, and only under node.
const linemacOnNode = typeof process === "object" && typeof process.versions?.node === "string";
const require = linemacOnNode ? (await import("module")).createRequire(import.meta.url) : undefined;
const __dirname = linemacOnNode ? require("path").dirname(require("url").fileURLToPath(import.meta.url)) : undefined;
