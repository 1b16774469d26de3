// The playground's time from a keystroke to the updated output, in headless
// Chromium, on inputs of 10 kB, 1 MB and 10 MB: a few macros, then ordinary
// lines and uses of them. Each size takes ROUNDS keystrokes (default 5) at the
// end of the input; the table gives the median from the key's press to the
// output pane and its tints updated, the debounce included, and the run's
// own time in the worker.
// Usage: node bench/web.mjs [WEB_DIR] (default build/web; CHROMIUM names
// the browser, default /usr/bin/chromium). Not a test: it asserts nothing.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const puppeteer = createRequire(path.join(root, "web/package.json"))("puppeteer-core");
const webDir = path.resolve(process.argv[2] ?? path.join(root, "build/web"));
const rounds = Number(process.env.ROUNDS ?? 5);

function input(size) {
  let text = "#macro frame\n  push bp\n  mov bp, sp\n#usemacro save \\0\n#endmacro\n" +
             "#macro save\n  push \\0\n#endmacro\n";
  for (let i = 0; text.length < size; i++) {
    text += i % 3 === 0 ? `#usemacro frame r${i % 16}\n` : `  mov ax, ${i} ; an ordinary line\n`;
  }
  return text;
}

const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1"],
                     { cwd: webDir, stdio: ["ignore", "pipe", "ignore"] });
const port = await new Promise((resolve) => {
  let seen = "";
  server.stdout.on("data", (chunk) => {
    seen += chunk;
    const found = /port (\d+)/.exec(seen);
    if (found) resolve(found[1]);
  });
});
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(`http://127.0.0.1:${port}/index.html`);
  await page.waitForFunction(() => window.linemacPlayground?.result);
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log("| input | keystroke to output (ms) | run in the worker (ms) |\n|---|---|---|");
  for (const [name, size] of [["10 kB", 10e3], ["1 MB", 1e6], ["10 MB", 10e6]]) {
    const text = input(size);
    await page.evaluate((t) => {
      const { input } = window.linemacPlayground;
      input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: t } });
    }, text);
    await page.waitForFunction((n) => window.linemacPlayground.lastRunText?.length === n,
                               { timeout: 300000 }, text.length);
    const totals = [];
    const runs = [];
    for (let round = 0; round < rounds; round++) {
      const expected = text.length + round + 1;
      await page.evaluate(() => {
        const { input } = window.linemacPlayground;
        input.dispatch({ selection: { anchor: input.state.doc.length } });
        input.focus();
      });
      const started = Date.now();
      await page.keyboard.type("x");
      await page.waitForFunction((n) => window.linemacPlayground.lastRunText?.length === n,
                                 { timeout: 300000, polling: "raf" }, expected);
      totals.push(Date.now() - started);
      runs.push(await page.evaluate(() => window.linemacPlayground.result.milliseconds));
    }
    console.log(`| ${name} | ${median(totals)} | ${median(runs).toFixed(0)} |`);
  }
} finally {
  await browser.close();
  server.kill();
}
