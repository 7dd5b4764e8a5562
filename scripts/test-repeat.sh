#!/bin/sh
# Runs the unit and end-to-end test programs many times at once, so that a
# test which passes or fails by chance on a loaded machine shows. Every run
# gets a scratch directory of its own as TMPDIR; a failed run's log is kept
# and the tests that failed in it are named.
# Usage: test-repeat.sh PARALLEL ROUNDS TREE...
#   each round starts PARALLEL runs of every test program of every TREE,
#   at most PARALLEL at a time. GTEST_FILTER, when set, picks the tests;
#   REPEAT_PROGRAMS, when set, the test programs of each tree (default:
#   "tests/unit/unit_tests tests/e2e/e2e_tests").
set -eu

parallel=$1
rounds=$2
shift 2

programs=
for tree in "$@"; do
    for name in ${REPEAT_PROGRAMS:-tests/unit/unit_tests tests/e2e/e2e_tests}; do
        if [ ! -x "$tree/$name" ]; then
            echo "test-repeat: $tree/$name is not built" >&2
            exit 1
        fi
        programs="$programs $tree/$name"
    done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/halvm-repeat-XXXXXX")
# Kept when a run failed, for its logs.
trap '[ -d "$work/failed" ] && [ -z "$(ls "$work/failed")" ] && rm -rf "$work"' EXIT
mkdir "$work/failed"

# One line a run: its number and the program.
n=0
round=1
while [ "$round" -le "$rounds" ]; do
    for program in $programs; do
        i=1
        while [ "$i" -le "$parallel" ]; do
            n=$((n + 1))
            echo "$n $program"
            i=$((i + 1))
        done
    done
    round=$((round + 1))
done > "$work/runs"

# Each run: its own TMPDIR; the log kept only if it failed.
cat > "$work/one-run" <<'RUN'
#!/bin/sh
work=$1 n=$2 program=$3
mkdir "$work/tmp-$n"
if TMPDIR="$work/tmp-$n" "$program" --gtest_brief=1 > "$work/log-$n" 2>&1; then
    rm -f "$work/log-$n"
else
    echo "$program" > "$work/failed/$n"
fi
rm -rf "$work/tmp-$n"
RUN

echo "test-repeat: $n runs of$programs, $parallel at a time"
xargs -P "$parallel" -L 1 sh "$work/one-run" "$work" < "$work/runs"

failures=$(ls "$work/failed" | wc -l)
if [ "$failures" -eq 0 ]; then
    echo "test-repeat: all $n runs passed"
    exit 0
fi
for f in "$work"/failed/*; do
    run=$(basename "$f")
    echo "test-repeat: run $run of $(cat "$f") failed:" >&2
    grep -E -A8 'Failure|rror' "$work/log-$run" | head -60 >&2 || tail -20 "$work/log-$run" >&2
done
# Which tests failed, in how many runs.
for log in "$work"/log-*; do
    sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$log" | sort -u
done | sort | uniq -c | sort -rn >&2
echo "test-repeat: $failures of $n runs failed; their logs are in $work" >&2
exit 1
