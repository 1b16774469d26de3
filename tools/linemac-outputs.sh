#!/bin/sh
# linemac-outputs.sh INPUT OUTPUT [INPUT OUTPUT]...: fails, naming each, when
# an OUTPUT is not what linemac makes of its INPUT now (the pre-commit hook
# linemac-outputs). Each name is one argument, taken as it is, whatever bytes
# it holds. LINEMAC names the program (default: linemac on the PATH).
set -u
linemac=${LINEMAC:-linemac}
if [ $# -eq 0 ] || [ $(($# % 2)) -ne 0 ]; then
  echo "usage: linemac-outputs.sh INPUT OUTPUT [INPUT OUTPUT]..." >&2
  exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
while [ $# -gt 0 ]; do
  input=$1
  output=$2
  shift 2
  if [ -z "$input" ] || [ -z "$output" ]; then
    echo "linemac-outputs: an empty INPUT or OUTPUT name" >&2
    exit 2
  fi
  # linemac takes its two names as they are; it has no options.
  if ! "$linemac" "$input" "$scratch/made" >"$scratch/report"; then
    echo "linemac-outputs: linemac failed on $input:" >&2
    cat "$scratch/report" >&2
    status=1
  elif ! cmp -s -- "$scratch/made" "$output"; then
    echo "linemac-outputs: $output is stale: run 'linemac $input $output'" >&2
    status=1
  fi
done
exit $status
