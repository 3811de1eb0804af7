#!/usr/bin/env bash
# Records what a kalvor build writes for a set of runs, and checks that another build writes the
# same bytes for every one of them on 1, 2, 4 and 8 threads (OMP_NUM_THREADS; the wait policy is
# the program's own default). Lines that report elapsed seconds or the build date and time are
# left out of the comparison.
#
#   scripts/kalvor_same_outputs.sh record BUILD REC   the examples, generated moving-loop and
#                                                     fixed-loop runs (forward and cell inversion),
#                                                     and every run of the kalvor program that the
#                                                     kalvor test program makes, but for the runs
#                                                     its kill tests stop at a chosen system call
#                                                     (a killed run has no end to compare) and
#                                                     those it makes as another user or group, in
#                                                     a mount namespace of their own or under a
#                                                     tracer such as strace, which may make a
#                                                     system call fail (a replay here would not
#                                                     run as they ran; they are only passed on to
#                                                     kalvor)
#   scripts/kalvor_same_outputs.sh compare BUILD REC  runs BUILD's kalvor on every recorded case
#
# BUILD is a build folder (kalvor, test_kalvor, pelgrin and kalvor_survey in it); REC a folder
# for the recordings. Exit status 1 when any output differs.
#
# A run is replayed as it was recorded: in a copy of its folder as the run found it, with its
# arguments and standard input, and under the file-size limit it had (RLIMIT_FSIZE, soft and
# hard, in bytes; replayed with prlimit from util-linux) with SIGXFSZ ignored when it was, as
# in the tests that make writes fail. The console is taken through a pipe, which the limit
# does not touch. Symbolic links (one to /dev/full among them) are copied as links.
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
  # Under a tracer every run of the tests would be passed on and none recorded.
  if [ "$(awk '/^TracerPid:/ { print $2 }' /proc/$$/status)" != 0 ]; then
    echo "record cannot run under a tracer: the stand-in would record none of the tests' runs" >&2
    exit 2
  fi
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
  # The test program runs a stand-in kalvor beside a copy of itself that records each run. A
  # test may start it under a file-size limit that it and everything it starts inherit and
  # cannot lift, so it writes no file of the recording itself: it asks this script (over the
  # pipe req: "copy SRC DST", or "save DST" with the bytes then sent down the pipe data) and
  # reads one line from the pipe ack when it is done. This script holds req and ack open for
  # reading and writing throughout, so no request or reply is lost between two openings.
  # The stand-in records only the runs made as this script runs: the same user, group and
  # supplementary groups, the same mount namespace (files mounted over a run's folder are not
  # in the copy of it a replay starts from), and no tracer (TracerPid 0 in the status of the
  # stand-in's own shell; a tracer such as strace may make a call of the run fail, which a
  # replay would not). It passes any other run on to kalvor, which a run as another user can
  # start: the stand-in is open to all, the pipes to this user alone.
  bin=$work/bin
  mkdir -p "$bin"
  cp "$build/test_kalvor" "$build/pelgrin" "$bin/"
  chmod 711 "$work"
  chmod 755 "$bin"
  mkfifo -m 600 "$work/req" "$work/data" "$work/ack"
  {
    echo '#!/usr/bin/env bash'
    printf 'kalvor=%q rec=%q pipes=%q\n' "$build/kalvor" "$rec" "$work"
    printf 'ids=%q mounts=%q\n' "$(grep -E '^(Uid|Gid|Groups):' /proc/self/status)" "$(readlink /proc/self/ns/mnt)"
    cat <<'EOF'
if [ "$(grep -E '^(Uid|Gid|Groups):' /proc/self/status)" != "$ids" ] ||
  [ "$(readlink /proc/self/ns/mnt)" != "$mounts" ] ||
  [ "$(awk '/^TracerPid:/ { print $2 }' /proc/$$/status)" != 0 ]; then
  exec "$kalvor" "$@"
fi
keep() { printf '%s\n' "$@" >"$pipes/req"; }
done_() { read -r _ <"$pipes/ack"; }
n=$(mktemp -d "$rec/test_XXXXXX")
keep copy "$PWD" "$n/in"; done_
keep save "$n/args"; printf '%s\n' "$@" >"$pipes/data"; done_
keep save "$n/stdin"; cat >"$pipes/data"; done_
read -r soft hard < <(awk '/^Max file size/ { print $4, $5 }' /proc/$$/limits)
if [ "$soft $hard" != "unlimited unlimited" ]; then
  keep save "$n/fsize"; echo "$soft:$hard" >"$pipes/data"; done_
fi
ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/$$/status)
if (( (16#$ignored >> ($(kill -l XFSZ) - 1)) & 1 )); then
  keep save "$n/xfsz"; echo ignored >"$pipes/data"; done_
fi
keep save "$n/stdout.txt"
rc=0
"$kalvor" "$@" <"$n/stdin" >"$pipes/data" 2>/dev/null || rc=$?
done_
keep save "$n/rc"; echo "$rc" >"$pipes/data"; done_
keep copy "$PWD" "$n/out"; done_
cat "$n/stdout.txt"
exit "$rc"
EOF
  } >"$bin/kalvor"
  chmod 755 "$bin/kalvor"
  rm -rf "$rec"/test_*
  {
    OMP_WAIT_POLICY=PASSIVE "$bin/test_kalvor" --gtest_brief=1 --gtest_filter='-*KalvorKilledRuns*' \
      </dev/null >/dev/null || true
    echo end >"$work/req"
  } &
  exec 3<>"$work/req" 4<>"$work/ack"
  while IFS= read -r what <&3 && [ "$what" != end ]; do
    IFS= read -r to <&3
    case $what in
      copy)
        from=$to
        IFS= read -r to <&3
        cp -a "$from" "$to" || echo "could not record $from in $to" >&2
        ;;
      save) cat "$work/data" >"$to" || echo "could not record $to" >&2 ;;
    esac
    echo done >&4
  done
  exec 3<&- 4<&-
  wait
  echo "recorded $(ls "$rec" | wc -l) cases in $rec"
  exit 0
fi

# The bytes of a file without the lines that carry times or the build stamp.
steady() { grep -a -v -e 'runtime:' -e 'Elapsed time:' -e 'build date' -e 'build time' "$1" || true; }

if compgen -G "$rec/*/fsize" >/dev/null && ! command -v prlimit >/dev/null; then
  echo "prlimit (util-linux) is needed to replay the runs recorded under a file-size limit" >&2
  exit 2
fi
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
    if ! (
      cd "$run"
      [ -f "$c/xfsz" ] && trap '' XFSZ
      limit=()
      [ -f "$c/fsize" ] && limit=(prlimit --fsize="$(cat "$c/fsize")")
      exec "${limit[@]}" env -u OMP_WAIT_POLICY OMP_NUM_THREADS=$t "$build/kalvor" "${args[@]}" <"$c/stdin" 2>/dev/null
    ) | cat >"$work/stdout.txt"; then
      rc=${PIPESTATUS[0]}
    fi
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
