# Shell helpers of the test scripts in tools/, sourced after their cd to the
# project's root.

# fail MESSAGE...: says what went wrong, under the script's name, and ends it.
fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}

# same OUTPUT EXPECTED: equal but for the CR of each line end.
same() {
  cmp -s <(tr -d '\r' <"$1") "$2" || fail "$1 differs from $2"
}
