#!/usr/bin/env bash
# The include check of scripts/test: this tree passes, and a window that includes an engine header
# fails it.
set -uo pipefail
root="$1"
check="$root/scripts/check-layering"
fail() { echo "FAIL: $*"; exit 1; }

"$check" "$root" || fail "the tree breaks the include rules"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/form" "$tmp/src/custom"
echo '#include "manager/mrvaccountcommands.h"' > "$tmp/src/form/fine.cpp"
echo '// #include "localctp/localmanager/loctradeprocessmanager.h" is not an include' >> "$tmp/src/form/fine.cpp"
"$check" "$tmp" > /dev/null || fail "a port include or a comment was taken for an engine include"

for include in '#include "localctp/localmanager/loctradeprocessmanager.h"' \
               '  #  include "localctp/localunit/loctradercallbackbase.h"' \
               '#include "trade/mrvtradermanager.h"'; do
    echo "$include" > "$tmp/src/form/bad.h"
    "$check" "$tmp" > /dev/null && fail "not caught: $include"
    rm "$tmp/src/form/bad.h"
done
echo '#include "trade/mrvtrader.h"' > "$tmp/src/custom/bad.cpp"
"$check" "$tmp" > /dev/null && fail "not caught in custom/"
echo "PASS"
