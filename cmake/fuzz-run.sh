#!/usr/bin/env bash
# fuzz-run.sh <fuzzer> <work folder> <libFuzzer arguments...>
# Starts every fixed run from the seed corpus alone: the work folder (where libFuzzer keeps the
# inputs it finds) is emptied first, so that a run does the same on every machine and every time.
set -euo pipefail
fuzzer="$1"; work="$2"; shift 2
rm -rf "$work"
mkdir -p "$work"
exec "$fuzzer" "$@"
