#!/bin/sh
# tools/linemac-outputs.sh with LINEMAC set to the linemac given: up-to-date
# outputs pass and a stale one fails, whatever the names hold (a leading '-',
# an '=', a blank) after '--', and in the INPUT=OUTPUT form without it; a pair
# that is not whole is bad usage.
# Usage: outputs_test.sh LINEMAC
set -u
hook="$(cd "$(dirname "$0")/../.." && pwd)/tools/linemac-outputs.sh"
LINEMAC=$1
export LINEMAC
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
fail() {
  echo "outputs_test: $*" >&2
  exit 1
}
for name in -dash a=b 'with blank' 'back\cslash'; do
  printf '#macro m\nbody \\0\n#endmacro\n#usemacro m %s\n' "$name" >"./$name.lmac"
  "$LINEMAC" "./$name.lmac" "./$name.out" || fail "linemac failed on $name.lmac"
done
# An OUTPUT named '-' is the file of that name, never standard input.
printf 'dash\n' >./-.lmac
"$LINEMAC" ./-.lmac ./- || fail "linemac failed on -.lmac"
sh "$hook" -- -dash.lmac -dash.out a=b.lmac a=b.out 'with blank.lmac' 'with blank.out' -.lmac - </dev/null ||
  fail "up-to-date outputs failed"
printf 'one more line\n' >>./-dash.lmac
sh "$hook" -- a=b.lmac a=b.out -dash.lmac -dash.out 2>report && fail "a stale -dash.out passed"
grep -q -- "-dash.out is stale" report || { cat report; fail "no word of the stale -dash.out"; }
printf 'one more line\n' >>'./back\cslash.lmac'
sh "$hook" -- 'back\cslash.lmac' 'back\cslash.out' 2>report && fail "a stale back\\cslash.out passed"
grep -qF "back\cslash.out is stale: run 'linemac back\cslash.lmac back\cslash.out'" report ||
  { cat report; fail "the message mangles a backslash"; }
printf 'one more line\n' >>./-.lmac
"$LINEMAC" ./-.lmac /dev/stdout | sh "$hook" -- -.lmac - 2>report && fail "a stale '-' passed as standard input"
sh "$hook" './with blank.lmac=./with blank.out' || fail "the INPUT=OUTPUT form failed"
sh "$hook" ./-dash.lmac=./-dash.out 2>/dev/null && fail "a stale -dash.out passed in the INPUT=OUTPUT form"
sh "$hook" -- a=b.lmac 2>report
[ $? -eq 2 ] || fail "an INPUT without its OUTPUT is not bad usage"
grep -q "INPUT OUTPUT" report || { cat report; fail "no usage for a lone INPUT"; }
echo "outputs_test: passed"
