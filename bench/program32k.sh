#!/usr/bin/env bash
# A full programming and verify with hc08dl-cli through hc08-vtarget --pace,
# against the line time that the target modelled:
#   bench/program32k.sh [NAME [TARGET OPTIONS]]
# NAME defaults to program32k, the options to --loader-model (the
# behavioural loader); `program32k-cpu --cpu` executes Fp4.SX on the CPU
# core; `program32k-usb16 --cpu --latency 16` puts a USB serial adapter
# with a 16 ms latency timer between them. HC08_CLI holds more options for
# hc08dl-cli (--protocol classic for the classic frames); HC08_HOST=wizard
# runs the wizard's own sequence (bench_wizard) instead of hc08dl-cli. The
# image fills the GP32's flash as a real one can be filled:
# random bytes over the user flash $8000-$FDFF and the vector block
# $FFDC-$FFFF ($FE00-$FE0F holds the chip's registers). HC08_IMAGE=sparse
# puts one byte (1 to 254) at a random place in every row of the user
# flash instead, the rest $FF.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-program32k}
shift || true
[ $# -gt 0 ] || set -- --loader-model

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
if [ "${HC08_IMAGE:-full}" = sparse ]; then
  LC_ALL=C awk 'BEGIN { srand(); for (r = 0; r < 504; r++) { at = int(rand() * 64); v = 1 + int(rand() * 254)
    for (j = 0; j < 64; j++) printf "%c", (j == at ? v : 255) } }' >"$work/user.bin"
else
  head -c 32256 /dev/urandom >"$work/user.bin"
fi
head -c 36 /dev/urandom >"$work/vectors.bin"
srec_cat "$work/user.bin" -binary -offset 0x8000 "$work/vectors.bin" -binary -offset 0xFFDC \
  -o "$work/image.s19" -address-length=2 -obs=32 >/dev/null

build/bin/hc08-vtarget --pace --stats "$work/stats" --flash "$work/flash.bin" "$@" >"$work/target.out" 2>"$work/target.err" &
pid=$!
for _ in $(seq 50); do [ -s "$work/target.out" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/target.out")

TIMEFORMAT='%R %U %S'
# HC08_CLI: more options for hc08dl-cli, such as --protocol classic.
read -r -a extra <<<"${HC08_CLI:-}"
if [ "${HC08_HOST:-cli}" = wizard ]; then
  { time build/bin/bench_wizard "$port" "$work/image.s19" >"$work/cli.out" 2>"$work/cli.err"; } 2>"$work/time"
else
  { time build/bin/hc08dl-cli --port "$port" "${extra[@]}" --level none program "$work/image.s19" >"$work/cli.out" ; } 2>"$work/time"
fi
kill "$pid"; wait "$pid" 2>/dev/null || true
read -r wall user sys <"$work/time"
line=$(sed -n 's/^line=//p' "$work/stats")
awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v l="$line" \
  'BEGIN { printf "%s: wall=%.3fs line=%.3fs ratio=%.3f cpu=%.2f%%\n", n, w, l, w / l, 100 * (u + s) / w }'
grep -q "^programmed and verified" "$work/cli.out" || { echo "$name: the run did not end verified" >&2; exit 1; }
[ ! -s "$work/target.err" ] || { echo "$name: the target reported:" >&2; cat "$work/target.err" >&2; exit 1; }
# The flash holds the image: the user flash and the vector block.
cmp -s <(head -c 32256 "$work/flash.bin") "$work/user.bin" \
  && cmp -s <(tail -c 36 "$work/flash.bin") "$work/vectors.bin" \
  || { echo "$name: the flash does not hold the image" >&2; exit 1; }
