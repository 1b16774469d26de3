"""Runs linemac for a build: run_linemac.py PROGRAM [OPTION...] INPUT OUTPUT.

PROGRAM is linemac, or linemac-map with --markers=KIND.

linemac writes into a temporary file beside OUTPUT, named anew for every run,
which is renamed into place only when linemac exits with status 0; otherwise
it is removed, linemac's report is shown and the step fails with linemac's
status. Temporary files that interrupted runs left for OUTPUT are removed
first. Only a new name or a regular file that may be written takes the
temporary file's place; anything else (a link, a directory, a device, a pipe,
a file that may not be written) is written in place, as linemac writes it,
with its report.
"""
import os
import stat
import subprocess
import sys
import tempfile


def replaceable(output):
    try:
        info = os.lstat(output)
    except FileNotFoundError:
        return True
    return stat.S_ISREG(info.st_mode) and os.access(output, os.W_OK)


def main(program, *arguments):
    *options, source, output = arguments
    directory = os.path.dirname(os.path.abspath(output))
    prefix = os.path.basename(output) + ".linemac-tmp-"
    for name in os.listdir(directory):
        if name.startswith(prefix):
            os.remove(os.path.join(directory, name))
    if not replaceable(output):
        return subprocess.run([program, *options, source, output]).returncode
    handle, temporary = tempfile.mkstemp(prefix=prefix, dir=directory)
    os.close(handle)
    status = subprocess.run([program, *options, source, temporary]).returncode
    if status != 0:
        os.remove(temporary)
        return status
    os.replace(temporary, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
