#!/usr/bin/env python3
"""Turns the strace output of one linemac run into the trace that the floor
program replays: the reads of the input and the writes of the output, in
order, one "r N" or "w N" a line. Usage: trace.py STRACE_OUTPUT INPUT OUTPUT > TRACE

The strace output comes from: strace -o FILE -e trace=openat,read,write linemac INPUT OUTPUT
"""

import re
import sys

OPEN = re.compile(r'openat\([^,]+, "(?P<path>(?:[^"\\]|\\.)*)"[^)]*\)\s+=\s+(?P<fd>\d+)')
CALL = re.compile(r'(?P<call>read|write)\((?P<fd>\d+), .*, (?P<size>\d+)\)\s+=\s+\d+')


def main():
    strace_output, input_path, output_path = sys.argv[1:4]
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
                sys.stdout.write(f"{kind} {call.group('size')}\n")


if __name__ == "__main__":
    main()
