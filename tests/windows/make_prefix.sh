#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests copy theirs from, anew: its first start takes Wine
# about 15 s, which every test would otherwise spend again.
#   make_prefix.sh WINE WINESERVER DIR
set -euo pipefail
wine=$1 wineserver=$2 dir=$3
rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
export WINEPREFIX=$dir WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
[ -f "$dir/system.reg" ] || { echo "make_prefix: Wine made no prefix in $dir" >&2; exit 1; }
echo "Wine prefix $dir made"
