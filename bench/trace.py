#!/usr/bin/env python3
"""Turns the strace output of one linemac run into the trace that the floor
program replays: the reads of the input and the writes of the output, in
order. Usage: trace.py STRACE_OUTPUT INPUT OUTPUT > TRACE

The strace output comes from: strace -o FILE -e trace=openat,read,write linemac INPUT OUTPUT

The trace is binary, so that the floor reads it in one call and parses
nothing: runs of equal calls, each as two little-endian 32-bit words, the
call's size (its top bit set for a write) and how many times it comes in a
row.
"""

import re
import struct
import sys

OPEN = re.compile(r'openat\([^,]+, "(?P<path>(?:[^"\\]|\\.)*)"[^)]*\)\s+=\s+(?P<fd>\d+)')
CALL = re.compile(r'(?P<call>read|write)\((?P<fd>\d+), .*, (?P<size>\d+)\)\s+=\s+\d+')
WRITE = 1 << 31


def calls(strace_output, input_path, output_path):
    fds = {}
    with open(strace_output) as lines:
        for line in lines:
            opened = OPEN.search(line)
            if opened and opened.group("path") in (input_path, output_path):
                fds[int(opened.group("fd"))] = "r" if opened.group("path") == input_path else "w"
                continue
            call = CALL.search(line)
            if not call:
                continue
            kind = fds.get(int(call.group("fd")))
            if kind == ("r" if call.group("call") == "read" else "w"):
                yield int(call.group("size")) | (WRITE if kind == "w" else 0)


def main():
    runs = []
    for word in calls(*sys.argv[1:4]):
        if runs and runs[-1][0] == word:
            runs[-1][1] += 1
        else:
            runs.append([word, 1])
    sys.stdout.buffer.write(b"".join(struct.pack("<II", word, count) for word, count in runs))


if __name__ == "__main__":
    main()
