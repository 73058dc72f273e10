# The include rules between the source folders, checked over the #include lines.
# shellcheck shell=bash

# korvel_check_layering ROOT: prints every include that breaks a rule; fails when there is one.
# Windows (form/, custom/) reach the trading engines (trade/, localctp/) only through the account
# port and the engine services of manager/.
korvel_check_layering() {
    local root="$1"
    local found
    found="$(grep -rnE --include='*.h' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](trade|localctp)/' \
        "$root/src/form" "$root/src/custom" 2>/dev/null || true)"
    if [ -n "$found" ]; then
        echo "Windows include engine headers; use manager/mrvaccountcommands.h or manager/mrvengineservices.h:"
        echo "$found"
        return 1
    fi
    return 0
}
