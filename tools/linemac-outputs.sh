#!/bin/sh
# linemac-outputs.sh INPUT=OUTPUT...: fails, naming each, when an OUTPUT is
# not what linemac makes of its INPUT now (the pre-commit hook
# linemac-outputs). LINEMAC names the program (default: linemac on the PATH).
set -u
linemac=${LINEMAC:-linemac}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for pair in "$@"; do
  input=${pair%%=*}
  output=${pair#*=}
  if [ "$input" = "$pair" ] || [ -z "$input" ] || [ -z "$output" ]; then
    echo "linemac-outputs: '$pair' is not INPUT=OUTPUT" >&2
    exit 2
  fi
  if ! "$linemac" "$input" "$scratch/made" >"$scratch/report"; then
    echo "linemac-outputs: linemac failed on $input:" >&2
    cat "$scratch/report" >&2
    status=1
  elif ! cmp -s "$scratch/made" "$output"; then
    echo "linemac-outputs: $output is stale: run 'linemac $input $output'" >&2
    status=1
  fi
done
exit $status
