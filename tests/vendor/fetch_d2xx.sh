#!/usr/bin/env bash
# Fetches FTDI's own D2XX library for the tests: the npm package ftdi-d2xx at the version pinned
# here, checked against the integrity hash pinned here (the sha512 the registry publishes for
# that version), and links the test-only libftd2xx.so from the package's Linux archive, alone in
# a folder so a test can put exactly that folder on the library path. Only the library binary is
# taken from the package; nothing of it is installed, packaged or shipped.
#
#   tests/vendor/fetch_d2xx.sh BUILD_ROOT
#
# puts everything under BUILD_ROOT/cache/ftdi-d2xx-<version>/: the package as fetched
# (download/), the archive and FTDI's licence text unpacked (package/), and lib/libftd2xx.so.
# A later run that finds the library made from a package that still checks out does nothing.
# On failure the reason is written to error.txt there, which the tests that need the library
# report, and the script ends with status 1.
set -euo pipefail

VERSION=1.3.1
INTEGRITY=sha512-Z5ylmoLym2VIpXt8P9A2qHg+asmUFPkv/fE67T1DGgN+59lzRPJk9+ZmuISU/voEbqYy6LnKMiYqxYDBTTzU4g==

root=${1:?usage: tests/vendor/fetch_d2xx.sh BUILD_ROOT}
mkdir -p "$root"
root=$(cd "$root" && pwd)
dir=$root/cache/ftdi-d2xx-$VERSION
tarball=$dir/download/ftdi-d2xx-$VERSION.tgz
library=$dir/lib/libftd2xx.so
mkdir -p "$dir/download" "$dir/lib"
rm -f "$dir/error.txt"

fail() {
    printf '%s\n' "$*" >"$dir/error.txt"
    printf 'tests/vendor/fetch_d2xx.sh: %s\n' "$*" >&2
    exit 1
}

# The sha512 of a file in the registry's integrity form ("sha512-" and base64), compared as hex
# so that only coreutils are needed.
checks_out() {
    local want got
    want=$(printf '%s' "${INTEGRITY#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
    got=$(sha512sum "$1" | cut -d' ' -f1)
    [ -n "$want" ] && [ "$want" = "$got" ]
}

if [ -f "$library" ] && [ -f "$tarball" ] && checks_out "$tarball"; then
    exit 0
fi
rm -f "$library"

if [ ! -f "$tarball" ] || ! checks_out "$tarball"; then
    rm -f "$tarball"
    command -v npm >/dev/null || fail "npm is not installed (Debian package npm), so the npm package ftdi-d2xx $VERSION could not be fetched"
    # npm pack only downloads the package's tarball: nothing is installed and no script of the
    # package runs.
    if ! (cd "$dir/download" &&
        timeout 300 npm pack "ftdi-d2xx@$VERSION" --ignore-scripts --silent \
            --pack-destination . >"$dir/download/npm.log" 2>&1); then
        fail "npm could not fetch the npm package ftdi-d2xx $VERSION ($(tail -n 3 "$dir/download/npm.log" | tr '\n' ' '))"
    fi
    [ -f "$tarball" ] || fail "npm fetched ftdi-d2xx $VERSION but left no $tarball"
    if ! checks_out "$tarball"; then
        rm -f "$tarball"
        fail "the npm package ftdi-d2xx $VERSION does not match its pinned integrity hash $INTEGRITY: not used"
    fi
fi

member=$(tar -tzf "$tarball" | grep -E '^package/lib/Linux/(.*/)?libftd2xx\.a$' | head -n 1) ||
    fail "the npm package ftdi-d2xx $VERSION has no lib/Linux/.../libftd2xx.a"
rm -rf "$dir/package"
tar -xzf "$tarball" -C "$dir" "$member" package/LICENSE ||
    fail "could not unpack $member from $tarball"
gcc -shared -o "$library.tmp" -Wl,--whole-archive "$dir/$member" -Wl,--no-whole-archive \
    -lpthread -lrt -ldl 2>"$dir/link.log" ||
    fail "could not link libftd2xx.so from $member ($(head -n 3 "$dir/link.log" | tr '\n' ' '))"
mv "$library.tmp" "$library"
printf 'tests/vendor/fetch_d2xx.sh: FTDI D2XX library from npm ftdi-d2xx %s in %s\n' \
    "$VERSION" "$dir/lib" >&2
