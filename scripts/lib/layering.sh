# The include rules between the source folders, checked over the #include lines.
# shellcheck shell=bash

# korvel_forbidden_includes ROOT TARGETS SOURCES...: prints every include line, in the sources'
# folders under ROOT/src, of a header under one of TARGETS (an alternation such as "trade|localctp").
korvel_forbidden_includes() {
    local root="$1" targets="$2"
    shift 2
    local dirs=()
    local folder
    for folder in "$@"; do
        [ -d "$root/src/$folder" ] && dirs+=("$root/src/$folder")
    done
    [ "${#dirs[@]}" -eq 0 ] && return 0
    grep -rnE --include='*.h' --include='*.cpp' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($targets)/" "${dirs[@]}" 2>/dev/null || true
}

# korvel_check_layering ROOT: prints every include that breaks a rule; fails when there is one.
# - Windows (form/, custom/) reach the trading engines (trade/, localctp/) only through the account
#   port and the engine services of manager/.
# - The lower folders (util/, model/, message/) include nothing of the services (manager/) or the
#   windows (form/, custom/): a record they need lives in model/.
korvel_check_layering() {
    local root="$1"
    local status=0
    local found
    found="$(korvel_forbidden_includes "$root" 'trade|localctp' form custom)"
    if [ -n "$found" ]; then
        echo "Windows include engine headers; use manager/mrvaccountcommands.h or manager/mrvengineservices.h:"
        echo "$found"
        status=1
    fi
    found="$(korvel_forbidden_includes "$root" 'manager|form|custom' util model message)"
    if [ -n "$found" ]; then
        echo "Lower folders include services or windows; move the record they need to model/:"
        echo "$found"
        status=1
    fi
    return $status
}
