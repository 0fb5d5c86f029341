# shellcheck shell=bash
# Shared by the CI scripts, which source it.

# install_packages PACKAGE...: installs from Debian the packages that are
# not installed yet, and nothing when all are.  A package of another
# architecture (wine32:i386) adds that architecture first; the libraries it
# needs may upgrade installed ones of the same version line.
install_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    export DEBIAN_FRONTEND=noninteractive
    for package in "${missing[@]}"; do
        case "$package" in
        *:*) dpkg --add-architecture "${package##*:}" ;;
        esac
    done
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
}
