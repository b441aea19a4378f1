# Read before project(): the windows preset's toolchain file is the one of the Qt SDK that ./dev
# checks and unpacks into build/_deps from ../shared/windows/. CMake reads a toolchain file inside
# project(), where a missing one only says that the file is not there and then fails on the
# generator; this says in one sentence what to run first. The SDK must be the one with the Sql
# module and its SQLite driver: the one before it unpacked to the same folder.
get_filename_component(qrt_windows_sdk
    ${CMAKE_CURRENT_LIST_DIR}/../build/_deps/qt6.4.2-mingw-w64-x86_64 ABSOLUTE)
if(CMAKE_TOOLCHAIN_FILE)
    get_filename_component(qrt_toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE)
    if(qrt_toolchain STREQUAL "${qrt_windows_sdk}/lib/cmake/Qt6/qt.toolchain.cmake")
        if(NOT EXISTS ${qrt_toolchain})
            message(FATAL_ERROR "The Qt SDK for the Windows build is not unpacked in "
                "${qrt_windows_sdk}: run ./dev test windows first, which checks it and unpacks "
                "it from ../shared/windows/.")
        elseif(NOT EXISTS ${qrt_windows_sdk}/bin/Qt6Sql.dll
               OR NOT EXISTS ${qrt_windows_sdk}/plugins/sqldrivers/qsqlite.dll)
            message(FATAL_ERROR "The Qt SDK in ${qrt_windows_sdk} is an older one, without the "
                "Sql module: run ./dev test windows first, which unpacks the current one from "
                "../shared/windows/ in its place.")
        endif()
    endif()
endif()
