# The rules a firmware release must meet, and the CMake function that makes a program's release
# library from one. A release is one directory:
#   image.bin    the image, sent unchanged in 64-byte blocks
#   image.chk    the check text: the value the device reports for the image, two hex digits first
#   release.txt  lines of key=value: version=2.10 (major.minor, each 0 to 255), greeting=51 52 54
#                (exactly three bytes in hex), marker=A5 (one byte in hex), kind=demo or
#                kind=firmware; blank lines and lines starting with # are ignored
# The same rules run when the build is configured, when a release's source is generated and in
# the test of the rules, so all three read a release alike.
#
# The upload sends the image in 64-byte blocks and the device addresses are 16-bit, so the
# image is 1 to 1,024 whole blocks. The check value is read from the first two bytes of the
# check text.

function(qrt_check_image_file path)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "Firmware image '${path}' does not exist.")
    endif()
    file(SIZE "${path}" size)
    math(EXPR rest "${size} % 64")
    if(size LESS 64 OR size GREATER 65536 OR NOT rest EQUAL 0)
        message(FATAL_ERROR
            "Firmware image '${path}' is ${size} bytes; it must be a whole multiple of 64 "
            "bytes, from 64 to 65536.")
    endif()
endfunction()

function(qrt_check_check_file path)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "Check text '${path}' does not exist.")
    endif()
    file(SIZE "${path}" size)
    if(size LESS 2)
        message(FATAL_ERROR
            "Check text '${path}' has only ${size} byte(s); it must begin with two hexadecimal "
            "digits.")
    endif()
    file(READ "${path}" head LIMIT 2 HEX)
    string(REGEX MATCH "^(3[0-9]|4[1-6]|6[1-6])(3[0-9]|4[1-6]|6[1-6])$" digits "${head}")
    if(NOT digits)
        # Still carried: the program then reports the bad check text when it starts.
        message(WARNING
            "Check text '${path}' does not begin with two hexadecimal digits; the program "
            "will refuse to load it.")
    endif()
endfunction()

# One line of release.txt, checked. Sets `out` to the value in the form the generated source
# uses: "MAJOR;MINOR" in decimal, "0xNN;0xNN;0xNN", "0xNN", or the kind's word.
function(qrt_release_value where key value out)
    set(example_version "version=2.10")
    set(example_greeting "greeting=51 52 54")
    set(example_marker "marker=A5")
    set(example_kind "kind=demo or kind=firmware")
    set(bad "${where}: key '${key}': '${value}'")
    if(key STREQUAL "version")
        if(NOT value MATCHES "^([0-9][0-9]?[0-9]?)\\.([0-9][0-9]?[0-9]?)$")
            message(FATAL_ERROR "${bad} is not major.minor (e.g. ${example_version}).")
        endif()
        # math() reads "010" as ten, not as an octal literal.
        math(EXPR major "${CMAKE_MATCH_1}")
        math(EXPR minor "${CMAKE_MATCH_2}")
        if(major GREATER 255 OR minor GREATER 255)
            message(FATAL_ERROR "${bad}: each part must be a whole number from 0 to 255.")
        endif()
        set(${out} "${major};${minor}" PARENT_SCOPE)
    elseif(key STREQUAL "greeting")
        set(byte "([0-9A-Fa-f][0-9A-Fa-f])")
        if(NOT value MATCHES "^${byte}[ \t]+${byte}[ \t]+${byte}$")
            message(FATAL_ERROR
                "${bad} is not exactly three bytes in hex (e.g. ${example_greeting}).")
        endif()
        string(TOUPPER "0x${CMAKE_MATCH_1};0x${CMAKE_MATCH_2};0x${CMAKE_MATCH_3}" bytes)
        string(REPLACE "0X" "0x" bytes "${bytes}")
        set(${out} "${bytes}" PARENT_SCOPE)
    elseif(key STREQUAL "marker")
        if(NOT value MATCHES "^([0-9A-Fa-f][0-9A-Fa-f])$")
            message(FATAL_ERROR "${bad} is not one byte in hex (e.g. ${example_marker}).")
        endif()
        string(TOUPPER "${CMAKE_MATCH_1}" digits)
        set(${out} "0x${digits}" PARENT_SCOPE)
    elseif(key STREQUAL "kind")
        if(NOT value MATCHES "^(demo|firmware)$")
            message(FATAL_ERROR "${bad} is neither demo nor firmware (${example_kind}).")
        endif()
        set(${out} "${value}" PARENT_SCOPE)
    endif()
endfunction()

# Reads and checks the release in `dir`; any fault stops with a message naming the file, and for
# release.txt the line and the key. Sets in the caller:
#   <prefix>_IMAGE, <prefix>_CHECK        the paths of image.bin and image.chk
#   <prefix>_VERSION_MAJOR, _MINOR        decimal
#   <prefix>_GREETING                     three bytes, "0xNN;0xNN;0xNN"
#   <prefix>_MARKER                       "0xNN"
#   <prefix>_KIND                         demo or firmware
function(qrt_read_release dir prefix)
    if(NOT IS_DIRECTORY "${dir}")
        message(FATAL_ERROR "Firmware release '${dir}' is not a directory (QRT_RELEASE_DIR).")
    endif()
    qrt_check_image_file("${dir}/image.bin")
    qrt_check_check_file("${dir}/image.chk")

    set(file "${dir}/release.txt")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        message(FATAL_ERROR "Release description '${file}' does not exist.")
    endif()
    file(SIZE "${file}" size)
    if(size GREATER 65536)
        message(FATAL_ERROR "Release description '${file}' is ${size} bytes; a few lines are "
            "expected.")
    endif()
    file(READ "${file}" rest)

    set(keys version greeting marker kind)
    set(number 0)
    # Line by line with FIND and SUBSTRING, not as a list: a ';' or '[' in the text must not
    # split or join lines.
    while(NOT "${rest}" STREQUAL "")
        string(FIND "${rest}" "\n" at)
        if(at EQUAL -1)
            set(line "${rest}")
            set(rest "")
        else()
            string(SUBSTRING "${rest}" 0 ${at} line)
            math(EXPR next "${at} + 1")
            string(SUBSTRING "${rest}" ${next} -1 rest)
        endif()
        math(EXPR number "${number} + 1")
        set(where "${file}:${number}")
        string(STRIP "${line}" line)  # also the CR of a CR LF line end
        if("${line}" STREQUAL "" OR "${line}" MATCHES "^#")
            continue()
        endif()
        if(NOT "${line}" MATCHES "^([^= \t]+)[ \t]*=[ \t]*(.*)$")
            message(FATAL_ERROR "${where}: '${line}' is not a key=value line.")
        endif()
        set(key "${CMAKE_MATCH_1}")
        set(value "${CMAKE_MATCH_2}")
        if(NOT key IN_LIST keys)
            message(FATAL_ERROR "${where}: key '${key}' is unknown; a release has version, "
                "greeting, marker and kind.")
        endif()
        if(DEFINED line_of_${key})
            message(FATAL_ERROR
                "${where}: key '${key}' is given again (first on line ${line_of_${key}}).")
        endif()
        set(line_of_${key} ${number})
        qrt_release_value("${where}" "${key}" "${value}" value_of_${key})
    endwhile()
    foreach(key IN LISTS keys)
        if(NOT DEFINED line_of_${key})
            message(FATAL_ERROR "${file}: key '${key}' is missing; a release has version, "
                "greeting, marker and kind, one key=value line each.")
        endif()
    endforeach()

    list(GET value_of_version 0 major)
    list(GET value_of_version 1 minor)
    set(${prefix}_IMAGE "${dir}/image.bin" PARENT_SCOPE)
    set(${prefix}_CHECK "${dir}/image.chk" PARENT_SCOPE)
    set(${prefix}_VERSION_MAJOR ${major} PARENT_SCOPE)
    set(${prefix}_VERSION_MINOR ${minor} PARENT_SCOPE)
    set(${prefix}_GREETING "${value_of_greeting}" PARENT_SCOPE)
    set(${prefix}_MARKER "${value_of_marker}" PARENT_SCOPE)
    set(${prefix}_KIND "${value_of_kind}" PARENT_SCOPE)
endfunction()

# qrt_add_release(TARGET DIR): the release in DIR as a library of its own, TARGET, defining
# qrt::CarriedRelease() (loader/release.h). A program links exactly one release library, so the
# same sources build programs that carry different releases. The release is checked now, when
# the build is configured; the target's properties QRT_RELEASE_KIND, QRT_RELEASE_VERSION and
# QRT_RELEASE_DIR say what it carries.
function(qrt_add_release target dir)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    qrt_read_release("${dir}" release)
    # A changed release is checked again and placed again.
    set(inputs "${dir}/release.txt" "${dir}/image.bin" "${dir}/image.chk")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})

    set(source ${CMAKE_CURRENT_BINARY_DIR}/releases/${target}/carried_release.cpp)
    add_custom_command(
        OUTPUT ${source}
        COMMAND ${CMAKE_COMMAND} -DRELEASE_DIR=${dir} -DOUTPUT=${source}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_release.cmake
        DEPENDS ${inputs}
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_release.cmake
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/release_rules.cmake
        COMMENT "Placing the firmware release ${dir} in ${target}"
        VERBATIM)
    # Objects, not an archive: linked into the program whatever the order of its libraries.
    add_library(${target} OBJECT ${source})
    target_link_libraries(${target} PUBLIC qrt_loader)
    set_target_properties(${target} PROPERTIES
        QRT_RELEASE_KIND ${release_KIND}
        QRT_RELEASE_VERSION ${release_VERSION_MAJOR}.${release_VERSION_MINOR}
        QRT_RELEASE_DIR ${dir})
endfunction()
