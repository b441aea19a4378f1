# The release rules (loader/release_rules.cmake) over one table of release directories: each
# malformed one must stop CMake with a message naming the file, the line and the key; the good
# ones must read back as their release.txt says. Every case runs in a CMake of its own, as the
# rules run when the build is configured.
#
# cmake -DRULES=... -DDEMO_DIR=... -DWORK_DIR=... -P release_rules_test.cmake
# One case alone: cmake -DRULES=... -DRELEASE_DIR=... -P release_rules_test.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED RELEASE_DIR)
    include("${RULES}")
    qrt_read_release("${RELEASE_DIR}" r)
    list(JOIN r_GREETING " " greeting)
    message(STATUS "read: ${r_VERSION_MAJOR} ${r_VERSION_MINOR} ${greeting} ${r_MARKER} "
        "${r_KIND}")
    return()
endif()

set(good "version=2.10\ngreeting=51 52 54\nmarker=A5\nkind=demo\n")
# Each case: a name, the text of release.txt ("-" for none), what stops the reading ("" for a
# good release), and for a good release what it reads as. `@` stands for the release's folder.
set(cases
    "unknown key|${good}colour=red\n|@/release.txt:5: key 'colour' is unknown"
    "key in another case|Version=2.10\ngreeting=51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:1: key 'Version' is unknown"
    "key missing|version=2.10\ngreeting=51 52 54\nkind=demo\n|@/release.txt: key 'marker' is missing"
    "empty file||@/release.txt: key 'version' is missing"
    "only comments|# nothing yet\n\n|@/release.txt: key 'version' is missing"
    "key given again|${good}version=2.11\n|@/release.txt:5: key 'version' is given again (first on line 1)"
    "no equals sign|version=2.10\ngreeting 51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:2: 'greeting 51 52 54' is not a key=value line"
    "nothing before the equals sign|${good}=demo\n|@/release.txt:5: '=demo' is not a key=value line"
    "version without minor|version=2\ngreeting=51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:1: key 'version': '2' is not major.minor"
    "version with three parts|version=2.10.1\ngreeting=51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:1: key 'version': '2.10.1' is not major.minor"
    "version negative|version=-1.0\ngreeting=51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:1: key 'version': '-1.0' is not major.minor"
    "version part above 255|version=2.256\ngreeting=51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:1: key 'version': '2.256': each part must be a whole number from 0 to 255"
    "version part too long|version=0002.1\ngreeting=51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:1: key 'version': '0002.1' is not major.minor"
    "version empty|version=\ngreeting=51 52 54\nmarker=A5\nkind=demo\n|@/release.txt:1: key 'version': '' is not major.minor"
    "greeting of two bytes|version=2.10\ngreeting=51 52\nmarker=A5\nkind=demo\n|@/release.txt:2: key 'greeting': '51 52' is not exactly three bytes in hex"
    "greeting of four bytes|version=2.10\ngreeting=51 52 54 55\nmarker=A5\nkind=demo\n|@/release.txt:2: key 'greeting': '51 52 54 55' is not exactly three bytes in hex"
    "greeting not hex|version=2.10\ngreeting=51 52 5G\nmarker=A5\nkind=demo\n|@/release.txt:2: key 'greeting': '51 52 5G' is not exactly three bytes in hex"
    "greeting byte of one digit|version=2.10\ngreeting=51 52 4\nmarker=A5\nkind=demo\n|@/release.txt:2: key 'greeting': '51 52 4' is not exactly three bytes in hex"
    "greeting run together|version=2.10\ngreeting=515254\nmarker=A5\nkind=demo\n|@/release.txt:2: key 'greeting': '515254' is not exactly three bytes in hex"
    "greeting with commas|version=2.10\ngreeting=51,52,54\nmarker=A5\nkind=demo\n|@/release.txt:2: key 'greeting': '51,52,54' is not exactly three bytes in hex"
    "marker of two bytes|version=2.10\ngreeting=51 52 54\nmarker=A5 00\nkind=demo\n|@/release.txt:3: key 'marker': 'A5 00' is not one byte in hex"
    "marker with prefix|version=2.10\ngreeting=51 52 54\nmarker=0xA5\nkind=demo\n|@/release.txt:3: key 'marker': '0xA5' is not one byte in hex"
    "marker empty|version=2.10\ngreeting=51 52 54\nmarker=\nkind=demo\n|@/release.txt:3: key 'marker': '' is not one byte in hex"
    "kind in capitals|version=2.10\ngreeting=51 52 54\nmarker=A5\nkind=Firmware\n|@/release.txt:4: key 'kind': 'Firmware' is neither demo nor firmware"
    "kind unknown|version=2.10\ngreeting=51 52 54\nmarker=A5\nkind=release\n|@/release.txt:4: key 'kind': 'release' is neither demo nor firmware"
    "no release.txt|-|Release description '@/release.txt' does not exist"
    "good|${good}||2 10 0x51 0x52 0x54 0xA5 demo"
    "good with comments, CR LF, spaces and lower-case hex|# a comment\r\n\r\nversion = 02.010\r\n  greeting=ab 0f\t3c  \r\nmarker=05\r\nkind=firmware||2 10 0xAB 0x0F 0x3C 0x05 firmware"
)

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(LENGTH fields count)
    list(GET fields 0 name)
    list(GET fields 1 text)
    list(GET fields 2 expected)
    set(reads "")
    if(count GREATER 3)
        list(GET fields 3 reads)
    endif()
    math(EXPR index "${index} + 1")
    set(dir "${WORK_DIR}/case_${index}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    string(REPEAT "A" 64 image)
    file(WRITE "${dir}/image.bin" "${image}")
    file(WRITE "${dir}/image.chk" "BF\r\n")
    if(NOT text STREQUAL "-")
        file(WRITE "${dir}/release.txt" "${text}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${RULES} -DRELEASE_DIR=${dir}
                            -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # CMake wraps long messages and indents them: compare with every run of blanks as one space.
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
    string(REPLACE "@" "${dir}" expected "${expected}")
    if(expected STREQUAL "")
        if(NOT result EQUAL 0 OR NOT said MATCHES "read: ([^\n]*)")
            message(SEND_ERROR "${name}: a good release was refused: ${said}")
            math(EXPR failures "${failures} + 1")
        else()
            string(FIND "${said}" "read: ${reads} " at)
            if(at EQUAL -1)
                message(SEND_ERROR "${name}: read as '${said}', expected 'read: ${reads}'")
                math(EXPR failures "${failures} + 1")
            endif()
        endif()
        continue()
    endif()
    string(FIND "${said}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        message(SEND_ERROR "${name}: expected to stop with \"${expected}\"; CMake said: ${said}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

# The rules over the repository's own release, and the image rules on a folder without an image.
execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${RULES} -DRELEASE_DIR=${DEMO_DIR}
                        -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "read: 2 10 0x51 0x52 0x54 0xA5 demo")
    message(SEND_ERROR "the repository's release reads as: ${out}${err}")
    math(EXPR failures "${failures} + 1")
endif()
foreach(pair "image.bin;is 100 bytes; it must be a whole multiple of 64"
             "image.chk;image.chk' does not exist")
    list(GET pair 0 file)
    list(GET pair 1 expected)
    set(dir "${WORK_DIR}/files_${file}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    file(WRITE "${dir}/release.txt" "${good}")
    string(REPEAT "A" 64 image)
    if(file STREQUAL "image.bin")
        string(REPEAT "A" 100 image)
        file(WRITE "${dir}/image.chk" "BF")
    endif()
    file(WRITE "${dir}/image.bin" "${image}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${RULES} -DRELEASE_DIR=${dir}
                            -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
    string(FIND "${said}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        message(SEND_ERROR "${file}: expected \"${expected}\"; CMake said: ${said}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

list(LENGTH cases total)
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) of the release rules failed")
endif()
message(STATUS "all ${total} release cases and the file rules behaved as expected")
