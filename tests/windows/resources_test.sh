#!/usr/bin/env bash
# What a Windows program carries besides its code, read back from the built .exe: the icon, the
# version resource (product name, file version = the program's version, description) and the
# application manifest (common controls 6, per-monitor DPI awareness v2 with its fallback).
#   resources_test.sh WINDRES VERSION DESCRIPTION_START PROGRAM...
set -euo pipefail
windres=$1 version=$2 description=$3
shift 3
fail() { echo "resources: $program: $*" >&2; exit 1; }
for program in "$@"; do
    rc=$("$windres" -i "$program" -O rc) || fail "windres cannot read its resources"
    grep -q 'RT_GROUP_ICON' <<<"$rc" || fail "no icon"
    grep -qF "VALUE \"ProductName\", \"QRT USB Interface loader\"" <<<"$rc" || fail "no product name"
    grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$rc" || fail "file version is not $version"
    grep -qE "^ *FILEVERSION ${version//./, }, 0$" <<<"$rc" || fail "binary file version is not $version"
    grep -qF "VALUE \"FileDescription\", \"$description" <<<"$rc" || fail "no description"
    grep -qF "VALUE \"OriginalFilename\", \"$(basename "$program")\"" <<<"$rc" \
        || fail "the original file name is not $(basename "$program")"
    # The manifest is kept as its text.
    for text in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
            '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>'; do
        grep -qaF "$text" "$program" || fail "the manifest lacks $text"
    done
    echo "resources: $program: icon, version $version, manifest"
done
