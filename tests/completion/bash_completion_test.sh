#!/usr/bin/env bash
# The bash completion of qrt-loader-cli and qrt-loader, driven by bash itself: the script is
# sourced, COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT are set as bash sets them for a
# command line typed up to its end, and the completion function is called. Once with
# bash-completion loaded (as the installed script runs) and once without it. The programs are
# the built ones, under their installed names on PATH; the serial numbers come from their
# simulated devices, in-process (--simulate-device on the line) and through the drop-in vendor
# library (QRT_SIM_DEVICES, LD_LIBRARY_PATH).
#   bash_completion_test.sh SCRIPT PROGRAM_DIR DROPIN_DIR SCRATCH
set -uo pipefail
script=$1 program_dir=$2 dropin_dir=$3 scratch=$4
bash_completion=/usr/share/bash-completion/bash_completion

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
[ -f "$bash_completion" ] || { echo "FAIL: $bash_completion not found (Debian: bash-completion)" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/files" "$scratch/usb-none/usb1" "$scratch/usb-ftdi/1-2" \
    "$scratch/cwd"
# The programs under their own names; the command line's is watched, so a test can tell whether
# the completion started it (every call is recorded, then the real program runs).
ln -s "$program_dir/qrt-loader" "$scratch/bin/qrt-loader"
cat >"$scratch/bin/qrt-loader-cli" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$scratch/calls.txt"
exec "$program_dir/qrt-loader-cli" "\$@"
EOF
chmod +x "$scratch/bin/qrt-loader-cli"
export PATH=$scratch/bin:$PATH
unset LD_LIBRARY_PATH "${!QRT_SIM_@}"
touch "$scratch/files/line.log" "$scratch/files/wire.txt"
echo 1d6b >"$scratch/usb-none/usb1/idVendor"
echo 0403 >"$scratch/usb-ftdi/1-2/idVendor"

# Splits `line` into COMP_WORDS as bash does (observed with bash 5.2): at whitespace outside
# quotes, and each word-break character outside quotes (= or :) a word of its own; quotes stay
# in the words. The last word is the one being completed; a line ending in a space completes
# an empty word.
split_line() {
    local line=$1 i c word='' quote='' breaks=${COMP_WORDBREAKS//[\"\' $'\t\n']/}
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $quote == \" && $c == \\ ]]; then
            word+=$c${line:i+1:1}
            ((i++))
        elif [[ -n $quote ]]; then
            word+=$c
            [[ $c == "$quote" ]] && quote=''
        elif [[ $c == \\ ]]; then
            word+=$c${line:i+1:1}
            ((i++))
        elif [[ $c == [\"\'] ]]; then
            word+=$c quote=$c
        elif [[ $c == ' ' ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=''
        elif [[ $breaks == *"$c"* ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=("$c")
            word=''
        else
            word+=$c
        fi
    done
    if [[ -n $word || $line == *' ' ]]; then COMP_WORDS+=("$word"); fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line COMP_POINT=${#line}
}

# The completion of `line` (its program's function), one entry a line, sorted.
complete_line() {
    local line=$1 function
    split_line "$line"
    case ${COMP_WORDS[0]} in
        qrt-loader-cli | */qrt-loader-cli) function=_qrt_loader_cli ;;
        *) function=_qrt_loader_window ;;
    esac
    COMPREPLY=()
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect LINE EXPECTED...: the completion offers exactly EXPECTED.
expect() {
    local line=$1 got want
    shift
    got=$(complete_line "$line")
    want=$( (($#)) && printf '%s\n' "$@" | LC_ALL=C sort)
    [[ $got == "$want" ]] || fail "$mode: '$line' offers [${got//$'\n'/ }], not [${want//$'\n'/ }]"
}

# expect_serials LINE OPEN SERIAL...: the completion offers one entry per SERIAL, and each
# entry, put where readline puts it (after OPEN, the quote the word was begun with, and closed
# by it), reads back in the shell as one word: that serial number, with nothing run.
expect_serials() {
    local line=$1 open=$2 entry
    shift 2
    local -a got=() back=()
    mapfile -t got < <(complete_line "$line")
    [[ ${#got[@]} -eq $# ]] || fail "$mode: '$line' offers ${#got[@]} entries [${got[*]}], not $#"
    for entry in "${got[@]}"; do
        local -a words=()
        (cd "$scratch/cwd" && eval "words=($open$entry$open)" && printf '%s\0' "${words[@]}") \
            >"$scratch/read_back" 2>&1
        mapfile -d '' words <"$scratch/read_back"
        [[ ${#words[@]} -eq 1 ]] || fail "$mode: '$line': entry [$entry] reads back as ${#words[@]} words"
        back+=("${words[0]-}")
    done
    local want
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    [[ $(printf '%s\n' "${back[@]}" | LC_ALL=C sort) == "$want" ]] \
        || fail "$mode: '$line' offers [${got[*]}], read back as [${back[*]}], not [$*]"
    if [[ -n $(ls -A "$scratch/cwd") || -e $scratch/ran ]]; then
        fail "$mode: '$line': completing or reading back ran something a serial number holds"
    fi
    rm -f "$scratch/ran"
}

# The option names a program's --help lists, one a line, sorted.
help_options() {
    QT_QPA_PLATFORM=offscreen "$1" --help | sed -n 's/^  \(-[^ ].*\)/\1/p' | sed 's/   .*//' \
        | tr ',' '\n' | sed 's/^ *//; s/ <.*//' | grep '^-' | LC_ALL=C sort
}

run_table() {
    # shellcheck source=/dev/null
    source "$script"

    # Commands, options and their values.
    expect 'qrt-loader-cli ' info list report station upload
    expect 'qrt-loader-cli up' upload
    expect 'qrt-loader-cli --json st' station
    expect 'qrt-loader-cli --dri' --driver
    expect 'qrt-loader-cli info --driver ' auto d2xx libftdi
    expect 'qrt-loader-cli info --driver=li' libftdi
    expect 'qrt-loader-cli --driver=' auto d2xx libftdi
    expect 'qrt-loader-cli list --lang ' C en ru
    expect 'qrt-loader-cli info --wait ' # a number of the user's own
    expect 'qrt-loader-cli upload extra' # one command at a time
    # Each command's own options; given ones are not offered again, -v and --simulate-device
    # excepted, and -q and -v exclude each other.
    expect 'qrt-loader-cli list -' -V -h -v --driver --help --json --lang --simulate \
        --simulate-device --verbose --version
    expect 'qrt-loader-cli upload --all --json -' -V -h -q -v --db --driver --help --lang \
        --latency-timer --log --quiet --simulate --simulate-device --station-name --verbose \
        --version --wait
    expect 'qrt-loader-cli upload --serial QRT00001 --t' --trace
    expect 'qrt-loader-cli upload --trace wire.txt --a'
    expect 'qrt-loader-cli -v info --ver' --verbose --version
    expect 'qrt-loader-cli -v info --qu'
    expect 'qrt-loader-cli --wait 2 station --w'
    expect 'qrt-loader-cli --simulate-device A info --simulate-d' --simulate-device
    expect 'qrt-loader-cli --wait info st' station # info is the value of --wait
    # File names.
    (cd "$scratch/files" && expect 'qrt-loader-cli station --log ' line.log wire.txt)
    (cd "$scratch/files" && expect 'qrt-loader-cli info --trace=w' wire.txt)

    # Serial numbers of the simulated devices the command line names: the QRT USB Interfaces
    # among them, each quoted as the shell needs it, for a word begun outside quotes or inside
    # single or double ones. Their serial numbers hold a space, quotes, a command substitution,
    # a semicolon, a !, a backslash, a glob and a colon; the device of another description is
    # not offered.
    local devices="--simulate-device 'A\\x20B' --simulate-device \"Q'x\\\"y\"
        --simulate-device '\$(touch\\x20$scratch/ran)' --simulate-device 'a;b!c\\\\d*'
        --simulate-device 'X=description:Other' --simulate-device 'p:q'"
    devices=${devices//$'\n'/}
    local serials=('A B' "Q'x\"y" "\$(touch $scratch/ran)" 'a;b!c\\d*' 'p:q')
    expect_serials "qrt-loader-cli info $devices --serial " '' "${serials[@]}"
    expect_serials "qrt-loader-cli info $devices --serial=" '' "${serials[@]}"
    expect_serials "qrt-loader-cli upload $devices --serial 'A" "'" 'A B'
    expect_serials "qrt-loader-cli upload $devices --serial \"Q" '"' "Q'x\"y"
    expect_serials "qrt-loader-cli upload $devices --serial 'Q" "'" "Q'x\"y"
    expect_serials "qrt-loader-cli upload $devices --serial a\\;" '' 'a;b!c\\d*'
    expect_serials "qrt-loader-cli upload $devices --serial \"a" '"' 'a;b!c\\d*'
    expect_serials "qrt-loader-cli upload $devices --serial '\$" "'" "\$(touch $scratch/ran)"
    expect_serials "qrt-loader-cli upload $devices --serial \"\\\$" '"' "\$(touch $scratch/ran)"
    # After a word break readline keeps what comes before it.
    expect "qrt-loader-cli upload $devices --serial p:" q
    expect "qrt-loader-cli upload $devices --serial Z"
    # What typing an expansion would give only the shell can tell: nothing is offered for it.
    expect "qrt-loader-cli upload $devices --serial \`true"
    # The window takes single-dash words as long options, and lists through the command line.
    expect_serials "qrt-loader --simulate-device 'A\\x20B' -serial " '' 'A B'
    expect 'qrt-loader -platform '
    expect 'qrt-loader --lang=e' en
    expect 'qrt-loader --trace wire.txt --tr'

    # The drop-in vendor library's devices, through the driver the command line names.
    LD_LIBRARY_PATH=$dropin_dir QRT_SIM_DEVICES='E\x20F G' \
        expect_serials 'qrt-loader-cli --driver d2xx info --serial ' '' 'E F' G

    # With no FTDI chip on the bus and nothing simulated, no program is started; with one, the
    # listing is asked (and finds nothing here).
    rm -f "$scratch/calls.txt"
    _qrt_loader_usb_devices=$scratch/usb-none expect 'qrt-loader-cli info --serial '
    [[ ! -e $scratch/calls.txt ]] || fail "$mode: with no FTDI chip attached the completion ran: $(cat "$scratch/calls.txt")"
    _qrt_loader_usb_devices=$scratch/usb-ftdi expect 'qrt-loader-cli info --serial '
    [[ $(cat "$scratch/calls.txt" 2>/dev/null) == 'list --json' ]] \
        || fail "$mode: with an FTDI chip attached the completion ran [$(cat "$scratch/calls.txt" 2>/dev/null)], not 'list --json'"

    # Every option of each program's --help, and no other: they cannot drift apart.
    local want
    want=$(help_options "$program_dir/qrt-loader-cli")
    [[ $(complete_line 'qrt-loader-cli -') == "$want" ]] \
        || fail "$mode: the options offered before a command are not those of qrt-loader-cli --help: $(diff <(complete_line 'qrt-loader-cli -') <(printf '%s\n' "$want") | tr '\n' ' ')"
    want=$(help_options "$program_dir/qrt-loader")
    [[ $(complete_line 'qrt-loader -') == "$want" ]] \
        || fail "$mode: the options offered are not those of qrt-loader --help: $(diff <(complete_line 'qrt-loader -') <(printf '%s\n' "$want") | tr '\n' ' ')"
}

# Each command's options as the completion offers them against what the program takes, both
# read from the program as the user meets it: an option a command does not take is refused for
# that ("does not go with"), before anything else is done. So that a taken option ends the run
# at once too, the run also gets a --wait that does not parse, refused once the options suit
# the command, and list, which takes no --wait, an in-process device to list.
check_forms() {
    # shellcheck source=/dev/null
    source "$script"
    local form option offered refusal program=$program_dir/qrt-loader-cli options completed
    local -a value ending
    options=$(help_options "$program")
    for form in info upload 'upload --all' list station; do
        completed=$(complete_line "qrt-loader-cli $form -")
        for option in $options; do
            [[ " $form " == *" $option "* ]] && continue
            ending=(--wait nonsense)
            [[ $form == list ]] && ending=(--simulate-device QRT00002)
            case $option in
                --wait) value=(nonsense) ending=() ;;
                --trace) value=("$scratch/trace.txt") ;;
                --log) value=("$scratch/line.log") ;;
                --driver) value=(auto) ;;
                --latency-timer) value=(2) ;;
                --lang) value=(C) ;;
                --serial | --simulate-device) value=(QRT00001) ;;
                --db) value=(none) ;;
                --station-name | --station) value=(bench-1) ;;
                --result) value=(ok) ;;
                --carried) value=(2.10) ;;
                --since | --until) value=(2026-12-21) ;;
                *) value=() ;;
            esac
            offered=0
            [[ $'\n'$completed$'\n' == *$'\n'"$option"$'\n'* ]] && offered=1
            # shellcheck disable=SC2086 # the form is one or two words
            refusal=$(timeout 20 "$program" $form "$option" "${value[@]}" "${ending[@]}" 2>&1 \
                >/dev/null </dev/null)
            if [[ $refusal == *'does not go with'* ]]; then
                ((offered)) && fail "completion offers $option after '$form', which does not take it"
            else
                ((offered)) || fail "completion does not offer $option after '$form', which takes it"
            fi
        done
    done
}

# The shell's own locale for the texts; the serial numbers are UTF-8-clean either way.
export LC_ALL=C.UTF-8
(mode="with bash-completion"
    # shellcheck source=/dev/null
    source "$bash_completion"
    run_table
    exit $failures) || failures=$((failures + $?))
(mode="bash alone"
    run_table
    exit $failures) || failures=$((failures + $?))
(mode=forms
    check_forms
    exit $failures) || failures=$((failures + $?))

if [ $failures -ne 0 ]; then
    echo "== $failures check(s) failed" >&2
    exit 1
fi
echo "== bash completion checks passed"
