# Each target reaches only the headers of what it links. Sources include headers by their path
# from the top of the project ("link/usb_thread.h"), but no target puts the top of the project on
# the include path: a library publishes its own folder's headers through a folder of its own in
# the build tree that holds links to them, so "app/..." resolves only for what links qrt_app.

# qrt_publish_headers(TARGET [FOLDER dir]): the *.h of `dir` (default: the current source
# folder), under their path from the top of the project, for TARGET and whatever links it.
function(qrt_publish_headers target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "")
    if(NOT arg_FOLDER)
        set(arg_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${arg_FOLDER})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    file(GLOB headers CONFIGURE_DEPENDS ${arg_FOLDER}/*.h)
    # Made afresh at each configure, so a header removed from the sources is gone here too.
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC COPY_ON_ERROR)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
