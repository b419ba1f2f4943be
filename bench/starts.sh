#!/bin/sh
# Runs one short iteration of a benchmark program, so that a benchmark that no
# longer starts fails the tests: the first benchmark it lists, at the least
# time Google Benchmark allows; a program of its own (cold start, soak) with
# the short arguments given after it.
#   starts.sh <program> [arguments...]
set -eu
program="$1"
shift
if [ "$#" -gt 0 ]; then
    exec "$program" "$@"
fi
first=$("$program" --benchmark_list_tests | head -n 1)
if [ -z "$first" ]; then
    echo "$program lists no benchmark" >&2
    exit 1
fi
exec "$program" --benchmark_filter="^${first}\$" --benchmark_min_time=0
