#!/usr/bin/env bash
# Records what a kalvor build writes for a set of runs, and checks that another build writes the
# same bytes for every one of them on 1, 2, 4 and 8 threads (OMP_NUM_THREADS; the wait policy is
# the program's own default). Lines that report elapsed seconds or the build date and time are
# left out of the comparison.
#
#   scripts/kalvor_same_outputs.sh record BUILD REC   the examples, generated moving-loop and
#                                                     fixed-loop runs (forward and cell inversion),
#                                                     and every run of the kalvor program that the
#                                                     kalvor test program makes
#   scripts/kalvor_same_outputs.sh compare BUILD REC  runs BUILD's kalvor on every recorded case
#
# BUILD is a build folder (kalvor, test_kalvor, pelgrin and kalvor_survey in it); REC a folder
# for the recordings. Exit status 1 when any output differs.
set -euo pipefail
mode=${1:?record or compare}
build=$(cd "${2:?build folder}" && pwd)
mkdir -p "${3:?recording folder}"
rec=$(cd "$3" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

# One case: REC/NAME/{in/, args, stdin, out/, stdout.txt, rc}.
run_case() {  # name dir args...
  local name=$1 dir=$2
  shift 2
  local c=$rec/$name
  rm -rf "$c"
  mkdir -p "$c"
  cp -a "$dir" "$c/in"
  printf '%s\n' "$@" >"$c/args"
  : >"$c/stdin"
  local rc=0
  (cd "$dir" && "$build/kalvor" "$@" <"$c/stdin" >"$c/stdout.txt" 2>/dev/null) || rc=$?
  echo "$rc" >"$c/rc"
  cp -a "$dir" "$c/out"
}

if [ "$mode" = record ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for ctl in forward invert; do
    mkdir -p "$work/example_$ctl"
    cp "$root/examples/kalvor/"* "$work/example_$ctl/"
    run_case "example_$ctl" "$work/example_$ctl" "$ctl.ctl"
  done
  for run_case_args in "moving forward 1600 40" "fixed forward 6400 60" "moving cells 400 20" "fixed cells 900 30"; do
    read -r loop run cols st <<<"$run_case_args"
    name=gen_${loop}_${run}_${cols}x${st}
    "$build/kalvor_survey" "$work/$name" "$loop" "$run" "$cols" "$st"
    run_case "$name" "$work/$name" run.ctl
  done
  # The test program runs a stand-in kalvor beside a copy of itself that records each run.
  bin=$work/bin
  mkdir -p "$bin"
  cp "$build/test_kalvor" "$build/pelgrin" "$bin/"
  cat >"$bin/kalvor" <<EOF
#!/usr/bin/env bash
n=\$(mktemp -d "$rec/test_XXXXXX")
cp -a . "\$n/in"
printf '%s\n' "\$@" >"\$n/args"
cat >"\$n/stdin"
rc=0
"$build/kalvor" "\$@" <"\$n/stdin" >"\$n/stdout.txt" 2>/dev/null || rc=\$?
echo "\$rc" >"\$n/rc"
cp -a . "\$n/out"
cat "\$n/stdout.txt"
exit "\$rc"
EOF
  chmod +x "$bin/kalvor"
  rm -rf "$rec"/test_*
  OMP_WAIT_POLICY=PASSIVE "$bin/test_kalvor" --gtest_brief=1 >/dev/null || true
  echo "recorded $(ls "$rec" | wc -l) cases in $rec"
  exit 0
fi

# The bytes of a file without the lines that carry times or the build stamp.
steady() { grep -a -v -e 'runtime:' -e 'Elapsed time:' -e 'build date' -e 'build time' "$1" || true; }

fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for c in "$rec"/*/; do
  c=${c%/}
  name=$(basename "$c")
  mapfile -t args <"$c/args"
  [ "${args[*]}" = "" ] && args=()
  for t in 1 2 4 8; do
    run=$work/run
    rm -rf "$run"
    cp -a "$c/in" "$run"
    rc=0
    (cd "$run" && env -u OMP_WAIT_POLICY OMP_NUM_THREADS=$t "$build/kalvor" "${args[@]}" <"$c/stdin" \
      >"$work/stdout.txt" 2>/dev/null) || rc=$?
    bad=""
    [ "$rc" = "$(cat "$c/rc")" ] || bad="$bad status($rc)"
    cmp -s <(steady "$c/stdout.txt") <(steady "$work/stdout.txt") || bad="$bad console"
    # console.txt in a test's folder is that test's capture of the console: compared above.
    while IFS= read -r f; do
      [ "$f" = console.txt ] && continue
      if [ ! -f "$run/$f" ]; then bad="$bad missing:$f"; continue; fi
      cmp -s <(steady "$c/out/$f") <(steady "$run/$f") || bad="$bad $f"
    done < <(cd "$c/out" && find . -type f -printf '%P\n' | sort)
    while IFS= read -r f; do
      [ -f "$c/out/$f" ] || bad="$bad extra:$f"
    done < <(cd "$run" && find . -type f -printf '%P\n' | sort)
    if [ -n "$bad" ]; then
      echo "DIFFERS $name on $t threads:$bad"
      fail=1
    fi
  done
done
n=$(ls -d "$rec"/*/ | wc -l)
[ "$fail" = 0 ] && echo "same outputs: $n cases on 1, 2, 4 and 8 threads"
exit "$fail"
