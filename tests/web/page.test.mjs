// The playground in headless Chromium, served by python3 -m http.server from
// the built folder: typed inputs give the native linemac's output byte for
// byte, an output line names its origin, diagnostics underline their lines,
// a runaway shows its report and leaves the page responsive, a link
// reproduces its input, and the page opened from a file of its release zip
// works the same. Screenshots of each state go to LINEMAC_SCREENSHOTS.
// Run by ctest with LINEMAC_BIN, LINEMAC_CHECK_BIN, LINEMAC_WEB_DIR (the
// built page), LINEMAC_WEB_ZIP (its release zip) and CHROMIUM set.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const puppeteer = createRequire(path.join(root, "web/package.json"))("puppeteer-core");
const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const screenshots = process.env.LINEMAC_SCREENSHOTS ?? fs.mkdtempSync(path.join(os.tmpdir(), "shots-"));
fs.mkdirSync(screenshots, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "linemac-page-"));

// What the native linemac writes and reports for `text`.
function nativeRun(text) {
  fs.writeFileSync(path.join(scratch, "in.lmac"), text);
  fs.rmSync(path.join(scratch, "out.txt"), { force: true });
  const run = spawnSync(env("LINEMAC_BIN"), ["in.lmac", "out.txt"], { cwd: scratch });
  const outputPath = path.join(scratch, "out.txt");
  return {
    output: fs.existsSync(outputPath) ? fs.readFileSync(outputPath) : Buffer.alloc(0),
    status: run.status,
    report: run.stdout.toString(),
  };
}

let server, browser, page, base;

before(async () => {
  server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1"],
                 { cwd: env("LINEMAC_WEB_DIR"), stdio: ["ignore", "pipe", "ignore"] });
  const port = await new Promise((resolve, reject) => {
    let seen = "";
    server.stdout.on("data", (chunk) => {
      seen += chunk;
      const found = /port (\d+)/.exec(seen);
      if (found) resolve(found[1]);
    });
    server.on("exit", () => reject(new Error(`the server ended: ${seen}`)));
  });
  base = `http://127.0.0.1:${port}/index.html`;
  browser = await puppeteer.launch({
    executablePath: env("CHROMIUM"), headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  // Nothing may come from elsewhere than the page's own folder.
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    if (request.url().startsWith(`http://127.0.0.1:${port}/`) || request.url().startsWith("data:")) {
      request.continue();
    } else {
      errors.push(`fetched ${request.url()}`);
      request.abort();
    }
  });
  page.errors = errors;
  await page.goto(base);
  await page.waitForFunction(() => window.linemacPlayground?.result);
});

after(async () => {
  await browser?.close();
  server?.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const shot = (name) => page.screenshot({ path: path.join(screenshots, `${name}.png`) });

// Clears the input, types `text` into it and waits for the run of it.
async function typeInput(text) {
  await page.click("#input .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(text);
  await waitForRun(text);
}

async function waitForRun(text) {
  await page.waitForFunction((expected) => {
    const playground = window.linemacPlayground;
    // An edit's run starts a moment after it, so the result of an earlier run
    // of the same text is not this one's.
    return playground.input.state.doc.toString() === expected && !playground.runPending &&
        !playground.runner.busy &&
        document.body.dataset.state === "done" && playground.lastRunText === expected;
  }, { timeout: 30000 }, text);
}

// The page's output bytes, the pane's text, status and report.
function pageResult() {
  return page.evaluate(() => {
    const { result, output } = window.linemacPlayground;
    return {
      output: Array.from(result.output), pane: output.state.doc.toString(),
      status: result.status, report: document.getElementById("report").textContent,
    };
  });
}

async function assertNative(text) {
  const expected = nativeRun(text);
  const actual = await pageResult();
  assert.deepEqual(Buffer.from(actual.output), expected.output, "output bytes");
  assert.equal(actual.pane, expected.output.toString("utf8"), "the output pane's text");
  assert.equal(actual.status, expected.status, "exit status");
  assert.equal(actual.report, expected.report, "report");
}

test("typed examples give linemac's output, and an output line names its origin", async () => {
  for (const name of ["nested.lmac", "swap.lmac", "config.lmac"]) {
    const text = fs.readFileSync(path.join(root, "examples", name), "utf8");
    await typeInput(text);
    await assertNative(text);
    await shot(`example-${name.replace(".lmac", "")}`);
  }
  const text = fs.readFileSync(path.join(root, "examples/nested.lmac"), "utf8");
  await typeInput(text);
  // Output line 4 is "<td>Name</td>": cell's body, through row and table.
  const line = await page.$("#output .cm-line:nth-child(4)");
  await line.click();
  assert.equal(await page.$eval("#origin", (e) => e.textContent),
               "output line 4: from line 3, body of `cell` used at line 7 ← `row` used at line 14" +
               " ← `table` used at line 19");
  const chosen = await page.$$eval("#input .cm-line.chosen", (lines) => lines.map((l) => l.textContent));
  assert.deepEqual(chosen, ["    <td>\\0</td>", "#usemacro cell \\0", "#usemacro row Name,Role,Since",
                            "#usemacro table Ada,Engineer,1843,Grace,Admiral,1944"]);
  await shot("origin-of-output-line-4");

  // Input line 3, cell's body, writes the nine cells of the table.
  await (await page.$("#input .cm-line:nth-child(3)")).click();
  assert.equal(await page.$eval("#origin", (e) => e.textContent), "input line 3 writes 9 output lines");
  const cells = await page.$$eval("#output .cm-line.chosen", (lines) => lines.map((l) => l.textContent.trim()));
  assert.deepEqual(cells, ["<td>Name</td>↵", "<td>Role</td>↵", "<td>Since</td>↵", "<td>Ada</td>↵",
                           "<td>Engineer</td>↵", "<td>1843</td>↵", "<td>Grace</td>↵", "<td>Admiral</td>↵",
                           "<td>1944</td>↵"]);
  await shot("output-of-input-line-3");

  // Hovering row's use on line 14 shows the lines it writes, as the language
  // server's hover does.
  await page.hover("#input .cm-line:nth-child(14) .tok-name");
  await page.waitForFunction(() => {
    const shown = document.querySelector(".cm-tooltip .expansion");
    return shown && shown.textContent !== "…";
  });
  assert.equal(await page.$eval(".cm-tooltip .expansion", (e) => e.textContent),
               "  <tr>\n    <td>Name</td>\n    <td>Role</td>\n    <td>Since</td>\n  </tr>");
  await shot("expansion-of-a-use");
  await page.mouse.move(0, 0);

  // The dark theme, as a system set to dark asks for.
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  assert.equal(await page.$eval("body", (e) => getComputedStyle(e).backgroundColor), "rgb(23, 23, 28)");
  await shot("dark-theme");
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
});

test("the keyboard reaches every control, walks the output and marks an input line's output", async () => {
  const text = fs.readFileSync(path.join(root, "examples/nested.lmac"), "utf8");
  await typeInput(text);
  await page.focus("#examples");
  const reached = ["examples"];
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement.id ||
                                            document.activeElement.getAttribute("aria-label")));
  }
  assert.deepEqual(reached, ["examples", "share", "download", "linemac input", "linemac output"]);

  // Down from the first output line to the fourth names its origin.
  await page.focus("#output .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("Home");
  await page.keyboard.up("Control");
  for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
  assert.equal(await page.$eval("#origin", (e) => e.textContent),
               "output line 4: from line 3, body of `cell` used at line 7 ← `row` used at line 14" +
               " ← `table` used at line 19");
  assert.deepEqual(await page.$$eval("#output .cm-line.chosen", (lines) => lines.map((l) => l.textContent)),
                   ["    <td>Name</td>↵"]);

  // Alt+Enter on input line 3 marks the nine cells it writes, as a click does.
  await page.focus("#input .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("Home");
  await page.keyboard.up("Control");
  for (let i = 0; i < 2; i++) await page.keyboard.press("ArrowDown");
  await page.keyboard.down("Alt");
  await page.keyboard.press("Enter");
  await page.keyboard.up("Alt");
  assert.equal(await page.$eval("#origin", (e) => e.textContent), "input line 3 writes 9 output lines");
  assert.equal(await page.evaluate(() => window.linemacPlayground.input.state.doc.toString()), text,
               "Alt+Enter typed nothing");
  await shot("keyboard-marks-input-line-3");
});

test("a module that cannot load, or a worker that stops in a run, shows a message", async () => {
  // Each worker the page starts runs `prelude` first.
  async function pageWith(prelude) {
    const broken = await browser.newPage();
    await broken.evaluateOnNewDocument((code) => {
      const Original = window.Worker;
      window.Worker = class extends Original {
        constructor(url, options) {
          const script = `${code}\nimportScripts(${JSON.stringify(String(url))});`;
          super(URL.createObjectURL(new Blob([script], { type: "text/javascript" })), options);
        }
      };
    }, prelude);
    await broken.goto(base);
    return broken;
  }

  // A browser without WebAssembly.
  const noWasm = await pageWith("delete self.WebAssembly;");
  await noWasm.waitForFunction(() => document.body.dataset.state === "failed", { timeout: 10000 });
  assert.match(await noWasm.$eval("#report", (e) => e.textContent), /could not load|worker stopped: .*WebAssembly/);
  assert.equal(await noWasm.$eval("#report", (e) => e.hidden), false);
  await noWasm.screenshot({ path: path.join(screenshots, "module-cannot-load.png") });
  await noWasm.close();

  // Memory that cannot grow: a long input fails, and the next short one runs
  // in a fresh worker.
  const starved = await pageWith("WebAssembly.Memory.prototype.grow = () => { throw new RangeError('no memory'); };");
  await starved.waitForFunction(() => document.body.dataset.state === "done", { timeout: 10000 });
  await starved.evaluate((t) => {
    const { input } = window.linemacPlayground;
    input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: t } });
  }, "x\n".repeat(1 << 20));
  await starved.waitForFunction(() => document.body.dataset.state === "failed", { timeout: 30000 });
  assert.match(await starved.$eval("#report", (e) => e.textContent), /memory|stopped|failed/);
  assert.ok(await starved.$eval("#download", (e) => e.disabled), "no download of an earlier input's output");
  await starved.screenshot({ path: path.join(screenshots, "run-out-of-memory.png") });
  await starved.evaluate(() => {
    const { input } = window.linemacPlayground;
    input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: "small\n" } });
  });
  await starved.waitForFunction(() => window.linemacPlayground.lastRunText === "small\n" &&
                                document.body.dataset.state === "done", { timeout: 10000 });
  assert.equal(await starved.evaluate(() => new TextDecoder().decode(window.linemacPlayground.result.output)),
               "small\r\n");
  await starved.close();
});

// The text elements of the page whose contrast with what lies under them is
// below WCAG AA's 4.5:1, as "selector.class: lowest ratio"; the colour of each is
// taken with its opacity, over its backgrounds (the line's tint included).
function lowContrast() {
  return page.evaluate(() => {
    const rgba = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return [r, g, b, a];
    };
    const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
    const background = (element) => {
      const layers = [];
      for (let e = element; e; e = e.parentElement) layers.push(rgba(getComputedStyle(e).backgroundColor));
      return layers.reverse().reduce((under, layer) => over(layer, under), [255, 255, 255]);
    };
    const luminance = (c) => c.map((v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const found = new Map();  // "selector.class" -> the lowest ratio
    for (const selector of ["#input .cm-line", "#input .cm-line span", "#output .cm-line", "#output .cm-line span",
                            ".cm-gutterElement", "#status", ".hint", "#diagnostics li", "#origin", "h1", "button"]) {
      for (const element of document.querySelectorAll(selector)) {
        if (!element.textContent.trim() || !element.checkVisibility()) continue;
        let opacity = 1;
        for (let e = element; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
        const under = background(element);
        const [r, g, b, a] = rgba(getComputedStyle(element).color);
        const text = over([r, g, b, a * opacity], under);
        const [light, dark] = [luminance(text), luminance(under)].sort((x, y) => y - x);
        const ratio = (light + 0.05) / (dark + 0.05);
        const key = `${selector}.${element.className}`;
        if (ratio < Math.min(4.5, found.get(key) ?? 4.5)) found.set(key, ratio);
      }
    }
    return [...found].map(([key, ratio]) => `${key}: ${ratio.toFixed(2)}`);
  });
}

test("text keeps 4.5:1 contrast over the line tints, in the light and the dark theme", async () => {
  const text = fs.readFileSync(path.join(root, "examples/nested.lmac"), "utf8") +
      "# dropped\n#usemacro missing\nbyte \x01 \\9\n";
  for (const scheme of ["light", "dark"]) {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    await typeInput(text.replace("\x01", ""));
    await page.evaluate((t) => {
      const { input } = window.linemacPlayground;
      input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: t } });
    }, text);
    await waitForRun(text);
    await (await page.$("#output .cm-line:nth-child(4)")).click();
    assert.deepEqual(await lowContrast(), [], `${scheme} theme`);
    await shot(`contrast-${scheme}`);
  }
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
});

test("diagnostics underline the lines linemac-check names", async () => {
  const text = "#macro greet\nhello \\0\n#endmacro\n#usemacro gret world\n#usemacro greet\n#endmacro\n";
  await typeInput(text);
  fs.writeFileSync(path.join(scratch, "check.lmac"), text);
  const check = spawnSync(env("LINEMAC_CHECK_BIN"), ["--format=json", "check.lmac"], { cwd: scratch });
  const expected = [...new Set(check.stdout.toString().trim().split("\n").map((l) => JSON.parse(l).line))];
  const underlined = await page.$$eval("#input .cm-line", (lines) => lines
    .map((line, i) => (line.matches("[class*=underline-]") || line.querySelector("[class*=underline-]") ? i + 1 : 0))
    .filter((n) => n));
  assert.ok(expected.length >= 2, "the input has diagnostics on two lines at least");
  assert.deepEqual(underlined, expected);
  const listed = await page.$$eval("#diagnostics li", (items) => items.length);
  assert.equal(listed, check.stdout.toString().trim().split("\n").length);
  await shot("diagnostics");

  // Each diagnostic is underlined, one at the end of its line too (where a
  // missing name would go), on a line ending in a character past U+FFFF.
  const ends = "#usemacro\n#macro\n#endmacro\n#usemacro 😀\n";
  await typeInput(ends);
  const { diagnostics, marked } = await page.evaluate(() => ({
    diagnostics: window.linemacPlayground.result.diagnostics.map((d) => `${d.line} ${d.severity}`),
    marked: [...document.querySelectorAll("#input .cm-line")].flatMap((line, i) =>
      [...line.querySelectorAll("[class*=underline-]")].map((m) => `${i + 1} ${m.className.replace("underline-", "")}`)),
  }));
  assert.ok(diagnostics.length >= 3);
  assert.deepEqual([...new Set(marked)].sort(), [...new Set(diagnostics)].sort());
});

test("a runaway shows its report, and the page stays responsive", async () => {
  const recursion = "line one\n#macro r\n#usemacro r\n#endmacro\n#usemacro r\n";
  await typeInput(recursion);
  await assertNative(recursion);
  assert.match(await page.$eval("#report", (e) => e.textContent), /Stack overflow/);
  await shot("runaway-report");

  // An expansion that doubles forty times writes until the page's output
  // bound: the input changes while it runs, and the new input's output
  // comes at once.
  let doubling = "#macro m0\nx\n#endmacro\n";
  for (let i = 1; i <= 40; i++) doubling += `#macro m${i}\n#usemacro m${i - 1}\n#usemacro m${i - 1}\n#endmacro\n`;
  doubling += "#usemacro m40\n";
  await page.evaluate((text) => {
    const { input } = window.linemacPlayground;
    input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: text } });
  }, doubling);
  await page.waitForFunction(() => window.linemacPlayground.runner.busy, { timeout: 5000 });
  // A hover's expansion asked for during the run is not known once the run
  // is cancelled, rather than an expansion that writes no line.
  await page.evaluate((t) => {
    window.pendingExpansion = window.linemacPlayground.runner.expand(new TextEncoder().encode(t), 3);
  }, doubling);
  const started = Date.now();
  await typeInput("still here\n");
  assert.ok(Date.now() - started < 10000, "the page answered while the runaway ran");
  assert.equal(await page.evaluate(() => window.pendingExpansion), null);
  await assertNative("still here\n");
  await shot("after-runaway");
});

test("an output line past the origins the page keeps says so", async () => {
  // 2^20 lines from a doubling use, the most whose origins are kept, then one more.
  let text = "#macro m0\nx\n#endmacro\n";
  for (let i = 1; i <= 20; i++) text += `#macro m${i}\n#usemacro m${i - 1}\n#usemacro m${i - 1}\n#endmacro\n`;
  text += "#usemacro m20\nlast\n";
  await page.evaluate((t) => {
    const { input } = window.linemacPlayground;
    input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: t } });
  }, text);
  await waitForRun(text);
  await page.focus("#output .cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("End");
  await page.keyboard.up("Control");
  await page.keyboard.press("ArrowUp");
  assert.equal(await page.$eval("#origin", (e) => e.textContent),
               "output line 1048577: the page keeps the origins of the first 1048576 lines only");
  await page.keyboard.press("ArrowUp");
  assert.match(await page.$eval("#origin", (e) => e.textContent),
               /^output line 1048576: from line 2, body of `m0` used at line 6 ← .* ← `m20` used at line 84$/);
});

test("the page works opened from a file of its release zip, fetching nothing", async () => {
  const unpacked = fs.mkdtempSync(path.join(scratch, "zip-"));
  const unzip = spawnSync("python3", ["-m", "zipfile", "-e", env("LINEMAC_WEB_ZIP"), unpacked]);
  assert.equal(unzip.status, 0, String(unzip.stderr));
  const top = path.join(unpacked, path.basename(env("LINEMAC_WEB_ZIP"), ".zip"));
  const local = await browser.newPage();
  const fetched = [];
  await local.setRequestInterception(true);
  local.on("request", (request) => {
    if (!request.url().startsWith("file://") && !request.url().startsWith("data:")) fetched.push(request.url());
    request.continue();
  });
  const text = fs.readFileSync(path.join(root, "examples/asm.lmac"), "utf8");
  await local.goto(`file://${path.join(top, "index.html")}`);
  await local.waitForFunction(() => window.linemacPlayground?.result);
  await local.evaluate((t) => {
    const { input } = window.linemacPlayground;
    input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: t } });
  }, text);
  await local.waitForFunction((t) => window.linemacPlayground.lastRunText === t, {}, text);
  const output = await local.evaluate(() => Array.from(window.linemacPlayground.result.output));
  assert.deepEqual(Buffer.from(output), nativeRun(text).output);
  await local.screenshot({ path: path.join(screenshots, "opened-from-a-file.png") });
  await local.close();
  assert.deepEqual(fetched, []);
});

test("the download holds the output's exact bytes", async () => {
  const folder = fs.mkdtempSync(path.join(scratch, "downloads-"));
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder });
  // A NUL, a tab and a character past U+FFFF, then a runaway: what reached
  // the file before it, in whole blocks.
  const text = "a\x00\tb 😀\n".repeat(30) + "#macro r\n#usemacro r\n#endmacro\n#usemacro r\n";
  await page.evaluate((t) => {
    const { input } = window.linemacPlayground;
    input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: t } });
  }, text);
  await waitForRun(text);
  await page.click("#download");
  const file = path.join(folder, "output.txt");
  for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 100));
  const expected = nativeRun(text).output;
  assert.ok(expected.length > 0 && expected.length % 128 === 0);
  assert.deepEqual(fs.readFileSync(file), expected);
  await session.detach();
});

test("a shared link reproduces its input", async () => {
  // A CR and a NUL, which no key types, go in as a paste would put them.
  const text = "#macro hi\nhello, \\0\r\n#endmacro\n#usemacro hi link\ncafé \\9 \x00\n";
  await page.evaluate((t) => {
    const { input } = window.linemacPlayground;
    input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: t } });
  }, text);
  await waitForRun(text);
  await assertNative(text);
  // The input shows the CR and the NUL as the output does.
  assert.deepEqual(await page.$$eval("#input .cm-byte", (marks) => marks.map((m) => m.textContent)),
                   ["\\x0D", "\\x00"]);
  await page.waitForFunction(() => location.hash.length > 3);
  const link = await page.evaluate(() => location.href);
  const second = await browser.newPage();
  await second.goto(link);
  await second.waitForFunction(() => window.linemacPlayground?.result);
  assert.equal(await second.evaluate(() => window.linemacPlayground.input.state.doc.toString()), text);
  await second.screenshot({ path: path.join(screenshots, "shared-link.png") });
  await second.close();

  // A link cut short says so, and the page starts with an example.
  const cut = await browser.newPage();
  await cut.goto(link.slice(0, link.length - 8));
  await cut.waitForFunction(() => window.linemacPlayground?.result);
  assert.match(await cut.$eval("#notice", (e) => (e.hidden ? "" : e.textContent)), /could not be read/);
  assert.notEqual(await cut.evaluate(() => window.linemacPlayground.input.state.doc.toString()), "");
  await cut.screenshot({ path: path.join(screenshots, "link-cut-short.png") });
  await cut.close();
  assert.equal(await page.$eval("#notice", (e) => e.hidden), true, "a good link tells nothing");
  assert.deepEqual(page.errors, []);
});
