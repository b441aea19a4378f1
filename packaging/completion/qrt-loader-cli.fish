# Completion of qrt-loader-cli and qrt-loader (the window) for fish: the commands, the options
# each command takes, the values of --driver and --lang, file names for --trace and --log, and
# for --serial the serial numbers of the attached QRT USB Interfaces as `qrt-loader-cli list
# --json` reports them. Installed as /usr/share/fish/vendor_completions.d/qrt-loader-cli.fish
# and .../qrt-loader.fish.
#
# A serial number is what a device sends: it is only compared here and handed to fish, which
# quotes it for the command line; nothing of it is evaluated.

# Where the kernel lists the USB devices: when none is an FTDI chip (vendor 0403) and no
# simulated device is asked for, no program is started to look for serial numbers.
set -q __qrt_loader_usb_devices; or set -g __qrt_loader_usb_devices /sys/bus/usb/devices

# Prints the command of the command line so far: its first word that is neither an option nor
# an option's value.
function __qrt_loader_command
    set -l skip 0
    for token in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $token
            case --
                return
            case --wait --trace --driver --latency-timer --lang --serial --simulate-device --log \
                --db --station-name --station --result --carried --since --until
                set skip 1
            case '-*'
            case '*'
                echo $token
                return
        end
    end
end

# True while no command is given yet.
function __qrt_loader_no_command
    test -z "$(__qrt_loader_command)"
end

# True after help while its one topic is not given yet.
function __qrt_loader_help_topic
    set -l words
    set -l skip 0
    for token in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $token
            case --lang
                set skip 1
            case '-*'
            case '*'
                set words $words $token
        end
    end
    test (count $words) = 1; and test "$words[1]" = help
end

# True while no command is given yet, or when the one given is one of the arguments.
function __qrt_loader_takes
    set -l command (__qrt_loader_command)
    test -z "$command"; or contains -- $command $argv
end

# Prints the serial number of one line of `list --json` (one flat JSON object), the programs'
# shown form of it, when it is the device event of a QRT USB Interface; nothing for a line of
# any other shape or a serial number with an escape its shown form never needs.
function __qrt_loader_json_serial --argument-names line
    set -l string '"((?:[^"\\\\]|\\\\.)*)"'
    set -l value '("(?:[^"\\\\]|\\\\.)*"|true|false|null|-?[0-9][0-9.eE+-]*)'
    set -l member '^\s*'$string'\s*:\s*'$value'\s*([,}])'
    set -l rest (string match -r -g '^\s*\{(.*)$' -- $line); or return 1
    set -l event
    set -l qrt
    set -l serial
    while set -l found (string match -r -- $member $rest)
        switch $found[2]
            case event
                set event $found[3]
            case qrt
                set qrt $found[3]
            case serial
                set serial $found[3]
        end
        set rest (string sub -s (math (string length -- $found[1]) + 1) -- $rest)
        test "$found[4]" = '}'; and break
    end
    test "$event" = '"device"' -a "$qrt" = true; or return 1
    set serial (string match -r -g '^"(.*)"$' -- $serial); or return 1
    # JSON's escapes in a shown serial number: a backslash and a quote.
    string match -q -r '^(?:[^\\\\]|\\\\[\\\\"/])*$' -- $serial; or return 1
    string replace -r -a '\\\\(.)' '$1' -- $serial
end

# Prints the serial numbers for --serial, one a line: the QRT USB Interfaces that
# `qrt-loader-cli list --json` reports, with the driver and the simulated devices of the
# command line passed on to it.
function __qrt_loader_serials
    set -l tokens (commandline -opc)
    # The command line's listing: the program typed, or for the window the one beside it.
    set -l program qrt-loader-cli
    if string match -q '*/*' -- $tokens[1]
        set -l folder (string replace -r '/[^/]*$' '' -- $tokens[1])
        if string match -q '*/qrt-loader-cli' -- $tokens[1]
            set program $tokens[1]
        else if test -x $folder/qrt-loader-cli
            set program $folder/qrt-loader-cli
        end
    end
    set -l options
    set -l simulated 0
    set -l i 2
    while test $i -le (count $tokens)
        set -l token $tokens[$i]
        switch $token
            case -- -
                break
            case --driver --simulate-device
                set i (math $i + 1)
                set -a options $token=$tokens[$i]
            case '--driver=*' '--simulate-device=*' --simulate '--simulate=*'
                set -a options $token
        end
        string match -q -- '--simulate*' $token; and set simulated 1
        set i (math $i + 1)
    end
    if test $simulated = 0 -a -z "$LD_LIBRARY_PATH" -a -d $__qrt_loader_usb_devices
        set -l found 0
        for file in $__qrt_loader_usb_devices/*/idVendor
            if test -r $file; and test (cat $file) = 0403
                set found 1
                break
            end
        end
        test $found = 1; or return 0
    end
    set -l timeout
    command -q timeout; and set timeout timeout 5
    for line in ($timeout $program list --json $options </dev/null 2>/dev/null)
        __qrt_loader_json_serial $line
    end
end

# The options both programs take.
for program in qrt-loader-cli qrt-loader
    complete -c $program -f
    complete -c $program -s h -l help -d 'Show the help'
    complete -c $program -s V -l version -d 'Show the versions and the carried image'
    complete -c $program -s v -l verbose -n 'not __fish_seen_argument -s q -l quiet' \
        -d 'Say which driver is used and when the device is opened and closed'
    complete -c $program -l simulate -d 'Talk to the built-in simulated device'
    complete -c $program -l driver -x -a 'd2xx libftdi auto' -d 'How to reach a real device'
    complete -c $program -l lang -x -a 'en ru C' -d 'The language of the texts'
    complete -c $program -l simulate-device -x -d 'One of several simulated devices'
end
complete -c qrt-loader -l latency-timer -x -d "The chip's latency timer in milliseconds"
complete -c qrt-loader -l serial -x -a '(__qrt_loader_serials)' \
    -d 'Open the QRT USB Interface with this serial number'
complete -c qrt-loader -l trace -r -F -d 'Write every frame sent and received to FILE'
complete -c qrt-loader -l station -d 'Open the station window: every attached device on a tile'
complete -c qrt-loader -l db -r -F \
    -d 'With --station: the production record, an SQLite file, a postgresql:// URI or none'
complete -c qrt-loader -l station-name -x -d "With --station: the station's name in the record"

# The command line's commands, and its options by the commands that take them.
set -l no_command __qrt_loader_no_command
complete -c qrt-loader-cli -n $no_command -a info -d 'Show the versions, leave the device as it was'
complete -c qrt-loader-cli -n $no_command -a upload -d 'Write the carried image into the device'
complete -c qrt-loader-cli -n $no_command -a list -d 'List every attached FTDI device'
complete -c qrt-loader-cli -n $no_command -a station \
    -d 'Upload to each QRT USB Interface as it is plugged in'
complete -c qrt-loader-cli -n $no_command -a report -d 'Read the production record'
complete -c qrt-loader-cli -n $no_command -a help \
    -d 'Show the help of a command, of the fault plans or of the output'
complete -c qrt-loader-cli -n __qrt_loader_help_topic -a 'info upload list station report' \
    -d 'The command and its options'
complete -c qrt-loader-cli -n __qrt_loader_help_topic -a simulate \
    -d "The simulated device's fault plans"
complete -c qrt-loader-cli -n __qrt_loader_help_topic -a output -d 'What the program writes where'
complete -c qrt-loader-cli -l json -d 'Write one JSON object per line'
complete -c qrt-loader-cli -n '__qrt_loader_takes info upload station' -l wait -x \
    -d 'How long to wait for the device to be opened'
complete -c qrt-loader-cli -n '__qrt_loader_takes info upload station; and not __fish_seen_argument -s v -l verbose' \
    -s q -l quiet -d 'Show no progress'
complete -c qrt-loader-cli -n '__qrt_loader_takes info upload station' -l latency-timer -x \
    -d "The chip's latency timer in milliseconds"
# One device (--serial, --trace) or every one (--all), not both.
complete -c qrt-loader-cli -n '__qrt_loader_takes info upload; and not __fish_seen_argument -l all' \
    -l serial -x -a '(__qrt_loader_serials)' -d 'Open the QRT USB Interface with this serial number'
complete -c qrt-loader-cli -n '__qrt_loader_takes info upload; and not __fish_seen_argument -l all' \
    -l trace -r -F -d 'Write every frame sent and received to FILE'
complete -c qrt-loader-cli -n '__qrt_loader_takes upload; and not __fish_seen_argument -l serial -l trace -l all' \
    -l all -d 'upload: every attached QRT USB Interface at once'
complete -c qrt-loader-cli -n '__qrt_loader_takes upload station' -l log -r -F \
    -d 'Append one JSON line per device per upload to FILE'
complete -c qrt-loader-cli -n '__qrt_loader_takes upload station report' -l db -r -F \
    -d 'The production record: an SQLite file, a postgresql:// URI or none'
complete -c qrt-loader-cli -n '__qrt_loader_takes upload station' -l station-name -x \
    -d "The station's name in the production record"
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l serial -x \
    -d 'Only the uploads of this serial number'
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l station -x \
    -d 'Only the uploads of this station'
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l result -x -a 'ok failed' \
    -d 'Only the uploads that succeeded or failed'
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l carried -x \
    -d 'Only the uploads of this carried version'
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l since -x \
    -d 'Only the uploads that ended at or after this day or time'
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l until -x \
    -d 'Only the uploads that ended before this day or time'
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l csv -d 'Comma-separated values'
complete -c qrt-loader-cli -n '__qrt_loader_takes report' -l summary \
    -d 'The totals per day, station, version and result'
