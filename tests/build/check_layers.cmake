# Fails when a file of base/, link/ or loader/ includes Qt or a header of a layer it must not see:
# base/ sees only itself, link/ itself and base/, loader/ itself, base/ and link/. Both build and test with the standard library
# alone, on every platform; the build's include paths enforce the same for what compiles, this
# says it by name.
#
# cmake -DSOURCE_DIR=<top of the tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

set(sees_base base)
set(sees_link base link)
set(sees_loader base link loader)
set(problems "")
foreach(layer base link loader)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    if(NOT files)
        string(APPEND problems "\n  ${layer}/ holds no sources under ${SOURCE_DIR}")
    endif()
    foreach(file IN LISTS files)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*)>")
                string(APPEND problems "\n  ${name}: Qt (${CMAKE_MATCH_1})")
            elseif(line MATCHES "\"([A-Za-z0-9_]+)/")
                if(NOT CMAKE_MATCH_1 IN_LIST sees_${layer})
                    string(APPEND problems "\n  ${name}: ${CMAKE_MATCH_1}/ (${line})")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "base/, link/ and loader/ use the standard library and their own layers only:"
        "${problems}")
endif()
