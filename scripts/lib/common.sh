# Shared by the scripts: the packages the build needs, installed when missing.
# shellcheck shell=bash

KORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages for building and testing; the scripts add their own extras.
KORVEL_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite qttranslations5-l10n
    libeasyloggingpp-dev libconcurrentqueue-dev
    libcpp-httplib-dev
    fonts-noto-cjk
)

# Installs the given packages that are not installed yet; runs apt-get update once, only when needed.
korvel_install() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

korvel_jobs() {
    nproc 2>/dev/null || echo 2
}
