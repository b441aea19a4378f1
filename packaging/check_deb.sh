#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks it: the files it installs and their
# owners and modes, its control fields and dependencies, the packaged programs' run path and
# hardening, that they start and say what they carry, and that lintian finds no error. The
# package's version is the program's VERSION with the carried RELEASE after it (+fw2.10), so a
# package of a newer release upgrades an older one. A demonstration release makes the package
# qrt-loader-demo (+demo2.10), whose description says that it cannot write to devices.
#   check_deb.sh CPACK CPACK_CONFIG SCRATCH EXPECTED_FILES VERSION RELEASE PACKAGE KIND PROGRAM...
set -uo pipefail

cpack=$1 config=$2 scratch=$3 expected=$4 version=$5 release=$6 package=$7 kind=$8
shift 8
programs=("$@")
carries="firmware $release" mark=fw
[ "$kind" = demo ] && carries="demonstration image $release" mark=demo
package_version=$version+$mark$release

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in dpkg-deb dpkg-shlibdeps lintian readelf objdump file man zsh fish; do
    command -v "$tool" >/dev/null || {
        echo "FAIL: $tool not found (Debian: dpkg-dev, lintian, binutils, file, man-db, zsh, fish)" >&2
        exit 1
    }
done

rm -rf "$scratch"
mkdir -p "$scratch/out"
if ! "$cpack" -G DEB --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack could not build the package" >&2
    exit 1
fi
shopt -s nullglob
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "FAIL: expected one package in $scratch/out, found ${#debs[@]}" >&2
    exit 1
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "${package}_${package_version}_${arch}.deb" ] \
    || fail "package file is $(basename "$deb"), not ${package}_${package_version}_${arch}.deb"
echo "== package: $deb"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -I "$deb"
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', not $package"
[ "$(field Version)" = "$package_version" ] || fail "Version is '$(field Version)', not $package_version"
# It upgrades a package of the program's version alone, and one of the next release upgrades it.
major=${release%%.*} minor=${release#*.}
dpkg --compare-versions "$(field Version)" gt "$version" \
    || fail "Version $(field Version) does not sort after $version"
dpkg --compare-versions "$(field Version)" lt "$version+$mark$major.$((minor + 1))" \
    || fail "Version $(field Version) does not sort before $version+$mark$major.$((minor + 1))"
grep -qxF " It carries $carries." <<<"$(field Description)" \
    || fail "the description does not say that the package carries $carries"
[ "$(field Section)" = electronics ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
depends=$(field Depends)
# The package names alone, one a line: "libc6 (>= 2.34), libftdi1-2 (>= 1.2)" -> libc6, libftdi1-2.
depends_names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for dependency in libqt6widgets6 libqt6core6 libqt6sql6 libqt6sql6-sqlite libftdi1-2 libc6 \
    libstdc++6; do
    grep -Fqx "$dependency" <<<"$depends_names" || fail "Depends lacks $dependency: $depends"
done
# A font with Arial's metrics for the window's captions, beside the computed dependencies.
grep -Fqx "fonts-liberation2 | fonts-liberation" <<<"$depends_names" \
    || fail "Depends lacks fonts-liberation2 | fonts-liberation: $depends"
# The record's PostgreSQL driver, for a line's shared server, is recommended.
[ "$(field Recommends)" = libqt6sql6-psql ] \
    || fail "Recommends is '$(field Recommends)', not libqt6sql6-psql"
# The two packages install the same files: each names the other.
other=qrt-loader-demo
[ "$kind" = demo ] && other=qrt-loader
[ "$(field Conflicts)" = "$other" ] || fail "Conflicts is '$(field Conflicts)', not $other"
[ "$(field Replaces)" = "$other" ] || fail "Replaces is '$(field Replaces)', not $other"
if [ "$kind" = demo ]; then
    grep -q 'cannot write to devices' <<<"$(field Description)" \
        || fail "the demonstration package's description does not say it cannot write to devices"
else
    grep -qi 'demonstration' <<<"$(field Description)" && fail "a firmware package calls itself a demonstration"
fi

# Every entry owned by root, directories and programs 0755, links 0777 (as links are), every
# other file 0644.
while read -r mode owner _ _ _ path _; do
    path=${path#.}
    [ "$owner" = root/root ] || fail "$path is owned by $owner"
    case "$mode" in
        d*) want=drwxr-xr-x ;;
        l*) want=lrwxrwxrwx ;;
        *) want=-rw-r--r-- ;;
    esac
    for program in "${programs[@]}"; do
        [ "$path" = "$program" ] && want=-rwxr-xr-x
    done
    [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
done < <(dpkg-deb -c "$deb")

# The installed files, unpacked as dpkg would place them.
root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
(cd "$root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort) >"$scratch/files.txt"
echo "== installed files"
cat "$scratch/files.txt"
LC_ALL=C sort "$expected" | diff -u - "$scratch/files.txt" >"$scratch/files.diff" \
    || { cat "$scratch/files.diff" >&2; fail "installed files differ from the expected list"; }
for page in "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/$package"/*.gz; do
    gzip -t "$page" || fail "$page is not a valid gzip file"
done
changelog_head=$(zcat "$root/usr/share/doc/$package/changelog.gz" 2>/dev/null | sed -n 1p)
[[ $changelog_head == "$package ($package_version) "* ]] \
    || fail "the changelog's entry is '$changelog_head', not for $package $package_version"
# The manual pages say what a demonstration build is.
for page in "$root"/usr/share/man/man1/*.gz; do
    if [ "$kind" = demo ]; then
        grep -q 'This is a demonstration build' <<<"$(zcat "$page")" || fail "$page does not say it is a demonstration build"
    else
        grep -q 'This is a demonstration build' <<<"$(zcat "$page")" && fail "$page of a firmware build says it is a demonstration build"
    fi
done

# The shell completions: each shell's file parses, and completes both programs (the window's
# names link to the command line's files).
completions=$root/usr/share/bash-completion/completions
[ "$(readlink "$completions/qrt-loader")" = qrt-loader-cli ] \
    || fail "$completions/qrt-loader does not link to qrt-loader-cli"
[ "$(readlink "$root/usr/share/fish/vendor_completions.d/qrt-loader.fish")" = qrt-loader-cli.fish ] \
    || fail "the fish completion of qrt-loader does not link to qrt-loader-cli.fish"
registered=$(bash --norc -c 'source "$1" && complete -p qrt-loader-cli qrt-loader' _ \
    "$completions/qrt-loader-cli" 2>&1) || fail "the bash completion does not load: $registered"
for program in qrt-loader-cli qrt-loader; do
    grep -q " $program\$" <<<"$registered" || fail "the bash completion does not complete $program"
done
zsh -n "$root/usr/share/zsh/vendor-completions/_qrt-loader-cli" || fail "the zsh completion does not parse"
[ "$(head -n 1 "$root/usr/share/zsh/vendor-completions/_qrt-loader-cli")" = '#compdef qrt-loader-cli qrt-loader' ] \
    || fail "the zsh completion does not name both programs"
fish --no-config -n "$root/usr/share/fish/vendor_completions.d/qrt-loader-cli.fish" \
    || fail "the fish completion does not parse"

# Both manual pages have examples, files, environment and exit status sections; the command
# line's lists every exit code it can end with, each as a tagged paragraph of its own.
for page in "$root"/usr/share/man/man1/*.gz; do
    text=$(zcat "$page")
    for section in 'EXIT STATUS' EXAMPLES FILES ENVIRONMENT; do
        grep -qx "\.SH $section" <<<"$text" || fail "$page has no $section section"
    done
    # They render without a warning from man or groff.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
done
cli_page=$root/usr/share/man/man1/qrt-loader-cli.1.gz
if [ -f "$cli_page" ]; then
    codes=$(zcat "$cli_page" | sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' | grep -A1 -x '\.TP' \
        | sed -n 's/^\.B \([0-9]*\)$/\1/p' | tr '\n' ' ')
    [ "$codes" = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 130 " ] \
        || fail "the exit status table of qrt-loader-cli(1) lists '$codes'"
fi

# The compiler hardening of a shipped program: the stack protector's failure call is imported,
# and on x86 its code is built for control-flow protection: main (found through the entry code's
# load of its address) begins with endbr64. The CET note that marks a whole program as protected
# is demanded only where the C library's start files carry it too; the linker drops the note
# when any input lacks it, as Debian 12's Scrt1.o, crti.o and crtn.o do.
start_files_have_cet() {
    local compiler=${QRT_CXX:-c++} object
    for object in Scrt1.o crti.o crtn.o; do
        grep -q 'x86 feature: IBT, SHSTK' \
            <<<"$(readelf -n "$("$compiler" -print-file-name=$object)" 2>/dev/null)" || return 1
    done
}
check_hardening() {  # check_hardening NAME BINARY
    local name=$1 binary=$2 entry main
    # Whole outputs are captured first: grep -q ending a pipe early fails it under pipefail.
    local symbols notes
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -q ' __stack_chk_fail@' <<<"$symbols" \
        || fail "$name does not use the stack protector (no __stack_chk_fail)"
    case "$(dpkg --print-architecture)" in
        amd64 | i386) ;;
        *) return 0 ;;
    esac
    entry=$(readelf -h "$binary" | awk '/Entry point address/ {print $4}')
    main=$(objdump -d --no-show-raw-insn --start-address=$((entry)) --stop-address=$((entry + 64)) \
        "$binary" | sed -n 's/.*lea .*(%rip),%[er]di *# *\([0-9a-f]*\).*/\1/p' | head -n 1)
    if [ -z "$main" ]; then
        fail "$name: the address of main could not be found in its entry code"
    elif ! grep -q endbr64 <<<"$(objdump -d --no-show-raw-insn --start-address=$((0x$main)) \
        --stop-address=$((0x$main + 4)) "$binary")"; then
        fail "$name is not built with control-flow protection (main does not begin with endbr64)"
    fi
    if start_files_have_cet; then
        notes=$(readelf -n "$binary")
        grep -q 'x86 feature: IBT, SHSTK' <<<"$notes" \
            || fail "$name lacks the CET note (x86 feature: IBT, SHSTK)"
    else
        echo "== $name: no CET note expected, the C library's start files carry none"
    fi
}

# The programs: stripped, with the $ORIGIN run path only, and they start from the package with
# the system's libraries (--version needs no display and no device).
for program in "${programs[@]}"; do
    binary=$root$program
    grep -q ', stripped' <<<"$(file -b "$binary")" || fail "$program is not stripped: $(file -b "$binary")"
    paths=$(readelf -d "$binary" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
    [ "$paths" = '$ORIGIN' ] || fail "$program has run path '$paths', not \$ORIGIN"
    check_hardening "$program" "$binary"
    out=$(QT_QPA_PLATFORM=offscreen "$binary" --version 2>&1) || fail "$program --version failed: $out"
    grep -q "$version" <<<"$out" || fail "$program --version printed '$out'"
    # One line, naming the carried image by its size, its blocks and its SHA-256.
    grep -Eqx ".* \([0-9]+ bytes, [0-9]+ blocks, SHA-256 [0-9a-f]{64}\).*" <<<"$out" \
        || fail "$program --version does not name the carried image: '$out'"
    [ "$(wc -l <<<"$out")" = 1 ] || fail "$program --version printed more than one line: '$out'"
    if [ "$kind" = demo ]; then
        grep -q "(demo), carrying demonstration image" <<<"$out" || fail "$program --version printed '$out'"
    else
        grep -q ", carrying firmware " <<<"$out" || fail "$program --version printed '$out'"
    fi
done

# The postinst has udev read the rule and apply it to devices already plugged in, only where
# udevadm exists, and never fails the installation over it: run with a udevadm that records its
# calls, with one that fails, and with none on the path.
control=$scratch/control
dpkg-deb -e "$deb" "$control" || fail "dpkg-deb -e failed"
postinst=$control/postinst
if [ ! -f "$postinst" ]; then
    fail "the package has no postinst"
else
    [ "$(stat -c %a "$postinst")" = 755 ] || fail "postinst has mode $(stat -c %a "$postinst"), not 755"
    fake=$scratch/fake-bin
    mkdir -p "$fake"
    # Only the shell's own commands and the fake udevadm are on the path.
    printf '#!/bin/sh\necho "$*" >>"%s"\nexit "${FAKE_UDEVADM_STATUS:-0}"\n' "$scratch/udevadm.calls" \
        >"$fake/udevadm"
    chmod 755 "$fake/udevadm"
    rm -f "$scratch/udevadm.calls"
    PATH=$fake /bin/sh "$postinst" configure || fail "postinst configure failed"
    want=$'control --reload-rules\ntrigger --subsystem-match=usb --attr-match=idVendor=0403'
    [ "$(cat "$scratch/udevadm.calls" 2>/dev/null)" = "$want" ] \
        || fail "postinst called udevadm as '$(cat "$scratch/udevadm.calls" 2>/dev/null)', not '$want'"
    FAKE_UDEVADM_STATUS=1 PATH=$fake /bin/sh "$postinst" configure \
        || fail "postinst failed where udevadm fails"
    PATH=$scratch/empty-bin /bin/sh "$postinst" configure || fail "postinst failed without udevadm"
fi

# lintian: warnings and notes are shown, errors fail the test. It warns when it runs as root unless told.
allow_root=()
[ "$(id -u)" -eq 0 ] && allow_root=(--allow-root)
echo "== lintian"
lintian "${allow_root[@]}" --tag-display-limit 0 --display-info "$deb" >"$scratch/lintian.txt" 2>&1
lintian_status=$?
cat "$scratch/lintian.txt"
grep -q '^E: ' "$scratch/lintian.txt" && fail "lintian reports errors"
# Exit status 2 is lintian's own verdict on E: tags; anything else non-zero is lintian failing.
if [ $lintian_status -ne 0 ] && [ $lintian_status -ne 2 ]; then
    fail "lintian itself failed (exit $lintian_status)"
fi

if [ $failures -ne 0 ]; then
    echo "== $failures check(s) failed" >&2
    exit 1
fi
echo "== package checks passed"
