#!/usr/bin/env bash
# The format check passes on the repository and fails on a file that differs
# from .clang-format, naming that file alone; in a git checkout it checks the
# tracked files and the new ones, not the ignored ones.
#   check_format_test.sh REPO
set -euo pipefail
repo=$1
check="$repo/scripts/check-format"

"$check" "$repo" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$repo/.clang-format" "$work/"
mkdir -p "$work/src/link"
printf 'int answer() { return 42; }\n' >"$work/src/link/Fine.cpp"
printf 'int  answer()\n{\n    return 42;\n}\n' >"$work/src/link/Wrong.h"

expect_failure() {  # WHAT
  local out
  if out=$("$check" "$work" 2>&1); then
    echo "$1: the check passed a misformatted file" >&2
    exit 1
  fi
  grep -q 'src/link/Wrong.h differs' <<<"$out" || { echo "$1: unexpected report: $out" >&2; exit 1; }
  [ "$(grep -c ' differs ' <<<"$out")" -eq 1 ] || { echo "$1: reported more than the one file: $out" >&2; exit 1; }
}

expect_failure "a folder"
git -C "$work" init -q
printf 'ignored/\n' >"$work/.gitignore"
git -C "$work" add .clang-format src/link/Fine.cpp
expect_failure "a checkout, the file not yet added"
git -C "$work" add src/link/Wrong.h
expect_failure "a checkout"

# An ignored file (a build folder's) is not the tree's.
mkdir -p "$work/ignored"
cp "$work/src/link/Wrong.h" "$work/ignored/Generated.h"
clang-format -i --style=file "$work/src/link/Wrong.h"
"$check" "$work" >/dev/null || { echo "the check failed a formatted tree" >&2; exit 1; }
echo ok
