#!/usr/bin/env bash
# Builds the programs and runs the main job on the small example in examples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${TEM_JOBS:-$(nproc)}" --target kalvor pelgrin sorvane
work=$(mktemp -d)
cp -r "$root/examples/." "$work/"
cd "$work"
echo "== pelgrin on $work/pelgrin/line10.tem (moving loop, X Y Z, one repeat reading)"
status=0
"$build/pelgrin" "$work/pelgrin/line10.tem" PCERR:5 SDMIN:0.01 LSPAC:200 || status=$?
ls -l "$work/pelgrin"
head -n 20 "$work/pelgrin/line10_MOM.XYZ" || true
# A failed run fails the command, after showing what it left.
if [ "$status" -ne 0 ]; then
  echo "pelgrin exit status $status" >&2
  exit "$status"
fi
echo "== sorvane on $work/sorvane/survey.par (airborne XYZ, three lines, X and Z, six channels)"
# The parameter file names its data file relative to the working folder.
cd "$work/sorvane"
"$build/sorvane" survey.par || status=$?
ls -l "$work/sorvane"
head -n 20 "$work/sorvane/survey_MOM.XYZ" || true
if [ "$status" -ne 0 ]; then
  echo "sorvane exit status $status" >&2
  exit "$status"
fi
echo "== kalvor on $work/kalvor/forward.ctl (forward run: a conductive block in a half-space under the Pelgrin example's line)"
# Kalvor writes its side files into the working folder: it runs in its own folder.
cd "$work/kalvor"
"$build/kalvor" forward.ctl || status=$?
ls -l "$work/kalvor"
echo "-- head of the data block of forward_out.mod"
grep -A 7 "EAST" forward_out.mod || true
echo "-- end of forward_out.mod.LOG"
tail -n 12 forward_out.mod.LOG || true
if [ "$status" -ne 0 ]; then
  echo "kalvor exit status $status" >&2
  exit "$status"
fi
echo "== kalvor on $work/kalvor/invert.ctl (inversion: heterogeneous host cells fitted to the block's linear-mode moments)"
# Its console goes to a file: the misfit of every report and the outcome are shown from it.
"$build/kalvor" invert.ctl > invert_console.txt || status=$?
echo "-- misfit of every report"
grep -E "ITER =|L2 \(chi-squared\)" invert_console.txt || true
echo "-- end of the console"
tail -n 6 invert_console.txt || true
echo "-- end of invert_out.mod.LOG"
tail -n 12 invert_out.mod.LOG || true
if [ "$status" -ne 0 ]; then
  echo "kalvor exit status $status" >&2
  exit "$status"
fi
