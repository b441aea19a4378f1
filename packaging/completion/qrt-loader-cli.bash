# Completion of qrt-loader-cli and qrt-loader (the window) for bash: the commands, the options
# each command takes, the values of --driver and --lang, file names for --trace and --log, and
# for --serial the serial numbers of the attached QRT USB Interfaces as `qrt-loader-cli list
# --json` reports them.
#
# Installed as /usr/share/bash-completion/completions/qrt-loader-cli and .../qrt-loader, which
# bash-completion loads the first time either program is completed; `source` it to use it by
# hand. Where bash-completion is loaded its word handling is used.
#
# A serial number is what a device sends: it is only compared and quoted here, never evaluated,
# and what goes onto the command line is quoted for where it goes (outside quotes, or inside the
# single or double quotes the word was begun with).

# The options of each program as its --help lists them (a test holds these lists against the
# programs' --help), those of qrt-loader-cli by the commands that take them.
_qrt_loader_cli_every='-h --help -V --version --json -v --verbose --driver --lang --simulate
    --simulate-device'
_qrt_loader_cli_device='--wait -q --quiet --latency-timer' # info, upload (also --all), station
_qrt_loader_cli_one='--trace --serial'                       # info, upload of one device
_qrt_loader_cli_log='--log'                                  # upload (also --all), station
_qrt_loader_cli_all='--all'                                  # upload
_qrt_loader_cli_db='--db --station-name'                     # upload (also --all), station
# report reads the production record: no device options; its own filters and forms.
_qrt_loader_cli_report_only='--station --result --carried --since --until --csv --summary'
_qrt_loader_cli_report="-h --help --json -v --verbose --lang --db --serial
    $_qrt_loader_cli_report_only"
_qrt_loader_commands='info upload list station report help'
_qrt_loader_help_topics='info upload list station report simulate output' # help TOPIC
_qrt_loader_window_options='-h --help -V --version -v --verbose --driver --lang --simulate
    --simulate-device --serial --trace --latency-timer --station --db --station-name'
# The options that take the next word as their value (or take it after "="); --simulate takes
# its fault plan only after "=". The window also takes Qt's own options, some with a value.
_qrt_loader_valued='--wait --trace --driver --latency-timer --lang --serial --simulate-device
    --log --db --station-name --station --result --carried --since --until'
_qrt_loader_qt_valued='-platform -platformpluginpath -platformtheme -plugin -qmljsdebugger
    -qwindowgeometry -qwindowicon -qwindowtitle -session -display -geometry -style -stylesheet
    -dialogs -fontengine'
# Where the kernel lists the USB devices: when none is an FTDI chip (vendor 0403) and no
# simulated device is asked for, no program is started to look for serial numbers.
_qrt_loader_usb_devices=/sys/bus/usb/devices
# How long the listing may take, in seconds, before the completion goes on without it.
_qrt_loader_list_timeout=5

# True when `word` is one of the words of `list`.
_qrt_loader_in() {
    local word=$1 item -
    set -f # the words are only compared
    for item in $2; do
        [[ $item == "$word" ]] && return 0
    done
    return 1
}

# Reads a word as the shell will. Sets _qrt_value to its value so far; _qrt_state to where the
# word ends: none (outside quotes), single or double (inside quotes it opened), or bad (it holds
# an expansion or an ANSI-C quote, whose value only running the shell would tell); _qrt_kept to
# the value of the part that readline keeps when it completes the word: up to the last word
# break outside quotes (= or :), or up to the quote the word ends inside.
_qrt_loader_dequote() {
    local word=$1 breaks=${COMP_WORDBREAKS-}
    breaks=${breaks//[\"\' $'\t\n']/}
    local i c n=${#word}
    _qrt_value='' _qrt_state=none _qrt_kept=''
    for ((i = 0; i < n; i++)); do
        c=${word:i:1}
        case $_qrt_state in
            none)
                case $c in
                    \\)
                        ((i + 1 < n)) && _qrt_value+=${word:i+1:1}
                        ((i++))
                        ;;
                    \') _qrt_state=single _qrt_kept=$_qrt_value ;;
                    \") _qrt_state=double _qrt_kept=$_qrt_value ;;
                    \$ | \`)
                        _qrt_state=bad
                        return
                        ;;
                    *)
                        # A word that starts with ~ names a home folder.
                        if [[ $c == \~ && $i -eq 0 ]]; then
                            _qrt_state=bad
                            return
                        fi
                        _qrt_value+=$c
                        [[ -n $breaks && $breaks == *"$c"* ]] && _qrt_kept=$_qrt_value
                        ;;
                esac
                ;;
            single)
                if [[ $c == \' ]]; then _qrt_state=none; else _qrt_value+=$c; fi
                ;;
            double)
                case $c in
                    \") _qrt_state=none ;;
                    \\)
                        case ${word:i+1:1} in
                            \$ | \` | \" | \\)
                                _qrt_value+=${word:i+1:1}
                                ((i++))
                                ;;
                            *) _qrt_value+=$c ;;
                        esac
                        ;;
                    \$ | \`)
                        _qrt_state=bad
                        return
                        ;;
                    *) _qrt_value+=$c ;;
                esac
                ;;
        esac
    done
}

# Sets _qrt_quoted to `text` quoted for where it goes: outside quotes (none), or inside single
# or double quotes, so the shell reads it back as `text` and nothing in it as syntax.
_qrt_loader_quote() {
    local text=$1 state=$2 i c
    case $state in
        single) _qrt_quoted=${text//\'/\'\\\'\'} ;;
        double)
            _qrt_quoted=''
            for ((i = 0; i < ${#text}; i++)); do
                c=${text:i:1}
                case $c in
                    \\ | \" | \$ | \`) _qrt_quoted+=\\$c ;;
                    # History expansion sees a ! inside double quotes: it goes in single ones.
                    !) _qrt_quoted+=\"\'!\'\" ;;
                    *) _qrt_quoted+=$c ;;
                esac
            done
            ;;
        *) printf -v _qrt_quoted %q "$text" ;;
    esac
}

# Reads one line of `list --json` (one flat JSON object) and prints its serial number, the
# programs' shown form of it, when it is the device event of a QRT USB Interface. A line of any
# other shape, or a serial number with an escape its shown form never needs, gives nothing.
_qrt_loader_json_serial() {
    local rest=$1 key value serial='' event='' qrt=''
    local string='"(([^"\]|\\.)*)"'
    local member="^[[:space:]]*${string}[[:space:]]*:[[:space:]]*(${string}|true|false|null|-?[0-9][0-9.eE+-]*)[[:space:]]*([,}])"
    [[ $rest =~ ^[[:space:]]*\{(.*)$ ]] || return 1
    rest=${BASH_REMATCH[1]}
    while [[ $rest =~ $member ]]; do
        key=${BASH_REMATCH[1]} value=${BASH_REMATCH[3]}
        rest=${rest:${#BASH_REMATCH[0]}}
        case $key in
            event) event=$value ;;
            qrt) qrt=$value ;;
            serial) serial=$value ;;
        esac
        [[ ${BASH_REMATCH[6]} == '}' ]] && break
    done
    [[ $event == '"device"' && $qrt == true && $serial == \"*\" ]] || return 1
    serial=${serial:1:${#serial}-2}
    # JSON's escapes in a shown serial number: a backslash and a quote.
    local text='' escape
    while [[ $serial == *\\* ]]; do
        text+=${serial%%\\*}
        serial=${serial#*\\}
        escape=${serial:0:1}
        case $escape in
            \\ | \" | /) text+=$escape ;;
            *) return 1 ;;
        esac
        serial=${serial:1}
    done
    printf '%s\n' "$text$serial"
}

# Prints the serial number of every attached QRT USB Interface, one a line, as `PROGRAM list
# --json OPTION...` reports them; the options are the driver and the simulated devices of the
# command line being completed.
_qrt_loader_serials() {
    local program=$1 option simulated=0
    shift
    for option in "$@"; do
        [[ $option == --simulate* ]] && simulated=1
    done
    # Nothing a driver could find: no FTDI chip on the bus, no simulated device asked for, and no
    # library of one's own on the library path (the simulated device's drop-in).
    if ((!simulated)) && [[ -z ${LD_LIBRARY_PATH-} && -d $_qrt_loader_usb_devices ]]; then
        local file vendor found=0
        for file in "$_qrt_loader_usb_devices"/*/idVendor; do
            [[ -r $file ]] && read -r vendor <"$file" && [[ $vendor == 0403 ]] && found=1 && break
        done
        ((found)) || return 0
    fi
    local -a timeout=()
    type -P timeout >/dev/null && timeout=(timeout "$_qrt_loader_list_timeout")
    local line
    while IFS= read -r line; do
        _qrt_loader_json_serial "$line"
    done < <("${timeout[@]}" "$program" list --json "$@" </dev/null 2>/dev/null)
}

# The program a command word names, read as the shell will; empty when the word holds an
# expansion.
_qrt_loader_program() {
    local _qrt_value _qrt_state _qrt_kept word=$1 home=''
    # shellcheck disable=SC2088 # the word as typed, before the shell would expand the ~
    if [[ $word == '~/'* ]]; then
        home=$HOME/
        word=${word:2}
    fi
    _qrt_loader_dequote "$word"
    [[ $_qrt_state == none ]] && printf '%s\n' "$home$_qrt_value"
}

# Sets words, cword, cur and prev: bash-completion's, which keep --option=VALUE and a word with
# ":" in it one word each, or the same made from bash's own words.
_qrt_loader_words() {
    if declare -F _init_completion >/dev/null; then
        _init_completion -n =: || return 1
        return 0
    fi
    words=() cword=0
    local i glue=0 word
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
        # bash splits a word at "=" and ":": "--driver=d2xx" comes as "--driver", "=", "d2xx".
        if [[ ${#words[@]} -gt 0 && ($glue -eq 1 || $word == = || $word == :) ]]; then
            words[-1]+=$word
            glue=0
            [[ $word == = || $word == : ]] && glue=1
        else
            words+=("$word")
            glue=0
        fi
        ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
    done
    cur=${words[cword]-} prev=${words[cword - 1]-}
}

# The words of the command line before the one being completed that `list` is given: the driver
# and the simulated devices (with their fault plans), as the shell will give them. Sets
# list_options.
_qrt_loader_list_options() {
    local i word name value _qrt_value _qrt_state _qrt_kept
    list_options=()
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        [[ $word == -- ]] && break
        case $word in
            --driver | --simulate-device)
                name=$word value=${words[i + 1]-}
                ((i++))
                ;;
            --driver=* | --simulate-device=* | --simulate=*)
                name=${word%%=*} value=${word#*=}
                ;;
            --simulate)
                list_options+=(--simulate)
                continue
                ;;
            *) continue ;;
        esac
        _qrt_loader_dequote "$value"
        [[ $_qrt_state == none ]] && list_options+=("$name=$_qrt_value")
    done
}

# Sets COMPREPLY to the serial numbers that start with what `cur` holds, quoted as the word
# being completed needs them.
_qrt_loader_complete_serial() {
    local program=$1 _qrt_value _qrt_state _qrt_kept _qrt_quoted
    local -a list_options
    _qrt_loader_list_options
    _qrt_loader_dequote "$cur"
    [[ $_qrt_state == bad ]] && return 0
    local typed=$_qrt_value state=$_qrt_state kept=$_qrt_kept serial
    while IFS= read -r serial; do
        [[ $serial == "$typed"* ]] || continue
        _qrt_loader_quote "${serial:${#kept}}" "$state"
        COMPREPLY+=("$_qrt_quoted")
    done < <(_qrt_loader_serials "$program" "${list_options[@]}")
}

# Completes `cur` as the value of `option`; false when the option takes none.
_qrt_loader_complete_value() {
    local option=$1 program=$2
    case $option in
        --driver) mapfile -t COMPREPLY < <(compgen -W 'd2xx libftdi auto' -- "$cur") ;;
        --lang) mapfile -t COMPREPLY < <(compgen -W 'en ru C' -- "$cur") ;;
        --trace | --log)
            if declare -F _filedir >/dev/null; then
                _filedir
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            fi
            ;;
        --serial) _qrt_loader_complete_serial "$program" ;;
        # A number, or a serial number and a fault plan of the user's own.
        --wait | --latency-timer | --simulate-device | --simulate) ;;
        *) return 1 ;;
    esac
    return 0
}

# Completes `cur` as an option from `offered`, leaving out those `given` already holds: each is
# taken once, but for -v and --simulate-device, and -q and -v do not go together.
_qrt_loader_complete_option() {
    local offered=$1 given=$2 word
    local -a left=()
    for word in $offered; do
        case $word in
            -v | --verbose)
                _qrt_loader_in -q "$given" || _qrt_loader_in --quiet "$given" || left+=("$word")
                ;;
            -q | --quiet)
                _qrt_loader_in -v "$given" || _qrt_loader_in --verbose "$given" \
                    || _qrt_loader_in -q "$given" || _qrt_loader_in --quiet "$given" \
                    || left+=("$word")
                ;;
            -h | --help)
                _qrt_loader_in -h "$given" || _qrt_loader_in --help "$given" || left+=("$word")
                ;;
            -V | --version)
                _qrt_loader_in -V "$given" || _qrt_loader_in --version "$given" || left+=("$word")
                ;;
            --simulate-device) left+=("$word") ;;
            *) _qrt_loader_in "$word" "$given" || left+=("$word") ;;
        esac
    done
    mapfile -t COMPREPLY < <(compgen -W "${left[*]}" -- "$cur")
}

_qrt_loader_cli() {
    local cur prev words cword
    _qrt_loader_words || return 0
    COMPREPLY=()
    local program
    program=$(_qrt_loader_program "${words[0]}")
    [[ -n $program ]] || program='qrt-loader-cli'

    # An option's value: after "=" in the same word, or as the word after the option.
    if [[ $cur == --*=* ]]; then
        local option=${cur%%=*}
        cur=${cur#*=}
        _qrt_loader_complete_value "$option" "$program"
        return 0
    fi
    if ((cword > 1)) && _qrt_loader_in "$prev" "$_qrt_loader_valued"; then
        _qrt_loader_complete_value "$prev" "$program"
        return 0
    fi

    # The command and the options given so far.
    local i word command='' topic='' positional=0 given=''
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if ((positional)) || [[ $word != -* ]]; then
            if [[ -z $command ]]; then
                command=$word
            elif [[ -z $topic ]]; then
                topic=$word
            fi
        elif [[ $word == -- ]]; then
            positional=1
        else
            given+=" ${word%%=*}"
            [[ $word != *=* ]] && _qrt_loader_in "$word" "$_qrt_loader_valued" && ((i++))
        fi
    done
    if [[ -z $command && ($cur != -* || $positional -eq 1) ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_qrt_loader_commands" -- "$cur")
        return 0
    fi
    # help takes one topic: a command, simulate or output.
    if [[ $command == help && -z $topic && $cur != -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_qrt_loader_help_topics" -- "$cur")
        return 0
    fi
    ((positional)) && return 0
    [[ -z $cur || $cur == -* ]] || return 0

    local offered
    case $command in
        '') offered="$_qrt_loader_cli_every $_qrt_loader_cli_device $_qrt_loader_cli_one
            $_qrt_loader_cli_log $_qrt_loader_cli_all $_qrt_loader_cli_db
            $_qrt_loader_cli_report_only" ;;
        info) offered="$_qrt_loader_cli_every $_qrt_loader_cli_device $_qrt_loader_cli_one" ;;
        upload)
            offered="$_qrt_loader_cli_every $_qrt_loader_cli_device $_qrt_loader_cli_log
                $_qrt_loader_cli_db"
            # One device (--serial, --trace) or every one (--all), not both.
            _qrt_loader_in --all "$given" || offered+=" $_qrt_loader_cli_one"
            _qrt_loader_in --serial "$given" || _qrt_loader_in --trace "$given" \
                || offered+=" $_qrt_loader_cli_all"
            ;;
        list) offered=$_qrt_loader_cli_every ;;
        station) offered="$_qrt_loader_cli_every $_qrt_loader_cli_device $_qrt_loader_cli_log
            $_qrt_loader_cli_db" ;;
        report) offered=$_qrt_loader_cli_report ;;
        help) offered='--lang' ;;
        *) return 0 ;;
    esac
    _qrt_loader_complete_option "$offered" "$given"
}

_qrt_loader_window() {
    local cur prev words cword
    _qrt_loader_words || return 0
    COMPREPLY=()
    # The window reads a single-dash word as a long option (-serial is --serial).
    local i
    for ((i = 1; i < ${#words[@]}; i++)); do
        [[ ${words[i]} == -[!-]?* ]] \
            && _qrt_loader_in "-${words[i]%%=*}" "$_qrt_loader_window_options" \
            && words[i]=-${words[i]}
    done
    cur=${words[cword]-} prev=${words[cword - 1]-}
    # The serial numbers come from the command line's listing: the program beside the window's,
    # else the one on the path.
    local program
    program=$(_qrt_loader_program "${words[0]}")
    if [[ $program == */* && -x ${program%/*}/qrt-loader-cli ]]; then
        program=${program%/*}/qrt-loader-cli
    else
        program='qrt-loader-cli'
    fi

    if [[ $cur == --*=* ]]; then
        local option=${cur%%=*}
        cur=${cur#*=}
        _qrt_loader_complete_value "$option" "$program"
        return 0
    fi
    if ((cword > 1)); then
        if _qrt_loader_in "$prev" "$_qrt_loader_valued"; then
            _qrt_loader_complete_value "$prev" "$program"
            return 0
        fi
        # Qt's own options with a value: nothing to offer for it.
        _qrt_loader_in "$prev" "$_qrt_loader_qt_valued" && return 0
    fi
    local word given=''
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        [[ $word == -* ]] && given+=" ${word%%=*}"
    done
    [[ -z $cur || $cur == -* ]] || return 0
    _qrt_loader_complete_option "$_qrt_loader_window_options" "$given"
}

complete -F _qrt_loader_cli qrt-loader-cli
complete -F _qrt_loader_window qrt-loader
