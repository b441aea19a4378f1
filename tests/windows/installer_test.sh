#!/usr/bin/env bash
# The Windows packages: CPack makes the ZIP and the NSIS installer from this build; the ZIP must
# hold the programs with everything they load; the installer runs silently under Wine, the
# installed qrt-loader-cli.exe --version runs from its installed folder with none of the build's
# DLL folders on the search path, the Start-menu entry is there, and the uninstaller, run
# silently, removes the folder again. The packages' version is PACKAGE_VERSION, the program's
# VERSION with the CARRIED release after it; the installed entry under Settings > Apps shows it.
#   installer_test.sh CPACK CPACK_CONFIG WINE_RUN WORK NAME TITLE VERSION CARRIED PACKAGE_VERSION
set -euo pipefail
cpack=$1 config=$2 wine_run=$3 work=$4 name=$5 title=$6 version=$7 carried=$8 package_version=$9
rm -rf "$work"
mkdir -p "$work"
fail() { echo "installer: $*" >&2; exit 1; }

"$cpack" --config "$config" -G "NSIS;ZIP" -B "$work" >"$work/cpack.log" 2>&1 \
    || { tail -n 20 "$work/cpack.log" >&2; fail "cpack failed"; }
case "$package_version" in
    "$version+fw$carried" | "$version+demo$carried") ;;
    *) fail "the packages' version $package_version does not name the program's $version and the release $carried" ;;
esac
zip=$work/$name-$package_version-win64.zip installer=$work/$name-$package_version-win64.exe
[ -f "$zip" ] || fail "no $zip"
[ -f "$installer" ] || fail "no $installer"

# What the programs load, beside them in the ZIP's one folder.
unzip -Z1 "$zip" | sed "s|^$name-$package_version-win64/||" | grep -v '/$' | sort >"$work/zip.txt"
for file in qrt-loader.exe qrt-loader-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Sql.dll \
        sqldrivers/qsqlite.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
        styles/qwindowsvistastyle.dll licences/qrt-loader.txt licences/Qt-LGPL-3.txt; do
    grep -qxF "$file" "$work/zip.txt" || fail "the ZIP lacks $file"
done
# The drop-in is the tests' alone: a package never carries a FTD2XX.DLL.
grep -qix 'ftd2xx.dll' "$work/zip.txt" && fail "the ZIP carries a FTD2XX.DLL"

export QRT_WINE_KEEP_PREFIX=$work/prefix QRT_WINE_BARE=1
trap '"$wine_run" --stop; rm -rf "$work/prefix"' EXIT
# The entry an installation from before the version named the release left (under the name and
# the program's version) goes when the installer replaces that installation.
old_entry="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$name $version"
"$wine_run" reg add "$old_entry" /v DisplayVersion /d "$version" /f >"$work/old_entry.txt" 2>&1 \
    || fail "the older installation's entry could not be made: $(cat "$work/old_entry.txt")"
"$wine_run" "$installer" /S || fail "the installer ended with status $?"
"$wine_run" reg query "$old_entry" >"$work/old_entry.txt" 2>&1 \
    && fail "the older installation's entry is still there: $(cat "$work/old_entry.txt")"
folder="$work/prefix/drive_c/Program Files/$title"
[ -f "$folder/qrt-loader-cli.exe" ] || fail "nothing installed in $folder"
# The uninstall entry, under the package's name alone, with the packages' version.
shown=
for hive in HKLM HKCU; do
    "$wine_run" reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$name" \
        /v DisplayVersion >"$work/uninstall_entry.txt" 2>&1 || continue
    shown=$(tr -d '\r' <"$work/uninstall_entry.txt" | awk '$1 == "DisplayVersion" { print $3 }')
    break
done
[ "$shown" = "$package_version" ] \
    || fail "the uninstall entry $name shows the version '$shown', not $package_version"
"$wine_run" "$folder/qrt-loader-cli.exe" --version >"$work/version.txt" 2>&1 \
    || { cat "$work/version.txt" >&2; fail "the installed qrt-loader-cli.exe --version failed"; }
grep -q "^qrt-loader-cli $version\( (demo)\)\?, carrying .* $carried\b" "$work/version.txt" \
    || fail "the installed program says: $(cat "$work/version.txt")"
# The Start-menu entry starts the installed window program.
link=$(find "$work/prefix/drive_c" -path "*Start Menu*" -name "$title.lnk" | head -n 1)
[ -n "$link" ] || fail "no Start-menu entry \"$title\""
strings -el "$link" >"$work/link.txt"
{ grep -qF "Program Files\\$title" "$work/link.txt" && grep -qx '.*qrt-loader\.exe' "$work/link.txt" \
    && ! grep -qF '\bin' "$work/link.txt"; } \
    || fail "the Start-menu entry does not start the installed qrt-loader.exe: $(strings -el "$link")"

"$wine_run" "$folder/Uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The uninstaller copies itself elsewhere and returns before that copy has finished.
for _ in $(seq 100); do [ -e "$folder" ] || break; sleep 0.2; done
[ ! -e "$folder" ] || fail "the install folder is still there after the uninstaller: $(ls "$folder")"
echo "installer: installed, ran --version ($(cat "$work/version.txt")), uninstalled"
