#!/usr/bin/env bash
# Runs the Make and Meson recipes of the README (tests/recipes) with the
# linemac of the default build, on copies of the examples: the README shows
# the recipe files as they are; the outputs must be the expected ones, a
# second build must do nothing, a failing input must fail every later build
# too and leave neither an output nor a temporary file, a run that an
# interrupted build left going cannot get in the way of the rebuild, and an
# output that is a link, a FIFO or a device is written in place, as linemac
# writes it. The last two hold for the CMake function's script too; the
# CMake recipe that shares macros through a file put before each input
# builds, and GNU as through the function's launcher names the uses.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linemac="$PWD/build/default/linemac"
linemac_map="$PWD/build/default/linemac-map"
scratch=$(mktemp -d)
orphans=()
cleanup() {
  for pid in "${orphans[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

source "$root/tools/test-lib.sh"

marked() {  # marked OUTPUT EXPECTED INPUT: line markers naming INPUT, and EXPECTED without them
  grep -q "^# [0-9]* \".*$3\"" "$1" || fail "$1 has no markers naming $3"
  cmp -s <(grep -v '^# [0-9]* "' "$1" | tr -d '\r') "$2" || fail "$1 with its markers out differs from $2"
}

# shown FILE: the README's code block after the line "From `FILE`:" is FILE.
shown() {
  awk -v from="From \`$1\`:" '
    $0 == from { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' README.md >"$scratch/shown"
  cmp -s "$scratch/shown" "$1" || { diff "$scratch/shown" "$1" >&2 || true; fail "README shows $1 otherwise"; }
}

# interrupted DIR COMMAND...: COMMAND makes DIR/interrupted.out from
# DIR/interrupted.lmac. It is started on an input that never ends and killed,
# but not its linemac, which goes on holding its temporary file, as after an
# interrupted build. Run again on a real input, it must succeed and leave no
# temporary file behind.
interrupted() {
  local dir=$1 pid
  shift
  rm -f "$dir/interrupted.lmac" "$dir/interrupted.out"
  mkfifo "$dir/interrupted.lmac"
  exec 3<>"$dir/interrupted.lmac"
  printf 'first line\n' >&3
  (cd "$dir" && exec "$@") >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    ls "$dir" | grep -q 'interrupted.out.*tmp' && break
    sleep 0.1
  done
  ls "$dir" | grep -q 'interrupted.out.*tmp' || fail "$*: linemac never started"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  # What goes on in DIR: linemac, and for make the shell of its recipe.
  for process in $(pgrep -f 'interrupted' || true); do
    [ "$(readlink "/proc/$process/cwd")" = "$dir" ] && orphans+=("$process")
  done
  rm -f "$dir/interrupted.lmac"
  cp examples/swap.lmac "$dir/interrupted.lmac"
  (cd "$dir" && "$@") >"$scratch/rebuild.log" 2>&1 || { cat "$scratch/rebuild.log"; fail "$*: the rebuild failed"; }
  same "$dir/interrupted.out" examples/swap.out
  ! ls "$dir" | grep -q 'interrupted.out.*tmp' || fail "$*: a temporary file was left: $(ls "$dir")"
  exec 3>&-
  rm -f "$dir/interrupted.lmac" "$dir/interrupted.out"
}

# special OUTPUT SOURCE COMMAND...: COMMAND makes OUTPUT from SOURCE, a copy
# of examples/swap.lmac, whatever their times. With OUTPUT a link, a FIFO and a character device in
# turn, it writes into each in place, as linemac does: the link's target, the
# FIFO's reader and the device get the output, each stays what it was, and no
# temporary file is left.
special() {
  local output=$1 source=$2 reader
  shift 2
  cp examples/swap.lmac "$source"
  rm -f "$output" "$scratch/target"
  echo old >"$scratch/target"
  ln -s "$scratch/target" "$output"
  "$@" >"$scratch/special.log" 2>&1 || { cat "$scratch/special.log"; fail "$*: a link as output failed"; }
  [ -L "$output" ] || fail "$*: the link was replaced"
  same "$scratch/target" examples/swap.out
  rm -f "$output"
  mkfifo "$output"
  timeout 20 cat "$output" >"$scratch/got" &
  reader=$!
  timeout 20 "$@" >"$scratch/special.log" 2>&1 || { cat "$scratch/special.log"; fail "$*: a FIFO as output failed"; }
  wait "$reader" || { cat "$scratch/special.log"; fail "$*: the FIFO's reader got nothing"; }
  [ -p "$output" ] || fail "$*: the FIFO was replaced"
  same "$scratch/got" examples/swap.out
  if mknod "$scratch/device" c 1 3 2>/dev/null; then
    rm -f "$output" "$scratch/device"
    mknod "$output" c 1 3
      "$@" >"$scratch/special.log" 2>&1 || { cat "$scratch/special.log"; fail "$*: a device as output failed"; }
    [ -c "$output" ] || fail "$*: the device was replaced"
  fi
  rm -f "$output" "$source"
  ! ls "$(dirname "$output")" | grep -q 'tmp' || fail "$*: a temporary file was left: $(ls "$(dirname "$output")")"
}

runaway='#macro r
#usemacro r
#endmacro
#usemacro r
'

# Make
shown tests/recipes/make/Makefile
make_dir="$scratch/make"
mkdir -p "$make_dir"
cp tests/recipes/make/Makefile examples/swap.lmac examples/nested.lmac "$make_dir/"
cp examples/swap.lmac "$make_dir/-dash.lmac"  # a name that starts with '-' is a name
make -C "$make_dir" LINEMAC="$linemac" >/dev/null
same "$make_dir/swap.out" examples/swap.out
same "$make_dir/nested.out" examples/nested.out
same "$make_dir/-dash.out" examples/swap.out
make -C "$make_dir" LINEMAC="$linemac" | grep -q "Nothing to be done" || fail "make: a second run did work"
touch "$make_dir/swap.out.tmp-4242"  # left by a run that was killed
touch "$make_dir/swap.lmac"
make -C "$make_dir" LINEMAC="$linemac" >/dev/null
[ ! -e "$make_dir/swap.out.tmp-4242" ] || fail "make: a stale temporary file was kept"
mkdir "$make_dir/broken.lmac"  # a directory: linemac cannot read it
if make -C "$make_dir" LINEMAC="$linemac" >"$scratch/make.log" 2>&1; then
  fail "make: a failing input did not fail the build"
fi
grep -q "File access denied." "$scratch/make.log" || { cat "$scratch/make.log"; fail "make: no report"; }
! ls "$make_dir" | grep -q '^broken.out' || fail "make: a failed run left files: $(ls "$make_dir")"
rmdir "$make_dir/broken.lmac"
# A link written in place by a run that fails stays a link, as with linemac,
# and the next run tries again.
echo old >"$scratch/linked-target"
touch -d @1 "$scratch/linked-target"
ln -s "$scratch/linked-target" "$make_dir/linked.out"
printf '%s' "$runaway" >"$make_dir/linked.lmac"
for run in 1 2; do
  if make -C "$make_dir" LINEMAC="$linemac" linked.out >"$scratch/make.log" 2>&1; then
    fail "make: a failing run through a link did not fail the build"
  fi
  [ -L "$make_dir/linked.out" ] || { cat "$scratch/make.log"; fail "make: a link written in place was deleted"; }
  grep -q "Stack overflow." "$scratch/make.log" || { cat "$scratch/make.log"; fail "make: run $run through a link gave no report"; }
done
rm -f "$make_dir/linked.lmac" "$make_dir/linked.out"
interrupted "$make_dir" make LINEMAC="$linemac"
special "$make_dir/special.out" "$make_dir/special.lmac" make -B -C "$make_dir" LINEMAC="$linemac" special.out
make -C "$make_dir" clean >/dev/null
# No linemac to be found: a message that says so, not the input run as a command.
if make -C "$make_dir" LINEMAC=no-such-linemac >"$scratch/make.log" 2>&1; then
  fail "make: a missing linemac did not fail the build"
fi
grep -q "no-such-linemac is not on the PATH" "$scratch/make.log" || { cat "$scratch/make.log"; fail "make: no message for a missing linemac"; }
# A change of mode remakes every output, and a change back too; the same
# mode again does nothing.
make -C "$make_dir" LINEMAC="$linemac" >/dev/null
make -C "$make_dir" LINEMAC_MAP="$linemac_map" LINEMAC_MARKERS=gas >/dev/null
marked "$make_dir/swap.out" examples/swap.out swap.lmac
marked "$make_dir/-dash.out" examples/swap.out -dash.lmac
make -C "$make_dir" LINEMAC_MAP="$linemac_map" LINEMAC_MARKERS=gas | grep -q "Nothing to be done" ||
  fail "make: a second run with markers did work"
make -C "$make_dir" LINEMAC_MAP="$linemac_map" LINEMAC_MARKERS=nasm >/dev/null
grep -q '^%line 3+1 `swap.lmac`' "$make_dir/swap.out" || fail "make: a new marker kind did not remake swap.out"
make -C "$make_dir" LINEMAC="$linemac" >/dev/null
same "$make_dir/swap.out" examples/swap.out
same "$make_dir/nested.out" examples/nested.out
echo "test-recipes: make: as the README shows it; outputs, no second run, failures leave nothing, an interrupted run is no obstacle, special outputs, line markers, a change of mode remakes"

# Meson
shown tests/recipes/meson/meson.build
shown tests/recipes/meson/run_linemac.py
meson_dir="$scratch/meson"
mkdir -p "$meson_dir/bin"
cp tests/recipes/meson/meson.build tests/recipes/meson/run_linemac.py examples/swap.lmac examples/nested.lmac "$meson_dir/"
ln -s "$linemac" "$meson_dir/bin/linemac"
PATH="$meson_dir/bin:$PATH" meson setup "$meson_dir/build" "$meson_dir" >/dev/null
meson compile -C "$meson_dir/build" >/dev/null
same "$meson_dir/build/swap.out" examples/swap.out
same "$meson_dir/build/nested.out" examples/nested.out
ninja -C "$meson_dir/build" | grep -q "no work to do" || fail "meson: a second build did work"
# A run that fails after writing part of its output: the good output stays,
# and every later build fails again instead of taking it for up to date.
printf '%s' "partial
$runaway" >"$meson_dir/nested.lmac"
for attempt in 1 2; do
  if ninja -C "$meson_dir/build" >"$scratch/ninja.log" 2>&1; then
    cat "$scratch/ninja.log"
    fail "meson: build $attempt after a failing input succeeded"
  fi
  grep -q "Stack overflow." "$scratch/ninja.log" || { cat "$scratch/ninja.log"; fail "meson: no report"; }
  same "$meson_dir/build/nested.out" examples/nested.out
  ! ls "$meson_dir/build" | grep -q 'tmp' || fail "meson: a failed run left files: $(ls "$meson_dir/build")"
done
interrupted "$meson_dir" python3 "$root/tests/recipes/meson/run_linemac.py" "$linemac" interrupted.lmac interrupted.out
special "$meson_dir/special.out" "$meson_dir/special.lmac" python3 "$root/tests/recipes/meson/run_linemac.py" \
  "$linemac" "$meson_dir/special.lmac" "$meson_dir/special.out"
# The same recipe with line markers.
cp examples/nested.lmac "$meson_dir/nested.lmac"
sed -i "s/^markers = ''$/markers = 'gas'/" "$meson_dir/meson.build"
ln -s "$linemac_map" "$meson_dir/bin/linemac-map"
PATH="$meson_dir/bin:$PATH" meson setup "$meson_dir/marked" "$meson_dir" >/dev/null
meson compile -C "$meson_dir/marked" >/dev/null
marked "$meson_dir/marked/nested.out" examples/nested.out nested.lmac
# The wrapper's own failures are linemac's: an OUTPUT in a missing folder
# gets linemac's report, a directory in the temporary files' place is no
# leftover to remove, and outputs get the modes linemac gives them.
wrapper="$root/tests/recipes/meson/run_linemac.py"
cp examples/swap.lmac "$meson_dir/modes.lmac"
status=0
python3 "$wrapper" "$linemac" "$meson_dir/modes.lmac" "$meson_dir/missing/out" >"$scratch/wrapper.log" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "Invalid filename" "$scratch/wrapper.log" && ! grep -q Traceback "$scratch/wrapper.log" ||
  { cat "$scratch/wrapper.log"; fail "meson: an output in a missing folder gave no report of linemac's"; }
mkdir "$meson_dir/modes.out.linemac-tmp-dir"
for mask in 022 077 027; do
  for program in "$linemac" "$linemac_map --markers=gas"; do
    rm -f "$meson_dir/modes.out"
    # shellcheck disable=SC2086 # the program's words
    (umask $mask && python3 "$wrapper" $program "$meson_dir/modes.lmac" "$meson_dir/modes.out") ||
      fail "meson: a directory among the temporary files failed the run"
    [ "$(stat -c %a "$meson_dir/modes.out")" = "$(printf '%o' $((0666 & ~0$mask)))" ] ||
      fail "meson: under umask $mask, $program made a new output of mode $(stat -c %a "$meson_dir/modes.out")"
  done
done
chmod 604 "$meson_dir/modes.out"
python3 "$wrapper" "$linemac" "$meson_dir/modes.lmac" "$meson_dir/modes.out" || fail "meson: a second run failed"
[ "$(stat -c %a "$meson_dir/modes.out")" = 604 ] || fail "meson: an output's mode was not kept"
same "$meson_dir/modes.out" examples/swap.out
rm -rf "$meson_dir/modes.lmac" "$meson_dir/modes.out" "$meson_dir/modes.out.linemac-tmp-dir"
echo "test-recipes: meson: as the README shows it; outputs, no second run, failures fail every build and leave nothing, an interrupted run is no obstacle, special outputs, line markers"

# CMake: macros shared through a file put before each input, with the
# installed package.
shown tests/recipes/cmake/CMakeLists.txt
shared_dir="$scratch/shared"
mkdir -p "$shared_dir/source"
cmake --install build/default --prefix "$shared_dir/prefix" >/dev/null
cp tests/recipes/cmake/CMakeLists.txt "$shared_dir/source/"
printf '#macro pair\n\\0 \\1\n\\1 \\0\n#endmacro\n' >"$shared_dir/source/common.lmac"
printf 'regs:\n#usemacro pair ax,bx\n' >"$shared_dir/source/regs.lmac"
printf '#usemacro pair 60h,64h\n' >"$shared_dir/source/ports.lmac"
cmake -S "$shared_dir/source" -B "$shared_dir/build" -G Ninja "-DCMAKE_PREFIX_PATH=$shared_dir/prefix" >/dev/null
cmake --build "$shared_dir/build" >/dev/null
same "$shared_dir/build/regs.out" <(printf 'regs:\nax bx\nbx ax\n')
same "$shared_dir/build/ports.out" <(printf '60h 64h\n64h 60h\n')
cmake --build "$shared_dir/build" | grep -q "no work to do" || fail "cmake: a second build did work"
# A change of the shared macros remakes both outputs.
sed -i 's/^\\1 \\0$/swapped/' "$shared_dir/source/common.lmac"
cmake --build "$shared_dir/build" >/dev/null
same "$shared_dir/build/regs.out" <(printf 'regs:\nax bx\nswapped\n')
same "$shared_dir/build/ports.out" <(printf '60h 64h\nswapped\n')
echo "test-recipes: cmake: as the README shows it; macros shared by a file put before each input"
# CMake: GNU as through the launcher that linemac_preprocess() gives, its
# messages naming the input's lines and the uses; a good input assembles.
shown tests/recipes/launcher/CMakeLists.txt
launcher_dir="$scratch/launcher"
mkdir -p "$launcher_dir/source"
cp tests/recipes/launcher/CMakeLists.txt tests/map/ops.lmac "$launcher_dir/source/"
cmake -S "$launcher_dir/source" -B "$launcher_dir/build" -G Ninja "-DCMAKE_PREFIX_PATH=$shared_dir/prefix" >/dev/null
if cmake --build "$launcher_dir/build" >"$scratch/launcher.log" 2>&1; then
  fail "cmake: an assembler error did not fail the build"
fi
for use in 11 15; do
  grep -q "^$launcher_dir/source/ops.lmac:$use: note: in the expansion of 'leave' used here\$" "$scratch/launcher.log" ||
    { cat "$scratch/launcher.log"; fail "cmake: the launcher named no use on line $use"; }
done
[ "$(grep -c "^$launcher_dir/source/ops.lmac:4: Error: no such instruction" "$scratch/launcher.log")" = 2 ] ||
  { cat "$scratch/launcher.log"; fail "cmake: the launcher did not name the body line twice"; }
sed -i 's/rett/ret/' "$launcher_dir/source/ops.lmac"
cmake --build "$launcher_dir/build" >"$scratch/launcher.log" 2>&1 || { cat "$scratch/launcher.log"; fail "cmake: a good input did not assemble"; }
[ -f "$launcher_dir/build/ops.o" ] || fail "cmake: no object"
echo "test-recipes: cmake: as the README shows it; GNU as through linemac_preprocess()'s launcher names the uses"

# The CMake function's script, run as its custom command runs it.
cmake_dir="$scratch/cmake"
mkdir -p "$cmake_dir"
interrupted "$cmake_dir" cmake "-DLINEMAC=$linemac" "-DINPUT=$cmake_dir/interrupted.lmac" \
  "-DOUTPUT=$cmake_dir/interrupted.out" -P "$root/cmake/LinemacRun.cmake"
special "$cmake_dir/special.out" "$cmake_dir/special.lmac" cmake "-DLINEMAC=$linemac" \
  "-DINPUT=$cmake_dir/special.lmac" "-DOUTPUT=$cmake_dir/special.out" -P "$root/cmake/LinemacRun.cmake"
echo "test-recipes: cmake: an interrupted run is no obstacle, special outputs"
# An OUTPUT whose name leaves no room for a temporary file's is written in
# place by every recipe, as linemac writes it.
long=$(printf 'n%.0s' $(seq 246))
cp examples/swap.lmac "$make_dir/$long.lmac"
make -C "$make_dir" LINEMAC="$linemac" "$long.out" >"$scratch/long.log" 2>&1 || { cat "$scratch/long.log"; fail "make: a long name failed"; }
same "$make_dir/$long.out" examples/swap.out
rm -f "$make_dir/$long.out"
python3 "$root/tests/recipes/meson/run_linemac.py" "$linemac" "$make_dir/$long.lmac" "$make_dir/$long.out" >"$scratch/long.log" 2>&1 ||
  { cat "$scratch/long.log"; fail "meson: a long name failed"; }
same "$make_dir/$long.out" examples/swap.out
rm -f "$make_dir/$long.out"
cmake "-DLINEMAC=$linemac" "-DINPUT=$make_dir/$long.lmac" "-DOUTPUT=$make_dir/$long.out" -P "$root/cmake/LinemacRun.cmake" >"$scratch/long.log" 2>&1 ||
  { cat "$scratch/long.log"; fail "cmake: a long name failed"; }
same "$make_dir/$long.out" examples/swap.out
rm -f "$make_dir/$long.out" "$make_dir/$long.lmac"
! ls "$make_dir" | grep -q 'tmp' || fail "a long name left a temporary file: $(ls "$make_dir")"
echo "test-recipes: make, meson, cmake: a name too long for a temporary file"
