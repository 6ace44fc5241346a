#!/usr/bin/env bash
# One damaged byte at each place of a run: hc08dl-cli program of a 1 KB
# image against hc08-vtarget --cpu (not paced) with one fault each, the
# target's flash holding an old firmware first.
#   bench/fault-sweep.sh [FIRST LAST [STEP [KINDS [JOBS]]]]
# KINDS is a comma-separated list of the target's faults that take a byte
# position (default drop-echo,corrupt-echo,stray). One line per run:
#   FAULT status=N flash=image|old|OTHER violations=N RATE | closing line
# then a count of each outcome. A run that failed with the flash neither
# the image nor the old firmware ("flash=OTHER") erased and then failed;
# the script exits 1 when any run did so, or the target reported a breach
# of the chip's rules.
set -euo pipefail
cd "$(dirname "$0")/.."
first=${1:-1}
last=${2:-760}
step=${3:-1}
kinds=${4:-drop-echo,corrupt-echo,stray}
jobs=${5:-6}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BIN=$PWD/build/bin WORK=$work

# The old firmware: random bytes, FLBPR ($FF7E) and the security code
# ($FFF6-$FFFD) erased, so that the part is open and not protected.
ff() { head -c "$1" /dev/zero | tr '\0' '\377'; }
{ head -c $((0x7F7E)) /dev/urandom; ff 1; head -c $((0x77)) /dev/urandom; ff 8; head -c 2 /dev/urandom; } >"$work/old.bin"
# The new image: 1 KB from $8000 and the reset vector.
awk 'BEGIN { srand(7)
  for (a = 32768; a < 33792; a += 32) {
    line = sprintf("%02X%04X", 35, a); sum = 35 + int(a / 256) + a % 256
    for (i = 0; i < 32; ++i) { b = int(rand() * 256); line = line sprintf("%02X", b); sum += b }
    printf "S1%s%02X\n", line, 255 - sum % 256 }
  printf "S1%02X%04X%02X%02X%02X\n", 5, 65534, 128, 0, 255 - (5 + 255 + 254 + 128) % 256
  print "S9030000FC" }' >"$work/image.s19"
"$BIN/hc08dl-cli" image "$work/image.s19" "$work/want.bin" >/dev/null

one() {
  local fault=$1 d
  d=$(mktemp -d -p "$WORK")
  cp "$WORK/old.bin" "$d/flash.bin"
  "$BIN/hc08-vtarget" --cpu --flash "$d/flash.bin" --fault "$fault" >"$d/target.out" 2>"$d/target.err" &
  local pid=$!
  for _ in $(seq 50); do [ -s "$d/target.out" ] && break; sleep 0.1; done
  local status=0
  timeout 120 "$BIN/hc08dl-cli" --port "$(head -n 1 "$d/target.out")" program "$WORK/image.s19" \
    >"$d/out" 2>"$d/err" || status=$?
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local flash=OTHER
  if cmp -s "$d/flash.bin" "$WORK/want.bin"; then flash=image; elif cmp -s "$d/flash.bin" "$WORK/old.bin"; then flash=old; fi
  local rate
  rate=$(grep -oE '[a-z]+ protocol, [0-9]+ baud' "$d/out" | head -n 1 || true)
  echo "$fault status=$status flash=$flash violations=$(grep -c 'cycle' "$d/target.err" || true) ${rate:-no rate} | $(tail -n 1 "$d/err")"
  rm -rf "$d"
}
export -f one

for kind in ${kinds//,/ }; do
  for n in $(seq "$first" "$step" "$last"); do echo "$kind:$n"; done
done | xargs -P "$jobs" -I{} bash -c 'one {}' | sort -t: -k2 -n | tee "$work/runs"
echo "--"
awk '{ print $2, $3, $4, ($5 == "no" ? "-" : $7) }' "$work/runs" | sort | uniq -c
! grep -E 'flash=OTHER|violations=[1-9]|status=[1-9][0-9]* flash=image' "$work/runs" >/dev/null
