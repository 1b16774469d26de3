// The input kept in the link, under node (which has the browser's
// compression streams): what the page writes comes back whole, and a
// fragment that is not one of ours, cut short, damaged or inflating past
// what a link may hold gives no input, so the page starts with its default.
import assert from "node:assert/strict";
import test from "node:test";

import { decodeFragment, encodeFragment, kMaxLinkBytes } from "../../web/url_state.js";

const deflated = async (bytes) => "#z=" + Buffer.from(await new Response(
  new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate-raw"))).arrayBuffer()).toString("base64url");

test("a link gives back its input: CR, NUL, tabs, characters past U+FFFF", async () => {
  const text = "#macro hi\n\thello 😀 \\0\r\n#endmacro\n\x00\x1a\r\r".repeat(40);
  const fragment = await encodeFragment(text);
  assert.match(fragment, /^#z=[A-Za-z0-9_-]+$/);
  assert.equal(await decodeFragment(fragment), text);
  assert.equal(await decodeFragment("#t=" + Buffer.from(text).toString("base64url")), text);
  assert.equal(await decodeFragment(await encodeFragment("")), "");
});

test("fragments that hold no input", async () => {
  const good = await encodeFragment("#usemacro x\n".repeat(100));
  const cases = [
    ["not ours", "#section-2"],
    ["empty", ""],
    ["cut short", good.slice(0, good.length - 6)],
    ["not base64", "#z=@@@@"],
    ["not deflate", "#z=AAAAAAAA"],
    ["UTF-8 cut in a character", "#t=" + Buffer.from([0x61, 0xe2, 0x82]).toString("base64url")],
    ["deflated bytes that are not UTF-8", await deflated(new Uint8Array([0xff, 0x0a]))],
    ["inflating past the bound", await deflated(new Uint8Array(kMaxLinkBytes * 16))],
    ["plain past the bound", "#t=" + Buffer.alloc(kMaxLinkBytes + 3, 0x61).toString("base64url")],
  ];
  for (const [name, fragment] of cases) assert.equal(await decodeFragment(fragment), null, name);
});
