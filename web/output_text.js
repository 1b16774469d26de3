// linemac's output bytes as text for the output pane: valid UTF-8 as it is,
// every other byte as a character of its own in a private-use block, so that
// the pane can show it as \xNN and nothing is lost or merged.

/// Where the stand-ins for bytes that are not UTF-8 start: byte B is
/// U+F700 + B.
export const kByteBase = 0xf700;

function sequenceLength(bytes, i) {
  const b = bytes[i];
  if (b < 0x80) return 1;
  let length, min;
  if (b >= 0xc2 && b <= 0xdf) [length, min] = [2, 0x80];
  else if (b >= 0xe0 && b <= 0xef) [length, min] = [3, 0x800];
  else if (b >= 0xf0 && b <= 0xf4) [length, min] = [4, 0x10000];
  else return 0;
  if (i + length > bytes.length) return 0;
  let code = b & (0xff >> (length + 1));
  for (let k = 1; k < length; k++) {
    if ((bytes[i + k] & 0xc0) !== 0x80) return 0;
    code = (code << 6) | (bytes[i + k] & 0x3f);
  }
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

/// `bytes` (a Uint8Array) as text, each byte outside valid UTF-8 as its
/// stand-in.
export function bytesToText(bytes) {
  const decoder = new TextDecoder();
  const parts = [];
  let start = 0;
  for (let i = 0; i < bytes.length;) {
    const length = sequenceLength(bytes, i);
    if (length > 0) {
      i += length;
      continue;
    }
    parts.push(decoder.decode(bytes.subarray(start, i)), String.fromCharCode(kByteBase + bytes[i]));
    start = ++i;
  }
  parts.push(decoder.decode(bytes.subarray(start)));
  return parts.join("");
}

/// How the pane shows a control character or a byte's stand-in: as \xNN,
/// which every font has, unlike the control pictures.
export function visibleByte(code) {
  if (code >= kByteBase && code < kByteBase + 0x100) {
    return "\\x" + (code - kByteBase).toString(16).toUpperCase().padStart(2, "0");
  }
  if (code === 0x0d) return "↵";  // the CR of a line's CR LF
  return "\\x" + code.toString(16).toUpperCase().padStart(2, "0");
}

/// "from line 3, body of `leave` used at line 11 ← `frame` used at line 20".
export function describeOrigin(origin) {
  let text = `from line ${origin.line}`;
  origin.uses.forEach((use, i) => {
    if (i === origin.uses.length - 1 && origin.more_uses) {
      text += ` ← … ${origin.more_uses} more use${origin.more_uses === 1 ? "" : "s"}`;
    }
    text += i === 0 ? `, body of \`${use.macro}\` used at line ${use.line}`
                    : ` ← \`${use.macro}\` used at line ${use.line}`;
  });
  return text;
}

/// The background tint of output lines that come from input line `line`.
export function tintOf(line) {
  return `hsla(${(line * 137.508) % 360}, 70%, 55%, 0.16)`;
}
