// The input kept in the URL's fragment, so that a link reproduces a case:
// "#z=" and the deflated UTF-8 in base64url where the browser can compress
// (CompressionStream), "#t=" and the plain UTF-8 in base64url where not.

function toBase64Url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

/// The most bytes a link's input may inflate to: a link the page wrote holds
/// an input of at most 1 MB, 3 MB as UTF-8, and a crafted one of 2 MB could
/// otherwise inflate to 2 GB and take the tab with it.
export const kMaxLinkBytes = 4 << 20;

// `bytes` through `stream`, or null once more than `limit` bytes come out.
async function transform(bytes, stream, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      await reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  const joined = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.length;
  }
  return joined;
}

/// The fragment that holds `text`.
export async function encodeFragment(text) {
  const bytes = new TextEncoder().encode(text);
  if (typeof CompressionStream === "function") {
    return "#z=" + toBase64Url(await transform(bytes, new CompressionStream("deflate-raw")));
  }
  return "#t=" + toBase64Url(bytes);
}

// A link holds UTF-8 alone; one cut short or damaged is refused whole
// rather than shown with a replacement character.
const utf8 = (bytes) => new TextDecoder("utf-8", { fatal: true }).decode(bytes);

/// The text a fragment holds, or null where it holds none.
export async function decodeFragment(fragment) {
  try {
    if (fragment.startsWith("#z=") && typeof DecompressionStream === "function") {
      const bytes = await transform(fromBase64Url(fragment.slice(3)),
                                    new DecompressionStream("deflate-raw"), kMaxLinkBytes);
      return bytes && utf8(bytes);
    }
    if (fragment.startsWith("#t=")) {
      const bytes = fromBase64Url(fragment.slice(3));
      return bytes.length <= kMaxLinkBytes ? utf8(bytes) : null;
    }
  } catch {
    // A damaged link: the page starts with its default input.
  }
  return null;
}
