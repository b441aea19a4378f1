#!/usr/bin/env bash
# The windows preset in a copy of the tree's top-level build files, once without the Qt SDK
# unpacked (a fresh clone) and once with the older SDK, without the Sql module, unpacked in its
# folder: configuring fails with one error, the sentence that says what to run first, and none
# about the toolchain file, the generator or the compiler.
#   check_windows_preset.sh SOURCE_DIR SCRATCH
set -uo pipefail
source=$1 scratch=$2
sdk=build/_deps/qt6.4.2-mingw-w64-x86_64

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$scratch"
for case in missing older; do
    dir=$scratch/$case
    mkdir -p "$dir"
    cp "$source/CMakeLists.txt" "$source/CMakePresets.json" "$dir/"
    cp -r "$source/cmake" "$dir/"
    if [ "$case" = older ]; then
        mkdir -p "$dir/$sdk/lib/cmake/Qt6" "$dir/$sdk/bin"
        touch "$dir/$sdk/lib/cmake/Qt6/qt.toolchain.cmake" "$dir/$sdk/bin/Qt6Core.dll"
        want="The Qt SDK in $dir/$sdk is an older one, without the Sql module: run ./dev test windows first"
    else
        want="The Qt SDK for the Windows build is not unpacked in $dir/$sdk: run ./dev test windows first"
    fi
    before=$failures
    if (cd "$dir" && cmake --preset windows) >"$dir/out.txt" 2>&1; then
        fail "$case: configuring the windows preset succeeded"
    fi
    # CMake wraps a message over indented lines.
    text=$(tr -s ' \n' ' ' <"$dir/out.txt")
    grep -qF "$want" <<<"$text" || fail "$case: the output does not say '$want'"
    for wrong in "Could not find toolchain file" "Ninja" "CMAKE_CXX_COMPILER"; do
        grep -qF "$wrong" <<<"$text" && fail "$case: the output speaks of $wrong"
    done
    errors=$(grep -c "CMake Error" "$dir/out.txt")
    [ "$errors" -eq 1 ] || fail "$case: $errors errors, not one"
    [ $failures -eq $before ] || { echo "== $case: what configuring said" >&2; cat "$dir/out.txt" >&2; }
done

if [ $failures -ne 0 ]; then
    echo "== $failures check(s) failed" >&2
    exit 1
fi
echo "== the windows preset says what to run first"
