"""Runs linemac for a build: run_linemac.py PROGRAM [OPTION...] INPUT OUTPUT.

PROGRAM is linemac, or linemac-map with --markers=KIND.

linemac writes into a temporary file beside OUTPUT, named anew for every run,
which is renamed into place only when linemac exits with status 0; otherwise
it is removed, linemac's report is shown and the step fails with linemac's
status. Temporary files that interrupted runs left for OUTPUT are removed
first. Only a new name, or a regular file of the user's with one link and no
setuid or setgid bit that may be written, takes the temporary file's place,
with the file's mode or, for a new name, the one the umask leaves; anything
else (a link, a directory, a device, a pipe, a file that may not be written),
and an OUTPUT beside which no temporary file can be made, is written in
place, as linemac writes it, with its report.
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
    # A file that renaming would change otherwise than writing it: another
    # user's, one with more than one link, one with setuid or setgid bits.
    return (stat.S_ISREG(info.st_mode) and os.access(output, os.W_OK)
            and info.st_uid == os.geteuid() and info.st_nlink == 1
            and not info.st_mode & (stat.S_ISUID | stat.S_ISGID))


def remove_leftovers(directory, prefix):
    try:
        names = os.listdir(directory)
    except OSError:
        return  # a missing folder: linemac reports it
    for name in names:
        path = os.path.join(directory, name)
        try:
            if name.startswith(prefix) and stat.S_ISREG(os.lstat(path).st_mode):
                os.remove(path)
        except OSError:
            pass


def new_file_mode():
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask


def main(program, *arguments):
    *options, source, output = arguments
    in_place = [program, *options, source, output]
    directory = os.path.dirname(os.path.abspath(output))
    prefix = os.path.basename(output) + ".linemac-tmp-"
    remove_leftovers(directory, prefix)
    if not replaceable(output):
        return subprocess.run(in_place).returncode
    try:
        mode = stat.S_IMODE(os.stat(output).st_mode)
    except FileNotFoundError:
        mode = new_file_mode()
    try:
        handle, temporary = tempfile.mkstemp(prefix=prefix, dir=directory)
        os.close(handle)
    except OSError:
        # No temporary file beside OUTPUT (a missing or read-only folder, a
        # name too long): written in place, with linemac's report.
        return subprocess.run(in_place).returncode
    status = subprocess.run([program, *options, source, temporary]).returncode
    if status != 0:
        os.remove(temporary)
        return status
    try:
        os.chmod(temporary, mode)
        os.replace(temporary, output)
    except OSError:
        os.remove(temporary)
        return subprocess.run(in_place).returncode
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
