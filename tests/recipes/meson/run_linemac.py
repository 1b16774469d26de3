"""Runs linemac for a build: run_linemac.py PROGRAM [OPTION...] INPUT OUTPUT.

PROGRAM is linemac, or linemac-map with --markers=KIND.

linemac writes into a temporary file beside OUTPUT, named anew for every run,
which is renamed into place only when linemac exits with status 0; otherwise
it is removed, linemac's report is shown and the step fails with linemac's
status. Temporary files that interrupted runs left for OUTPUT are removed
first.
"""
import os
import subprocess
import sys
import tempfile


def main(program, *arguments):
    *options, source, output = arguments
    directory = os.path.dirname(os.path.abspath(output))
    prefix = os.path.basename(output) + ".linemac-tmp-"
    for name in os.listdir(directory):
        if name.startswith(prefix):
            os.remove(os.path.join(directory, name))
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
