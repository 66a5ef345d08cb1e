#!/usr/bin/env bash
# leftover-processes.sh TESTS_BINARY_DIR [GRACE_SECONDS]
# Run by CTest after every other test: fails, naming them, when processes that
# a test started outlive it, and ends them so that they do not pile up from run
# to run. A process belongs to test T when its HOME is TESTS_BINARY_DIR/home/T
# (CTest gives every test its own) or its command line names that folder. Only
# tests that have ended count: a test whose own program still runs (another
# CTest run in the same build folder) is left alone.
set -u
bindir=$(cd "${1:?tests binary folder}" && pwd -P)
grace=${2:-60}
homes="$bindir/home"

# "pid test" for each process that belongs to a test's home (one grep over
# all environments and one over all command lines: no process per process).
owned() {
  {
    grep -zsE "^HOME=$homes/tst_\w+" /proc/[0-9]*/environ | tr '\0' '\n' |
      sed -nE "s|^/proc/([0-9]+)/environ:HOME=$homes/(tst_\w+).*|\1 \2|p"
    grep -zsoE "$homes/tst_\w+" /proc/[0-9]*/cmdline | tr '\0' '\n' |
      sed -nE "s|^/proc/([0-9]+)/cmdline:$homes/(tst_\w+)$|\1 \2|p"
  } | sort -u
}

# The executables that run now, one a line.
running_programs() {
  find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%l\n' 2>/dev/null | sed 's/ (deleted)$//' | sort -u
}

# The processes of ended tests (test T's own program is TESTS_BINARY_DIR/T).
leftovers() {
  local pid test programs
  programs=$(running_programs)
  owned | while read -r pid test; do
    grep -qxF "$bindir/$test" <<< "$programs" || echo "$pid $test"
  done
}

# A process that is ending by itself gets a little time.
left=$(leftovers)
waited=0
while [ -n "$left" ] && [ "$waited" -lt "$grace" ]; do
  sleep 1
  waited=$((waited + 1))
  left=$(leftovers)
done
[ -z "$left" ] && { echo "no test left a process running"; exit 0; }

echo "processes that outlived the test that started them (now ended):"
still=$(owned)
while read -r pid test; do
  grep -qxF "$pid $test" <<< "$still" || continue # ended meanwhile
  cmd=$(tr '\0' ' ' 2>/dev/null < "/proc/$pid/cmdline")
  echo "  $test: $pid $cmd"
  kill -KILL "$pid" 2>/dev/null
done <<< "$left"
exit 1
