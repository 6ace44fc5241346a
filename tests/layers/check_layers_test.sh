#!/usr/bin/env bash
# The layer check passes on the repository and fails on a file that includes
# a header of a layer above its own.
set -euo pipefail
repo=$1
check="$repo/scripts/check-layers"

"$check" "$repo" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/src/link" "$work/src/ui"
cp "$repo/docs/layers.txt" "$work/docs/"
printf '#include "link/SerialPort.h"\n' >"$work/src/ui/Fine.cpp"
printf '#include "link/StatusLog.h"\n#include "ui/MainWindow.h"\n' >"$work/src/link/Wrong.cpp"
if out=$("$check" "$work" 2>&1); then
  echo "the check passed a link file that includes a ui header" >&2
  exit 1
fi
grep -q 'src/link/Wrong.cpp:2: link may not include ui' <<<"$out" || { echo "unexpected report: $out" >&2; exit 1; }
[ "$(grep -c 'may not include' <<<"$out")" -eq 1 ] || { echo "reported more than the one wrong include: $out" >&2; exit 1; }
echo ok
