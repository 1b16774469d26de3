#!/bin/sh
# linemac-outputs.sh INPUT=OUTPUT...
# linemac-outputs.sh -- INPUT OUTPUT [INPUT OUTPUT]...
# Fails, naming each, when an OUTPUT is not what linemac makes of its INPUT
# now (the pre-commit hook linemac-outputs). After '--' the names come in
# pairs, each name one argument taken as it is, so any name works, one with
# '=' in it included; without '--' each argument is INPUT=OUTPUT, split at its
# first '='. LINEMAC names the program (default: linemac on the PATH).
set -u
linemac=${LINEMAC:-linemac}
# Messages go out with printf, which leaves a backslash in a name as it is.
say() { printf 'linemac-outputs: %s\n' "$1" >&2; }
usage() {
  printf '%s\n' "usage: linemac-outputs.sh INPUT=OUTPUT... | -- INPUT OUTPUT [INPUT OUTPUT]..." >&2
  exit 2
}
pairs=false
if [ $# -gt 0 ] && [ "$1" = "--" ]; then
  pairs=true
  shift
  { [ $# -eq 0 ] || [ $(($# % 2)) -ne 0 ]; } && usage
fi
[ $# -eq 0 ] && usage
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
while [ $# -gt 0 ]; do
  if $pairs; then
    input=$1
    output=$2
    shift 2
  else
    input=${1%%=*}
    output=${1#*=}
    [ "$input" = "$1" ] && { say "'$1' is not INPUT=OUTPUT"; exit 2; }
    shift
  fi
  if [ -z "$input" ] || [ -z "$output" ]; then
    say "an empty INPUT or OUTPUT name"
    exit 2
  fi
  # linemac takes its two names as they are; it has no options. cmp reads
  # standard input for '-' even after '--', so a relative name gets './'.
  case $output in
    /*) compared=$output ;;
    *) compared=./$output ;;
  esac
  if ! "$linemac" "$input" "$scratch/made" >"$scratch/report"; then
    say "linemac failed on $input:"
    cat "$scratch/report" >&2
    status=1
  elif ! cmp -s -- "$scratch/made" "$compared"; then
    say "$output is stale: run 'linemac $input $output'"
    status=1
  fi
done
exit $status
