#!/usr/bin/env bash
# A smoke test of the fish completion of qrt-loader-cli and qrt-loader: fish itself, with the
# script sourced, asked for the completions of command lines (complete -C). The programs are
# the built ones, under their installed names on PATH, with simulated devices on the command
# line; fish quotes what it inserts, so the serial numbers are checked as offered.
#   fish_completion_test.sh SCRIPT PROGRAM_DIR SCRATCH
set -uo pipefail
script=$1 program_dir=$2 scratch=$3
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
command -v fish >/dev/null || { echo "FAIL: fish not found (Debian: fish)" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch/cwd" "$scratch/usb"
echo 1d6b >"$scratch/usb/idVendor"
export LC_ALL=C.UTF-8

# The completions of each line (fish's `complete -C`), the offers alone, one a line, sorted,
# and after each line a line "--". The lines reach fish as arguments, unquoted.
complete_lines() {
    (cd "$scratch/cwd" && PATH=$program_dir:$PATH fish --no-config -c '
        set -g __qrt_loader_usb_devices $argv[1]
        source $argv[2]
        for line in $argv[3..-1]
            complete -C $line | string split -f1 \t | sort
            echo --
        end' "$scratch/usb" "$script" "$@")
}

expect() {  # expect LINE MATCH...: exactly these are offered
    local line=$1 got want
    shift
    got=$(complete_lines "$line" | sed '$d')
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    [[ $got == "$want" ]] || fail "'$line' offers [${got//$'\n'/ }], not [${want//$'\n'/ }]"
}

help_options() {
    QT_QPA_PLATFORM=offscreen "$1" --help | sed -n 's/^  \(-[^ ].*\)/\1/p' | sed 's/   .*//' \
        | tr ',' '\n' | sed 's/^ *//; s/ <.*//' | grep '^-' | LC_ALL=C sort
}

expect 'qrt-loader-cli ' info list report station upload
expect 'qrt-loader-cli --driver ' auto d2xx libftdi
expect 'qrt-loader-cli list --' --driver --help --json --lang --simulate --simulate-device \
    --verbose --version
expect 'qrt-loader-cli upload --all --' --db --driver --help --json --lang --latency-timer \
    --log --quiet --simulate --simulate-device --station-name --verbose --version --wait
for program in qrt-loader-cli qrt-loader; do
    got=$(complete_lines "$program -" | sed '$d')
    want=$(help_options "$program_dir/$program")
    [[ $got == "$want" ]] \
        || fail "$program: the options offered [${got//$'\n'/ }] are not those of --help [${want//$'\n'/ }]"
done

devices="--simulate-device 'A\\x20B' --simulate-device 'X=description:Other' --simulate-device '\$(touch\\x20$scratch/ran)' --simulate-device 'a;b'"
expect "qrt-loader-cli info $devices --serial " 'A B' "\$(touch $scratch/ran)" 'a;b'
expect "qrt-loader --simulate-device 'A\\x20B' --serial " 'A B'
[[ ! -e $scratch/ran ]] || fail "completing ran a command a serial number holds"

if [ $failures -ne 0 ]; then
    echo "== $failures check(s) failed" >&2
    exit 1
fi
echo "== fish completion checks passed"
