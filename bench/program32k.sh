#!/usr/bin/env bash
# program32k: a full programming and verify of a 32 KB image with
# hc08dl-cli through hc08-vtarget --pace, against the line time that the
# target modelled. Extra arguments go to hc08-vtarget (e.g. --cpu), the
# first may name the figure: program32k.sh NAME [TARGET OPTIONS].
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-program32k}
shift || true
[ $# -gt 0 ] || set -- --loader-model

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
head -c 32768 /dev/urandom >"$work/image.bin"
srec_cat "$work/image.bin" -binary -offset 0x8000 -o "$work/image.s19" -address-length=2 -obs=32 >/dev/null

build/bin/hc08-vtarget --pace --stats "$work/stats" "$@" >"$work/target.out" &
pid=$!
for _ in $(seq 50); do [ -s "$work/target.out" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/target.out")

TIMEFORMAT='%R %U %S'
{ time build/bin/hc08dl-cli --port "$port" --level none program "$work/image.s19" --verify >"$work/cli.out" ; } 2>"$work/time"
kill "$pid"; wait "$pid" 2>/dev/null || true
read -r wall user sys <"$work/time"
line=$(sed -n 's/^line=//p' "$work/stats")
awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v l="$line" \
  'BEGIN { printf "%s: wall=%.3fs line=%.3fs ratio=%.3f cpu=%.2f%%\n", n, w, l, w / l, 100 * (u + s) / w }'
grep -q "Verified OK" "$work/cli.out" || { echo "$name: the run did not end verified" >&2; exit 1; }
