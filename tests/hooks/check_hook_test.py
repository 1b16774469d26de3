"""The linemac-check hook of .pre-commit-hooks.yaml, run as pre-commit runs it
(its entry, its args, then the file names) on files whose names start with
'-': the clean one passes, the one with a near-directive fails with it.
Usage: check_hook_test.py HOOKS_YAML BUILD_DIR"""
import os
import shlex
import subprocess
import sys
import tempfile

try:
    import yaml
except ImportError:
    sys.exit(77)  # skipped: no yaml module with this Python

hooks, build = sys.argv[1], os.path.abspath(sys.argv[2])
hook = next(h for h in yaml.safe_load(open(hooks)) if h["id"] == "linemac-check")
command = shlex.split(hook["entry"]) + hook.get("args", [])
env = dict(os.environ, PATH=build + os.pathsep + os.environ["PATH"])
with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "-clean.lmac"), "w") as f:
        f.write("plain line\n")
    with open(os.path.join(work, "-bad.lmac"), "w") as f:
        f.write("#Macro wrong\n")
    clean = subprocess.run(command + ["-clean.lmac"], cwd=work, env=env, capture_output=True,
                           text=True)
    bad = subprocess.run(command + ["-clean.lmac", "-bad.lmac"], cwd=work, env=env,
                         capture_output=True, text=True)
if clean.returncode != 0:
    sys.exit(f"check_hook_test: -clean.lmac failed: {clean.stderr}")
if bad.returncode != 1 or "-bad.lmac:1:2: warning: '#Macro'" not in bad.stdout:
    sys.exit(f"check_hook_test: -bad.lmac gave {bad.returncode}: {bad.stdout}{bad.stderr}")
print("check_hook_test: file names that start with '-' are checked")
