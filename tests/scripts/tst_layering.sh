#!/usr/bin/env bash
# The include check of scripts/test: this tree passes; a copy of it with one include added fails
# when the include reaches a higher folder, closes a cycle, or takes a window past the account port
# to an engine; so does a source folder missing from the order.
set -uo pipefail
root="$1"
check="$root/scripts/check-layering"
fail() { echo "FAIL: $*"; exit 1; }

"$check" "$root" || fail "the tree breaks the include rules"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cp -r "$root/src" "$root/scripts" "$tmp/"
out="$tmp/out.txt"

# planted FILE INCLUDE: runs the check on the copy with INCLUDE appended to src/FILE; the output is
# in $out, the file is put back afterwards.
planted() {
    cp "$tmp/src/$1" "$tmp/saved"
    echo "$2" >> "$tmp/src/$1"
    "$check" "$tmp" > "$out"
    local status=$?
    mv "$tmp/saved" "$tmp/src/$1"
    return $status
}

# An upward include into a folder that reaches nothing of the includer's: refused, with no cycle.
planted updater/updatelimits.cpp '#include "util/mrvwait.h"' && fail "upward include not caught"
grep -qF 'updater/updatelimits.cpp' "$out" || fail "the upward include is not named: $(cat "$out")"
grep -q 'cycles' "$out" && fail "a cycle reported where there is none: $(cat "$out")"

# An include that closes a loop: refused, the loop printed.
planted util/mrvwait.cpp '#include "service/mrvusermanager.h"' && fail "cycle not caught"
grep -qxF 'util -> service -> util' "$out" || fail "the cycle is not printed: $(cat "$out")"

# Spacing inside the directive does not hide an include; a comment is not one.
planted form/shell/logtrace.cpp '  #  include "trade/mrvtradermanager.h"' && fail "window to engine not caught"
grep -q 'account port\|mrvaccountcommands' "$out" || fail "the port rule is not named: $(cat "$out")"
planted form/shell/logtrace.cpp '// #include "trade/mrvtradermanager.h" is not an include' ||
    fail "a comment was taken for an include: $(cat "$out")"

mkdir "$tmp/src/extra"
"$check" "$tmp" > "$out" && fail "a folder missing from the order was not caught"
grep -qF 'src/extra' "$out" || fail "the missing folder is not named: $(cat "$out")"
echo "PASS"
