#!/usr/bin/env bash
# Runs the pre-commit hooks of .pre-commit-hooks.yaml with Debian's pre-commit
# in a scratch git repository, with the default build's programs on the PATH:
# a clean commit passes, a commit with a near-directive is refused with its
# diagnostic, and one whose generated file is stale is refused too, whatever
# the files are named (a leading '-', an '=').
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tools/test-lib.sh"
export PATH="$root/build/default:$PATH" PRE_COMMIT_HOME="$scratch/cache"
repo="$scratch/repo"
mkdir -p "$repo"
cd "$repo"
git init -q
git config user.email test@example.org
git config user.name test
cat >.pre-commit-config.yaml <<YAML
repos:
  - repo: $root
    rev: $(git -C "$root" rev-parse HEAD)
    hooks:
      - id: linemac-check
      - id: linemac-outputs
        args: [--, nested.lmac, nested.out, -dash.lmac, -dash.out, a=b.lmac, a=b.out]
YAML
cp "$root/examples/nested.lmac" .
cp "$root/examples/nested.lmac" ./-dash.lmac
cp "$root/examples/nested.lmac" ./a=b.lmac
for name in nested -dash a=b; do linemac "$name.lmac" "$name.out"; done
pre-commit install >/dev/null
git add -A
git commit -q -m clean >"$scratch/clean.log" 2>&1 || { cat "$scratch/clean.log"; fail "a clean commit was refused"; }

printf '#Macro wrong\n' >bad.lmac
git add bad.lmac
if git commit -q -m bad >"$scratch/bad.log" 2>&1; then fail "a commit with a near-directive passed"; fi
grep -q "bad.lmac:1:2: warning: '#Macro' is not a directive" "$scratch/bad.log" ||
  { cat "$scratch/bad.log"; fail "no diagnostic for the refused commit"; }
git rm -q --cached bad.lmac
rm bad.lmac

printf '#Macro wrong\n' >./-bad.lmac
git add ./-bad.lmac
if git commit -q -m bad >"$scratch/dash.log" 2>&1; then fail "a commit with a near-directive in -bad.lmac passed"; fi
grep -q -- "-bad.lmac:1:2: warning: '#Macro' is not a directive" "$scratch/dash.log" ||
  { cat "$scratch/dash.log"; fail "no diagnostic for -bad.lmac"; }
git rm -q --cached ./-bad.lmac
rm ./-bad.lmac

printf 'one more line\n' >>nested.lmac
git add nested.lmac
if git commit -q -m stale >"$scratch/stale.log" 2>&1; then fail "a commit with a stale output passed"; fi
grep -q "nested.out is stale" "$scratch/stale.log" || { cat "$scratch/stale.log"; fail "no word of the stale output"; }
linemac nested.lmac nested.out
git add nested.out
git commit -q -m regenerated >"$scratch/fixed.log" 2>&1 || { cat "$scratch/fixed.log"; fail "the mended commit was refused"; }

for name in -dash a=b; do
  printf 'one more line\n' >>"./$name.lmac"
  git add "./$name.lmac"
  if git commit -q -m stale >"$scratch/stale.log" 2>&1; then fail "a commit with a stale $name.out passed"; fi
  grep -q -- "$name.out is stale" "$scratch/stale.log" || { cat "$scratch/stale.log"; fail "no word of the stale $name.out"; }
  linemac "./$name.lmac" "./$name.out"
  git add "./$name.out"
  git commit -q -m regenerated >"$scratch/fixed.log" 2>&1 || { cat "$scratch/fixed.log"; fail "the mended $name.out was refused"; }
done

# A pair that is not whole is bad usage.
if "$root/tools/linemac-outputs.sh" -- nested.lmac 2>"$scratch/usage.log"; then fail "an INPUT without its OUTPUT passed"; fi
grep -q "INPUT OUTPUT" "$scratch/usage.log" || { cat "$scratch/usage.log"; fail "no usage for a lone INPUT"; }
echo "test-precommit: a clean commit passes; a near-directive and a stale output are refused, whatever the names"
