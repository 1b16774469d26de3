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

async function transform(bytes, stream) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

/// The fragment that holds `text`.
export async function encodeFragment(text) {
  const bytes = new TextEncoder().encode(text);
  if (typeof CompressionStream === "function") {
    return "#z=" + toBase64Url(await transform(bytes, new CompressionStream("deflate-raw")));
  }
  return "#t=" + toBase64Url(bytes);
}

/// The text a fragment holds, or null where it holds none.
export async function decodeFragment(fragment) {
  try {
    if (fragment.startsWith("#z=") && typeof DecompressionStream === "function") {
      const bytes = await transform(fromBase64Url(fragment.slice(3)),
                                    new DecompressionStream("deflate-raw"));
      return new TextDecoder().decode(bytes);
    }
    if (fragment.startsWith("#t=")) return new TextDecoder().decode(fromBase64Url(fragment.slice(3)));
  } catch {
    // A damaged link: the page starts with its default input.
  }
  return null;
}
