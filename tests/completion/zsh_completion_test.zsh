#!/usr/bin/env zsh
# A smoke test of the zsh completion of qrt-loader-cli and qrt-loader: an interactive zsh on a
# pseudo-terminal (zsh/zpty) with the completion system and the script on its fpath, given
# command lines and a Tab. Its compadd is wrapped to report the matches each call would add
# (compadd -O) and a key shows the line after the Tab; the programs are the built ones, under
# their installed names on PATH, with simulated devices on the command line.
#   zsh_completion_test.zsh SCRIPT_DIR PROGRAM_DIR SCRATCH
emulate -L zsh
setopt extendedglob
export LC_ALL=C.UTF-8
local script_dir=$1 program_dir=$2 scratch=$3
integer failures=0
fail() {
    print -r -- "FAIL: $*" >&2
    (( failures++ ))
}
rm -rf $scratch
mkdir -p $scratch/cwd $scratch/usb
# The completion looks at the bus only when nothing is simulated: here nothing is attached.
print 1d6b >$scratch/usb/idVendor

zmodload zsh/zpty || { print -r -- "FAIL: zsh/zpty is missing" >&2; exit 1 }
zpty shell zsh -f -i
zpty -w shell "unsetopt prompt_cr prompt_sp; PS1=''; cd ${(q)scratch}/cwd"
zpty -w shell "fpath=(${(q)script_dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "PATH=${(q)program_dir}:\$PATH; _qrt_loader_usb_devices=${(q)scratch}/usb"
zpty -w shell 'compadd() { builtin compadd -O __hits "$@"; local h; for h in $__hits; print -r -- "HIT<<$h>>"; builtin compadd "$@" }'
zpty -w shell 'show() { print -r -- "LINE<<$BUFFER>>END"; BUFFER= }; zle -N show; bindkey "^X" show'
zpty -w shell "print READY''-MARK"
zpty -r shell reply '*READY-MARK*' || { print -r -- "FAIL: the interactive zsh did not start" >&2; exit 1 }

integer round=0
typeset -a hits
typeset line_after
# Types `line`, a Tab and the key that shows the line; sets hits (the matches offered, sorted
# and unique) and line_after (the line once the Tab has done its work).
complete_line() {
    local reply rest
    (( round++ ))
    zpty -w -n shell "$1"$'\t\x18'
    zpty -w shell "print DONE''-$round"
    zpty -r shell reply "*DONE-$round*" || { fail "'$1': no answer"; return }
    hits=() rest=$reply
    while [[ $rest == *HIT\<\<*\>\>* ]]; do
        rest=${rest#*HIT<<}
        hits+=("${rest%%>>*}")
        rest=${rest#*>>}
    done
    hits=(${(ou)hits})
    line_after=${${reply#*LINE<<}%%>>END*}
}

expect() {  # expect LINE MATCH...: exactly these are offered
    local line=$1
    shift
    complete_line $line
    [[ ${(j: :)hits} == ${(j: :)${(ou)@}} ]] || fail "'$line' offers [${(j: :)hits}], not [${(j: :)${(ou)@}}]"
}

# Commands, options and values.
expect 'qrt-loader-cli ' info list report station upload
expect 'qrt-loader-cli --driver ' auto d2xx libftdi
expect 'qrt-loader-cli list --' --driver --help --json --lang --simulate --simulate-device \
    --verbose --version
expect 'qrt-loader-cli upload --all --' --db --driver --help --json --lang --latency-timer \
    --log --quiet --simulate --simulate-device --station-name --verbose --version --wait

# Every option of each program's --help, and no other.
help_options() {
    QT_QPA_PLATFORM=offscreen $1 --help | sed -n 's/^  \(-[^ ].*\)/\1/p' | sed 's/   .*//' \
        | tr ',' '\n' | sed 's/^ *//; s/ <.*//' | grep '^-'
}
local -a want
for program in qrt-loader-cli qrt-loader; do
    want=(${(ou)${(f)"$(help_options $program_dir/$program)"}})
    complete_line "$program -"
    [[ ${(j: :)hits} == ${(j: :)want} ]] \
        || fail "$program: the options offered [${(j: :)hits}] are not those of --help [${(j: :)want}]"
done

# Serial numbers: the QRT USB Interfaces among the simulated devices; a unique one is put on the
# line quoted, reading back (zsh's own word splitting and unquoting, nothing run) as itself.
local devices="--simulate-device 'A\\x20B' --simulate-device 'X=description:Other' --simulate-device '\$(touch\\x20$scratch/ran)'"
expect "qrt-loader-cli info $devices --serial " 'A B' "\$(touch $scratch/ran)"
local typed serial
for typed serial in A 'A B' '\$' "\$(touch $scratch/ran)"; do
    complete_line "qrt-loader-cli info $devices --serial $typed"
    local -a read_back
    read_back=(${(Q)${(z)line_after}})
    [[ ${read_back[-1]} == $serial ]] \
        || fail "'--serial $typed' completes to [$line_after], whose last word reads as [${read_back[-1]}]"
done
complete_line "qrt-loader --simulate-device 'A\\x20B' --serial "
[[ $line_after == *' --serial A\ B ' ]] || fail "the window's --serial completes to [$line_after]"
[[ ! -e $scratch/ran ]] || fail "completing ran a command a serial number holds"
[[ -z $(ls -A $scratch/cwd) ]] || fail "completing left files: $(ls -A $scratch/cwd)"

zpty -d shell
if (( failures )); then
    print -r -- "== $failures check(s) failed" >&2
    exit 1
fi
print "== zsh completion checks passed"
