#!/usr/bin/env bash
# The include check of scripts/test: this tree passes, a window that includes an engine header fails
# it, and so does a lower folder that includes a service or a window.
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
rm "$tmp/src/custom/bad.cpp"

mkdir -p "$tmp/src/util" "$tmp/src/model" "$tmp/src/message/quote" "$tmp/src/manager"
echo '#include "model/mrvtradebrokerinfo.h"' > "$tmp/src/util/fine.cpp"
echo '#include "util/mrvhttpresult.h"' > "$tmp/src/model/fine.h"
echo '#include "manager/mrvusermanager.h"' > "$tmp/src/manager/fine.cpp"
"$check" "$tmp" > /dev/null || fail "a record include or a service including a service was refused"
for place in util/bad.cpp model/bad.h message/quote/bad.cpp; do
    for include in '#include "manager/mrvusermanager.h"' '#include "form/futuresrurezar.h"' \
                   '#include "custom/loadingwidget.h"'; do
        echo "$include" > "$tmp/src/$place"
        "$check" "$tmp" > /dev/null && fail "not caught in $place: $include"
        rm "$tmp/src/$place"
    done
done
echo "PASS"
