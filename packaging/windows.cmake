# The Windows programs for users: a portable ZIP and an NSIS installer (CPack, Debian's nsis),
# both holding the programs, the Qt and compiler run-time DLLs, the Qt plugins the programs load
# and the licence texts; the installer adds a Start-menu entry and an uninstaller, and its last
# page says that a real device needs FTDI's D2XX driver.
if(QRT_RELEASE_KIND STREQUAL "demo")
    set(QRT_PACKAGE_NAME qrt-loader-demo)
    set(QRT_PACKAGE_TITLE "QRT USB Interface loader (demo)")
else()
    set(QRT_PACKAGE_NAME qrt-loader)
    set(QRT_PACKAGE_TITLE "QRT USB Interface loader")
endif()

set(QRT_PROGRAMS qrt-loader)
if(TARGET qrt-loader-cli)
    list(APPEND QRT_PROGRAMS qrt-loader-cli)
endif()
# Everything in one folder: Windows finds a program's DLLs beside it, and Qt its plugins in the
# program's folder's platforms/ and styles/.
install(TARGETS ${QRT_PROGRAMS} RUNTIME DESTINATION .)
set(qt_bin ${QRT_QT_SDK}/bin)
install(FILES ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll
    ${qt_bin}/Qt6Sql.dll ${QRT_MINGW_RUNTIME_DLLS} DESTINATION .)
install(FILES ${QRT_QT_SDK}/plugins/platforms/qwindows.dll DESTINATION platforms)
# The production record's SQLite driver (SQLite linked into it), which Qt SQL loads from
# sqldrivers/ beside the program.
install(FILES ${QRT_QT_SDK}/plugins/sqldrivers/qsqlite.dll DESTINATION sqldrivers)
install(FILES ${QRT_QT_SDK}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/copyright DESTINATION licences RENAME qrt-loader.txt)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION licences RENAME Qt-LGPL-3.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licences RENAME GPL-3.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licences
    RENAME gcc-runtime.txt)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME ${QRT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QRT_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "QRT loader team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${QRT_PACKAGE_TITLE}, carrying ${QRT_PACKAGE_CARRIES}")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${QRT_PACKAGE_TITLE}")
# One entry under Settings > Apps whatever the release: the installer of a newer one takes the
# place of the older one's entry (by default the key would hold the version, and each release
# would add an entry of its own for the same folder).
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${QRT_PACKAGE_NAME})
# An installation from before the version named the release has its entry under the name and
# the program's version; installing over it replaces its files, and its entry goes with them.
# (Quoted for CPack's configuration, as below.)
set(qrt_old_key "${QRT_PACKAGE_NAME} ${PROJECT_VERSION}")
string(CONFIGURE [=[
DeleteRegKey SHCTX \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@qrt_old_key@\"
DeleteRegKey SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@qrt_old_key@\"
]=] CPACK_NSIS_EXTRA_INSTALL_COMMANDS @ONLY)
set(CPACK_PACKAGE_EXECUTABLES qrt-loader "${QRT_PACKAGE_TITLE}")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/copyright)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/windows/qrt-loader.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/res/windows/qrt-loader.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME qrt-loader.exe)
set(CPACK_NSIS_DISPLAY_NAME "${QRT_PACKAGE_TITLE}")
set(CPACK_NSIS_PACKAGE_NAME "${QRT_PACKAGE_TITLE}")
# A 64-bit installer: the programs are 64-bit, and Wine's 64-bit loader runs it too. The last
# page says what a real device needs besides the programs. (CPack writes these lines into its
# configuration inside a quoted string, hence the escaped quotes and line breaks.)
set(CPACK_NSIS_DEFINES [=[
Target amd64-unicode
!define MUI_FINISHPAGE_TITLE \"The loader is installed\"
!define MUI_FINISHPAGE_TEXT \"To reach a real QRT USB Interface, FTDI's D2XX driver must be installed: download it from ftdichip.com (D2XX Drivers, Windows) and run its setup. It puts FTD2XX.DLL into the system folder, where the loader looks for it.$\\r$\\n$\\r$\\nWithout the driver the loader starts, but finds no device.\"
]=])
include(CPack)

# The packages' test under Wine (tests/windows/installer_test.sh): made with cpack at test time
# from this build's own configuration, as the normal build does not make them.
if(BUILD_TESTING AND QRT_WINE_RUN)
    add_test(NAME windows.installer
        COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/installer_test.sh ${CMAKE_CPACK_COMMAND}
            ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${QRT_WINE_RUN}
            ${CMAKE_CURRENT_BINARY_DIR}/installer ${QRT_PACKAGE_NAME} "${QRT_PACKAGE_TITLE}"
            ${PROJECT_VERSION} ${QRT_RELEASE_VERSION} ${QRT_PACKAGE_VERSION})
    set_tests_properties(windows.installer PROPERTIES LABELS windows
        FIXTURES_REQUIRED wine_prefix TIMEOUT 600)
endif()
