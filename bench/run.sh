#!/bin/sh
# Runs every benchmark against one Release build tree; about half a minute.
#   bench/run.sh BUILD_DIR [RUNS]
# Exits 1 when the whole-run benchmark reports a goal missed.
set -eu

build=${1:?usage: bench/run.sh BUILD_DIR [RUNS]}
runs=${2:-30}

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "kernel:  $(uname -r)"
echo

status=0
"$build/bench/whole_run_bench" --runs "$runs" \
  "$build/halvm" "$build/bench/syscall_floor" "$build/bench/open_terminal" || status=$?

echo
"$build/bench/micro_bench" --benchmark_min_time=0.2
exit "$status"
