#!/usr/bin/env bash
# hc08dl-cli dump of 2 KB ($8000-$87FF) through hc08-vtarget --pace, the
# monitor's entry included, against the line time that the target modelled:
#   bench/dump2k.sh [NAME [TARGET OPTIONS]]
# The flash holds random bytes up to $EFFF and $FF above (an erased
# security code, so that the entry passes); the listing must show them.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-dump2k}
shift || true

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
{ head -c 28672 /dev/urandom; head -c 4096 /dev/zero | tr '\0' '\377'; } >"$work/flash.bin"

build/bin/hc08-vtarget --pace --stats "$work/stats" --flash "$work/flash.bin" "$@" >"$work/target.out" 2>"$work/target.err" &
pid=$!
for _ in $(seq 50); do [ -s "$work/target.out" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/target.out")
head -c 2048 "$work/flash.bin" | od -An -v -tx1 | tr -s ' \n' '\n\n' | grep . >"$work/expected"

TIMEFORMAT='%R %U %S'
{ time build/bin/hc08dl-cli --port "$port" --level none dump 8000 2048 >"$work/cli.out"; } 2>"$work/time"
kill "$pid"; wait "$pid" 2>/dev/null || true
read -r wall user sys <"$work/time"
line=$(sed -n 's/^line=//p' "$work/stats")
awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v l="$line" \
  'BEGIN { printf "%s: wall=%.3fs line=%.3fs ratio=%.3f cpu=%.2f%%\n", n, w, l, w / l, 100 * (u + s) / w }'
[ ! -s "$work/target.err" ] || { echo "$name: the target reported:" >&2; cat "$work/target.err" >&2; exit 1; }
cut -d: -f2 "$work/cli.out" | tr -s ' \n' '\n\n' | grep . | tr 'A-F' 'a-f' | cmp -s - "$work/expected" \
  || { echo "$name: the listing does not show the flash" >&2; exit 1; }
