#!/bin/sh
# Runs one short iteration of a benchmark program, so that a benchmark that no
# longer starts fails the tests: the first benchmark it lists, at the least
# time Google Benchmark allows; a program of its own (cold start, soak) with
# the short arguments given after it. With --list-only (programs whose
# shortest iteration takes many seconds) the program only has to start and
# list its benchmarks.
#   starts.sh <program> [--list-only | arguments...]
set -eu
program="$1"
shift
# A home of its own: what the program keeps (its defaults, its device id) stays out of the real one.
home=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-home-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
list_only=0
if [ "${1:-}" = "--list-only" ]; then
    list_only=1
    shift
fi
if [ "$#" -gt 0 ]; then
    "$program" "$@"
    exit
fi
first=$("$program" --benchmark_list_tests | head -n 1)
if [ -z "$first" ]; then
    echo "$program lists no benchmark" >&2
    exit 1
fi
if [ "$list_only" = 1 ]; then
    echo "$program starts; first benchmark: $first"
    exit 0
fi
"$program" --benchmark_filter="^${first}\$" --benchmark_min_time=0
