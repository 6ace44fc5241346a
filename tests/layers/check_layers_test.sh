#!/usr/bin/env bash
# The layer check passes on the repository and fails on a file that includes
# a header of a layer above its own, in src/ and among the virtual target's
# layers (where the longest folder on a path names its layer).
set -euo pipefail
repo=$1
check="$repo/scripts/check-layers"

"$check" "$repo" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/src/link" "$work/src/ui" "$work/sim/cpu" "$work/sim/vtarget"
cp "$repo/docs/layers.txt" "$work/docs/"
printf '#include "link/SerialPort.h"\n' >"$work/src/ui/Fine.cpp"
printf '#include "link/StatusLog.h"\n#include "ui/MainWindow.h"\n' >"$work/src/link/Wrong.cpp"
printf '#include "sim/Wire.h"\n#include "sim/cpu/Gp32.h"\n' >"$work/sim/vtarget/Fine.cpp"
printf '#include "sim/core/SimTime.h"\n#include "sim/model/LoaderModel.h"\n#include "sim/Wire.h"\n' \
  >"$work/sim/cpu/Wrong.cpp"
if out=$("$check" "$work" 2>&1); then
  echo "the check passed files that include headers of layers above their own" >&2
  exit 1
fi
expected=(
  'src/link/Wrong.cpp:2: link may not include ui'
  'sim/cpu/Wrong.cpp:2: sim/cpu may not include sim/model'
  'sim/cpu/Wrong.cpp:3: sim/cpu may not include sim:'
)
for line in "${expected[@]}"; do
  grep -qF "$line" <<<"$out" || { echo "missing \"$line\" in: $out" >&2; exit 1; }
done
[ "$(grep -c 'may not include' <<<"$out")" -eq 3 ] || { echo "reported more than the three wrong includes: $out" >&2; exit 1; }
echo ok
