#!/usr/bin/env python3
"""Times linemac-lsp as an editor drives it, over standard input and output:
the didOpen of a generated document of LINES lines, then CHANGES changes of
one character each, timed from the change's write to its publishDiagnostics,
then HOVERS hovers over uses spread through the document, each timed to its
response, first on each use (after a change) and again on the same use.
Changes go as the server asks at initialize: a range with one character
where it takes incremental changes, the whole text where it takes only that.

Usage: lsp_bench.py [--lines=N] [--changes=N] [--hovers=N] [--whole] [--json] [SERVER]
With --whole, each change is the whole text, as a client sends it that takes
no ranges.
SERVER is build/bench/linemac-lsp by default. Prints the median and the
largest time of each step in milliseconds, and the server's processor time a
change (user and system, from /proc, steadier on a busy machine), or with
--json one object."""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time

URI = "file:///bench.lmac"
MACROS = 500


def document(lines):
    """A document of about `lines` lines: MACROS definitions of four body
    lines each, then uses of them with three plain lines after each, some
    with characters beyond ASCII; one use in a hundred names no macro, so
    that there are diagnostics to publish."""
    rng = random.Random(29)
    out = []
    for m in range(MACROS):
        out += [f"#macro m{m}", f"  first \\0 of m{m}", "  second \\1", "  ; notes: \\0, \\1",
                "  last line", "#endmacro"]
    uses = []
    k = 0
    while len(out) < lines:
        uses.append(len(out))
        name = f"m{rng.randrange(MACROS)}" if k % 100 else f"missing{k}"
        out.append(f"#usemacro {name} a{k},b{k}")
        out += [f"plain text line {k} with some words", "  mov ax, bx ; café", ""]
        k += 1
    return "\n".join(out[:lines]) + "\n", [u for u in uses if u < lines]


class Server:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.pending = b""
        self.next_id = 1

    def send(self, message):
        body = json.dumps(message, ensure_ascii=False).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        fd = self.process.stdout.fileno()
        while True:
            end = self.pending.find(b"\r\n\r\n")
            if end >= 0:
                header = self.pending[:end].decode()
                length = next(int(field.split(":")[1]) for field in header.split("\r\n")
                              if field.lower().startswith("content-length:"))
                if len(self.pending) >= end + 4 + length:
                    body = self.pending[end + 4:end + 4 + length]
                    self.pending = self.pending[end + 4 + length:]
                    return json.loads(body)
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                raise RuntimeError("the server ended")
            self.pending += chunk

    def request(self, method, params):
        request_id = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": request_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == request_id and "method" not in message:
                return message

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnostics(self, version):
        while True:
            message = self.receive()
            if (message.get("method") == "textDocument/publishDiagnostics" and
                    message["params"].get("version") == version):
                return message["params"]["diagnostics"]

    def cpu_seconds(self):
        """The server's processor time so far, user and system, where /proc
        tells it; None elsewhere."""
        try:
            with open(f"/proc/{self.process.pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            return None
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.process.wait(timeout=10)


def timed(step):
    start = time.perf_counter()
    result = step()
    return (time.perf_counter() - start) * 1000, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lines", type=int, default=100_000)
    parser.add_argument("--changes", type=int, default=50)
    parser.add_argument("--hovers", type=int, default=50)
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--whole", action="store_true",
                        help="send each change as the whole text, whatever the server takes")
    parser.add_argument("server", nargs="?", default="build/bench/linemac-lsp")
    args = parser.parse_args()

    text, uses = document(args.lines)
    lines = text.split("\n")
    server = Server(args.server)
    init = server.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    sync = init["result"]["capabilities"]["textDocumentSync"]
    incremental = (sync if isinstance(sync, int) else sync.get("change")) == 2 and not args.whole
    server.notify("initialized", {})
    open_ms, first = timed(lambda: (server.notify("textDocument/didOpen", {
        "textDocument": {"uri": URI, "languageId": "linemac", "version": 1, "text": text}}),
                                    server.diagnostics(1))[1])

    rng = random.Random(6)
    change_ms = []
    cpu_before = server.cpu_seconds()
    version = 1
    for i in range(args.changes):
        version += 1
        # A character typed into a plain line, then taken out again, so that
        # the diagnostics stay those of the document.
        line = rng.choice(uses) + 1
        if i % 2 == 0:
            column = rng.randrange(len(lines[line]) + 1)
            typed = (line, column)
            change = {"range": {"start": {"line": line, "character": column},
                                "end": {"line": line, "character": column}}, "text": "x"}
            lines[line] = lines[line][:column] + "x" + lines[line][column:]
        else:
            line, column = typed
            change = {"range": {"start": {"line": line, "character": column},
                                "end": {"line": line, "character": column + 1}}, "text": ""}
            lines[line] = lines[line][:column] + lines[line][column + 1:]
        if not incremental:
            change = {"text": "\n".join(lines)}
        params = {"textDocument": {"uri": URI, "version": version}, "contentChanges": [change]}
        ms, diagnostics = timed(lambda: (server.notify("textDocument/didChange", params),
                                         server.diagnostics(version))[1])
        if len(diagnostics) != len(first):
            sys.exit(f"change {version}: {len(diagnostics)} diagnostics, not {len(first)}")
        change_ms.append(ms)
    cpu_after = server.cpu_seconds()

    # Hovers over uses spread from the start to the end, each after a change
    # (which invalidates what the server keeps of the last one), then again.
    cold_ms, warm_ms = [], []
    step = max(1, len(uses) // max(1, args.hovers))
    for use in uses[::step][:args.hovers]:
        version += 1
        change = {"range": {"start": {"line": use + 2, "character": 0},
                            "end": {"line": use + 2, "character": 0}}, "text": ""}
        if not incremental:
            change = {"text": "\n".join(lines)}
        server.notify("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": version}, "contentChanges": [change]})
        server.diagnostics(version)
        position = {"textDocument": {"uri": URI}, "position": {"line": use, "character": 11}}
        for times in (cold_ms, warm_ms):
            ms, answer = timed(lambda: server.request("textDocument/hover", position))
            if not answer.get("result"):
                sys.exit(f"no hover on line {use}: {answer}")
            times.append(ms)
    server.close()

    def figures(times):
        if not times:
            return None
        return {"median": round(statistics.median(times), 2), "max": round(max(times), 2)}

    result = {"lines": args.lines, "bytes": len(text.encode()), "ranges": incremental,
              "open_ms": round(open_ms, 2), "change_ms": figures(change_ms),
              "change_cpu_ms": (round((cpu_after - cpu_before) * 1000 / len(change_ms), 2)
                                if change_ms and cpu_before is not None else None),
              "hover_first_ms": figures(cold_ms), "hover_again_ms": figures(warm_ms)}
    if args.json:
        print(json.dumps(result))
        return
    print(f"{args.lines} lines, {result['bytes']} bytes, "
          f"changes sent as {'ranges' if incremental else 'whole texts'}")
    print(f"didOpen → diagnostics      {result['open_ms']:9.2f} ms")
    if result["change_cpu_ms"] is not None:
        print(f"didChange, server's time   {result['change_cpu_ms']:9.2f} ms of processor a change")
    for label, key in (("didChange → diagnostics", "change_ms"),
                       ("hover, first on a use", "hover_first_ms"),
                       ("hover, again", "hover_again_ms")):
        if result[key] is None:
            continue
        print(f"{label:26} {result[key]['median']:9.2f} ms median, {result[key]['max']:.2f} max")


if __name__ == "__main__":
    main()
