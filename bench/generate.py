#!/usr/bin/env python3
"""Writes the benchmark workloads, each in linemac's syntax and in the syntax
of the peers it is compared with (GNU m4 with -P, gpp), with equal output
lines, and DIR/units: how many uses each workload of uses holds, for the
instructions a use. Usage: generate.py [--scale=S] DIR [WORKLOAD...], where S
multiplies the sizes (1 by default; the line lengths stay)."""

import argparse
import os
import random

PASSTHROUGH_BYTES = 100_000_000
USES = 1_000_000
MACROS = 100_000
USES_PER_MACRO = 10
DEPTH = 100_000
LONG_LINES = 1_000
LONG_LINE_BYTES = 100_000
BODY_LINES = 1_000
BODY_USES = 1_000
DROPPED_BYTES = 100_000_000
SCALED = ("PASSTHROUGH_BYTES", "USES", "MACROS", "DEPTH", "LONG_LINES", "BODY_LINES", "BODY_USES",
          "DROPPED_BYTES")


def write(path, lines):
    with open(path, "w", newline="\n") as out:
        out.writelines(line + "\n" for line in lines)


def passthrough():
    line = "".join(chr(ord("a") + i % 26) for i in range(59))
    lines = [line] * (PASSTHROUGH_BYTES // 60)
    return {"linemac": lines, "m4": lines, "gpp": lines}


def body(tag):
    # The same three lines in each syntax: argument 0 and argument 1.
    return {
        "linemac": [f"first{tag} \\0", "second \\1", "third \\0 \\1"],
        "m4": f"first{tag} $1\nsecond $2\nthird $1 $2",
        "gpp": f"first{tag} x\\\nsecond y\\\nthird x y",
    }


def define(name, tag):
    b = body(tag)
    return {
        "linemac": [f"#macro {name}", *b["linemac"], "#endmacro"],
        "m4": [f"m4_define(`{name}', `{b['m4']}')m4_dnl"],
        "gpp": [f"#define {name}(x,y) {b['gpp']}"],
    }


def use(name, a, b):
    return {"linemac": [f"#usemacro {name} {a},{b}"], "m4": [f"{name}({a},{b})"],
            "gpp": [f"{name}({a},{b})"]}


def join(parts):
    out = {"linemac": [], "m4": [], "gpp": []}
    for part in parts:
        for tool, lines in part.items():
            out[tool].extend(lines)
    return out


def expansion():
    return join([define("m", "")] + [use("m", f"a{i}", f"b{i}") for i in range(USES)])


def many_macros():
    rng = random.Random(1)
    uses = [i for i in range(MACROS) for _ in range(USES_PER_MACRO)]
    rng.shuffle(uses)
    return join([define(f"m{i}", str(i)) for i in range(MACROS)] +
                [use(f"m{n}", f"a{k}", "b") for k, n in enumerate(uses)])


def deep_nesting():
    lm, m4, gpp = [], [], []
    for i in range(1, DEPTH):
        lm += [f"#macro n{i}", f"#usemacro n{i + 1}", "#endmacro"]
        # The empty quotes after the call keep each level's text open while
        # the next expands, as linemac keeps each body open: m4 nests
        # instead of calling in tail position.
        m4.append(f"m4_define(`n{i}', `n{i + 1}`'')m4_dnl")
        gpp.append(f"#define n{i} n{i + 1}")
    lm += [f"#macro n{DEPTH}", "bottom", "#endmacro", "#usemacro n1"]
    m4 += [f"m4_define(`n{DEPTH}', `bottom')m4_dnl", "n1"]
    gpp += [f"#define n{DEPTH} bottom", "n1"]
    return {"linemac": lm, "m4": m4, "gpp": gpp}


def long_lines():
    rng = random.Random(2)
    lm = ["#macro w", "(\\0)", "#endmacro"]
    m4 = ["m4_define(`w', `($1)')m4_dnl"]
    gpp = ["#define w(x) (x)"]
    # No w, x, y or z: the text never holds a word that m4 or gpp would take
    # for the macro w.
    pool = "".join(rng.choice("abcdefghijklmnopqrstuv ") for _ in range(1 << 20))
    for i in range(LONG_LINES):
        start = rng.randrange(len(pool) - LONG_LINE_BYTES)
        text = "x" + pool[start:start + LONG_LINE_BYTES - 2] + "x"
        if i % 2:
            lm.append(f"#usemacro w {text}")
            m4.append(f"w({text})")
            gpp.append(f"w({text})")
        else:
            lm.append(text)
            m4.append(text)
            gpp.append(text)
    return {"linemac": lm, "m4": m4, "gpp": gpp}


def large_body():
    # One body of 1,000 lines, each with both markers, used 1,000 times.
    lm = ["#macro big"] + [f"line {i} of \\0 and \\1" for i in range(BODY_LINES)] + ["#endmacro"]
    m4 = ["m4_define(`big', `" + "\n".join(f"line {i} of $1 and $2" for i in range(BODY_LINES)) +
          "')m4_dnl"]
    gpp = ["#define big(x,y) " + "\\\n".join(f"line {i} of x and y" for i in range(BODY_LINES))]
    for k in range(BODY_USES):
        lm.append(f"#usemacro big a{k},b{k}")
        m4.append(f"big(a{k},b{k})")
        gpp.append(f"big(a{k},b{k})")
    return {"linemac": lm, "m4": m4, "gpp": gpp}


def dropped():
    # Mostly comment lines that each tool drops whole (m4's dnl, gpp's
    # comments, given in dropped.gpp.options); of every ten lines one is
    # ordinary and one empty, as in a commented source file. linemac drops
    # an empty line; the peers, which keep one, get the shortest line they
    # drop in its place.
    text = "".join(chr(ord("a") + i % 26) for i in range(57))
    kept = "".join(chr(ord("a") + i % 26) for i in range(59))
    count = DROPPED_BYTES // 60

    def lines(comment, empty):
        return [kept if i % 10 == 0 else empty if i % 10 == 5 else comment for i in range(count)]

    return {"linemac": lines("# " + text, ""), "m4": lines("m4_dnl " + text, "m4_dnl"),
            "gpp": lines("# " + text, "# ")}


# Command-line options a peer needs for a workload, beside its input.
OPTIONS = {("dropped", "gpp"): '+c "# " "\\n"'}


# The uses in each workload of uses: its instructions are counted a use, the
# others' a byte of input.
def units():
    return {"expansion": USES, "large-body": BODY_USES, "many-macros": MACROS * USES_PER_MACRO}


WORKLOADS = {
    "passthrough": passthrough,
    "expansion": expansion,
    "many-macros": many_macros,
    "deep-nesting": deep_nesting,
    "long-lines": long_lines,
    "large-body": large_body,
    "dropped": dropped,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scale", type=float, default=1)
    parser.add_argument("dir")
    parser.add_argument("workloads", nargs="*", metavar="WORKLOAD")
    args = parser.parse_args()
    for name in args.workloads:
        if name not in WORKLOADS:
            parser.error(f"no workload {name} ({', '.join(WORKLOADS)})")
    for name in SCALED:
        globals()[name] = max(1, round(globals()[name] * args.scale))
    out_dir = args.dir
    os.makedirs(out_dir, exist_ok=True)
    names = args.workloads or list(WORKLOADS)
    with open(os.path.join(out_dir, "units"), "w") as out:
        out.writelines(f"{name} {count}\n" for name, count in units().items() if name in names)
    for name in names:
        for tool, lines in WORKLOADS[name]().items():
            write(os.path.join(out_dir, f"{name}.{tool}"), lines)
            if (name, tool) in OPTIONS:
                with open(os.path.join(out_dir, f"{name}.{tool}.options"), "w") as out:
                    out.write(OPTIONS[(name, tool)])


if __name__ == "__main__":
    main()
