# Shared by the scripts: the packages the build needs, installed when missing.
# shellcheck shell=bash

KORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages for building and testing; the scripts add their own extras.
KORVEL_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite qttranslations5-l10n
    libeasyloggingpp-dev libconcurrentqueue-dev
    libcpp-httplib-dev libssl-dev
    libzip-dev liblzma-dev libbz2-dev zlib1g-dev
    qtkeychain-qt5-dev gnome-keyring dbus-x11 libsecret-tools
    fonts-noto-cjk xvfb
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
    # Another package manager run (often the automatic updates of a freshly booted machine) may
    # hold the dpkg/apt lock: wait for it, up to KORVEL_APT_LOCK_TIMEOUT seconds, instead of failing.
    local lock_wait=(-o "DPkg::Lock::Timeout=${KORVEL_APT_LOCK_TIMEOUT:-600}")
    echo "Waiting up to ${KORVEL_APT_LOCK_TIMEOUT:-600}s for the package manager's lock if another run holds it"
    $sudo apt-get "${lock_wait[@]}" update -q
    $sudo apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
}

# korvel_configure_demo DIR [CMAKE-ARGUMENT...]: configures the optimised demo build that
# scripts/run runs in DIR; scripts/test builds the same with the tests, so what users run is tested.
# The demo configuration of the update program (KORVEL_UPDATE_DEMO in src/updater/CMakeLists.txt)
# trusts korvel-sim's demo update key and its loopback update server, and Updater's title says so; a
# build for the firm's users leaves it off and sets KORVEL_UPDATE_KEYS.
korvel_configure_demo() {
    local dir="$1"
    shift
    cmake -S "$KORVEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_UPDATE_DEMO=ON "$@"
}

korvel_jobs() {
    nproc 2>/dev/null || echo 2
}

# Sets key=value in the [section] of an ini file as QSettings writes it, leaving every other line as
# it is; adds the section or the key when missing.
korvel_ini_set() {
    local file=$1
    [ -e "$file" ] || : > "$file"
    KORVEL_INI_HEADER="[$2]" KORVEL_INI_KEY="$3" KORVEL_INI_VALUE="$4" awk '
        BEGIN { header = ENVIRON["KORVEL_INI_HEADER"]; line = ENVIRON["KORVEL_INI_KEY"] "=" ENVIRON["KORVEL_INI_VALUE"]
                prefix = ENVIRON["KORVEL_INI_KEY"] "=" }
        { sub(/\r$/, "") }
        /^\[/ { inside = ($0 == header); print; if (inside && !done) { print line; done = 1 }; next }
        inside && index($0, prefix) == 1 { next }
        { print }
        END { if (!done) { if (NR > 0) print ""; print header; print line } }
    ' "$file" > "$file.tmp" && mv "$file.tmp" "$file"
}
