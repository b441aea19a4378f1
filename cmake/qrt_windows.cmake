# What a Windows program of the project carries besides its code: the application icon, a
# version resource (product name, file version = the program's version, description, the
# firmware it carries) and the application manifest (res/windows/).

# qrt_windows_resources(TARGET FILE_NAME DESCRIPTION RELEASE): the resources of the program
# TARGET, whose file is FILE_NAME (qrt-loader.exe), described in Explorer as DESCRIPTION,
# carrying the release library RELEASE.
function(qrt_windows_resources target file_name description release)
    if(NOT WIN32)
        return()
    endif()
    set(res ${PROJECT_SOURCE_DIR}/res/windows)
    get_target_property(kind ${release} QRT_RELEASE_KIND)
    get_target_property(release_version ${release} QRT_RELEASE_VERSION)
    set(QRT_RC_FILE_NAME ${file_name})
    get_filename_component(QRT_RC_INTERNAL_NAME ${file_name} NAME_WE)
    if(kind STREQUAL "demo")
        set(QRT_RC_DESCRIPTION "${description} (demo)")
        set(QRT_RC_COMMENTS "Carries demonstration image ${release_version}, not firmware: it "
            "works only with the simulated device (--simulate).")
    else()
        set(QRT_RC_DESCRIPTION "${description}")
        set(QRT_RC_COMMENTS "Carries firmware ${release_version}.")
    endif()
    string(JOIN "" QRT_RC_COMMENTS ${QRT_RC_COMMENTS})
    set(QRT_RC_VERSION_DOTS ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
    set(QRT_RC_VERSION_COMMAS
        ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
    set(QRT_RC_ICON ${res}/qrt-loader.ico)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/windows_resources/${target})
    set(QRT_RC_MANIFEST ${out}/${QRT_RC_INTERNAL_NAME}.manifest)
    configure_file(${res}/qrt-loader.manifest.in ${QRT_RC_MANIFEST} @ONLY)
    configure_file(${res}/qrt-loader.rc.in ${out}/${QRT_RC_INTERNAL_NAME}.rc @ONLY)
    target_sources(${target} PRIVATE ${out}/${QRT_RC_INTERNAL_NAME}.rc)
    # windres does not see what the resource script reads; a changed icon or manifest is placed
    # again.
    set_source_files_properties(${out}/${QRT_RC_INTERNAL_NAME}.rc PROPERTIES
        OBJECT_DEPENDS "${QRT_RC_ICON};${QRT_RC_MANIFEST}")
endfunction()

# Running the Windows build's tests under Wine (tests/windows): where Wine is, the template prefix
# every test copies its own from, and the runner that does it.
if(WIN32 AND CMAKE_CROSSCOMPILING)
    find_program(QRT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
    find_program(QRT_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine
        NO_CMAKE_FIND_ROOT_PATH)
    if(NOT QRT_WINE OR NOT QRT_WINESERVER)
        message(WARNING "Wine not found (Debian: wine64): the Windows tests will fail")
        set(QRT_WINE /bin/false)
        set(QRT_WINESERVER /bin/false)
    endif()
    # The compiler's run-time DLLs (libstdc++, libgcc, winpthread), which Qt's DLLs need too.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
        OUTPUT_VARIABLE QRT_MINGW_LIBSTDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
        OUTPUT_VARIABLE QRT_MINGW_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
        OUTPUT_VARIABLE QRT_MINGW_WINPTHREAD OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(QRT_MINGW_RUNTIME_DLLS ${QRT_MINGW_LIBSTDCXX} ${QRT_MINGW_LIBGCC} ${QRT_MINGW_WINPTHREAD})
    foreach(dll IN LISTS QRT_MINGW_RUNTIME_DLLS)
        if(NOT IS_ABSOLUTE ${dll} OR NOT EXISTS ${dll})
            message(FATAL_ERROR "The compiler's run-time DLL ${dll} was not found "
                "(Debian: gcc-mingw-w64-x86-64-posix-runtime, mingw-w64-x86-64-dev)")
        endif()
    endforeach()
    # The Qt SDK's folders, from where Qt6Core was found.
    get_filename_component(QRT_QT_SDK ${Qt6_DIR}/../../.. ABSOLUTE)
    if(NOT QRT_QT_SDK OR NOT EXISTS ${QRT_QT_SDK}/bin/Qt6Core.dll)
        get_filename_component(QRT_QT_SDK ${CMAKE_TOOLCHAIN_FILE}/../../../.. ABSOLUTE)
    endif()
    set(QRT_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
    set(QRT_WINE_TEMPLATE ${QRT_WINE_DIR}/template)
    set(QRT_WINE_PREFIXES ${QRT_WINE_DIR}/prefixes)
    # Wine's drive Z: is the Linux root.
    function(qrt_wine_path out path)
        string(REPLACE "/" "\\" native "${path}")
        set(${out} "Z:${native}" PARENT_SCOPE)
    endfunction()
    get_filename_component(qrt_runtime_dir ${QRT_MINGW_LIBSTDCXX} DIRECTORY)
    get_filename_component(qrt_pthread_dir ${QRT_MINGW_WINPTHREAD} DIRECTORY)
    qrt_wine_path(qrt_qt_bin ${QRT_QT_SDK}/bin)
    qrt_wine_path(qrt_rt1 ${qrt_runtime_dir})
    qrt_wine_path(qrt_rt2 ${qrt_pthread_dir})
    set(QRT_WINE_PATH "${qrt_qt_bin};${qrt_rt1};${qrt_rt2}")
    qrt_wine_path(QRT_WINE_PLUGINS ${QRT_QT_SDK}/plugins)
    set(QRT_FONT_DIR /usr/share/fonts/truetype/liberation2 CACHE PATH
        "Fonts for Qt's offscreen platform under Wine (Debian: fonts-liberation2)")
    qrt_wine_path(QRT_WINE_FONTDIR ${QRT_FONT_DIR})
    set(QRT_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
    configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine_run.sh.in ${QRT_WINE_RUN} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
endif()

# qrt_wine_test(NAME TARGET [ARGS...]): the Windows test program TARGET run once under Wine, in a
# prefix of its own, with ARGS.
function(qrt_wine_test name target)
    add_test(NAME ${name} COMMAND ${QRT_WINE_RUN} $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${name} PROPERTIES LABELS windows FIXTURES_REQUIRED wine_prefix
        TIMEOUT 600)
endfunction()

# qrt_wine_qtest(NAME TARGET): the QtTest program TARGET under Wine on the offscreen platform,
# its results written to a file and shown from there.
function(qrt_wine_qtest name target)
    set(results ${CMAKE_CURRENT_BINARY_DIR}/${name}.txt)
    qrt_wine_path(results_native ${results})
    qrt_wine_test(${name} ${target} -platform offscreen -o "${results_native},txt")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QRT_WINE_SHOW=${results}")
endfunction()
