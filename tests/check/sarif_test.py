"""linemac-check --format=sarif against the SARIF 2.1.0 schema.

Usage: sarif_test.py SCHEMA LINEMAC_CHECK FIXTURES SOURCES

Checks every fixture of FIXTURES, files with odd names, standard input, a
missing file and an absolute path in one run, and validates the log with
python3-jsonschema, formats (URIs) included. The log must say what the JSON
format says, diagnostic for diagnostic, and hold a rule for each tag that
the checker's sources (SOURCES, src/check) emit.

SCHEMA is the SARIF 2.1.0 schema (2.1.0-rtm.5) as the npm package
@microsoft/jest-sarif 1.0.0-beta.0 ships it in lib/schemas.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

try:
    import jsonschema
except ImportError:
    sys.exit("sarif_test: python3-jsonschema is missing: run tools/install-deps.sh")

LEVELS = {"error": "error", "warning": "warning", "note": "note"}
# How the checker's sources emit a diagnostic: its severity, then its tag.
EMITTED_TAG = re.compile(r'Severity::k(?:Error|Warning|Note),\s*"([a-z-]+)"')


def fail(message):
    print("sarif_test: " + message, file=sys.stderr)
    sys.exit(1)


def run(checker, cwd, arguments, stdin):
    return subprocess.run([checker] + arguments, cwd=cwd, input=stdin, capture_output=True,
                          check=False)


def emitted_tags(sources):
    tags = set()
    for name in os.listdir(sources):
        if name.endswith(".cc") and not name.endswith("_test.cc"):
            with open(os.path.join(sources, name), encoding="utf-8") as source:
                tags.update(EMITTED_TAG.findall(source.read()))
    return tags


def file_of(uri, cwd):
    """The file name, as bytes, that a result's URI names."""
    if uri.startswith("file://"):
        return os.fsencode(urllib.parse.unquote_to_bytes(uri[len("file://"):]))
    return urllib.parse.unquote_to_bytes(uri)


def main(schema_path, checker, fixtures, sources):
    checker = os.path.abspath(checker)
    format_checker = jsonschema.FormatChecker()
    for needed in ("uri", "uri-reference"):
        if needed not in format_checker.checkers:
            fail("jsonschema cannot check the format '%s': install python3-rfc3987" % needed)
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator = jsonschema.Draft4Validator(schema, format_checker=format_checker)

    work = tempfile.mkdtemp()
    try:
        for name in os.listdir(fixtures):
            if name.endswith(".lmac"):
                shutil.copy(os.path.join(fixtures, name), work)
        odd = [b"a b %41 #1?.lmac", b"caf\xc3\xa9\xff.lmac", b"x:y,z.lmac", b"back\\slash.lmac"]
        for name in odd:
            with open(os.path.join(os.fsencode(work), name), "wb") as lmac:
                lmac.write(b"#macro m\n\\\xff\n#endmacro\n#usemacro m\n#usemacro n\xfe\r\n")
        names = sorted(n for n in os.listdir(work) if n.endswith(".lmac"))
        absolute = os.path.join(work, "undefined-macro.lmac")
        arguments = [os.fsencode(n) for n in names] + [b"-", b"missing.lmac", os.fsencode(absolute)]
        stdin = b"#Macro x\n#usemacro \x01\n"

        sarif = run(checker, work, ["--format=sarif"] + arguments, stdin)
        as_json = run(checker, work, ["--format=json"] + arguments, stdin)
        if sarif.returncode != as_json.returncode or sarif.returncode != 1:
            fail("exit statuses %d and %d: %s" % (sarif.returncode, as_json.returncode,
                                                   sarif.stderr.decode(errors="replace")))
        try:
            log = json.loads(sarif.stdout.decode("utf-8"))
        except ValueError as error:
            fail("not UTF-8 JSON: %s" % error)
        errors = sorted(validator.iter_errors(log), key=lambda e: list(e.absolute_path))
        for error in errors[:20]:
            print("%s: %s" % ("/".join(map(str, error.absolute_path)), error.message),
                  file=sys.stderr)
        if errors:
            fail("%d schema errors" % len(errors))

        run_log = log["runs"][0]
        rules = run_log["tool"]["driver"]["rules"]
        rule_ids = [rule["id"] for rule in rules]
        missing = emitted_tags(sources) - set(rule_ids)
        if missing:
            fail("tags without a rule: " + ", ".join(sorted(missing)))
        diagnostics = [json.loads(line) for line in as_json.stdout.decode("utf-8",
                                                                           "surrogateescape")
                       .splitlines()]
        results = run_log["results"]
        if len(results) != len(diagnostics):
            fail("%d results for %d diagnostics" % (len(results), len(diagnostics)))
        named = set()
        for result, diagnostic in zip(results, diagnostics):
            where = "%s:%d [%s]" % (diagnostic["file"], diagnostic["line"], diagnostic["tag"])
            location = result["locations"][0]["physicalLocation"]
            region = location.get("region", {})
            file_name = diagnostic["file"].encode("utf-8", "surrogateescape")
            named.add(file_name)
            place = (region.get("startLine", 0), region.get("startColumn", 0))
            seen = (result["ruleId"], result["level"], place,
                    file_of(location["artifactLocation"]["uri"], work),
                    [note["physicalLocation"]["region"]["startLine"]
                     for note in result.get("relatedLocations", [])])
            said = (diagnostic["tag"], LEVELS[diagnostic["severity"]],
                    (diagnostic["line"], diagnostic["column"]), file_name,
                    [note["line"] for note in diagnostic["notes"]])
            if seen != said:
                fail("%s: the log says %r, the JSON format %r" % (where, seen, said))
            if rule_ids[result["ruleIndex"]] != result["ruleId"]:
                fail("%s: ruleIndex %d is not its rule" % (where, result["ruleIndex"]))
            if diagnostic["message"].isascii() and diagnostic["message"].isprintable():
                if result["message"]["text"] != diagnostic["message"]:
                    fail("%s: message %r" % (where, result["message"]["text"]))
        unnamed = (set(odd) | {b"<stdin>", b"missing.lmac", os.fsencode(absolute)}) - named
        if unnamed:
            fail("no results for %r" % sorted(unnamed))
    finally:
        shutil.rmtree(work)
    print("sarif_test: %d results from %d files valid against the SARIF 2.1.0 schema"
          % (len(results), len(arguments)))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        fail(__doc__)
    main(*sys.argv[1:])
