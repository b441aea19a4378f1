# Runs the demonstration image's generator and checks that it still makes exactly the committed
# image and check text.
#
# cmake -DGENERATOR=... -DWORK_DIR=... -DIMAGE_FILE=... -DCHECK_FILE=... -P check_demo_image.cmake
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${GENERATOR}" "${WORK_DIR}/image.bin" "${WORK_DIR}/image.chk"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${result}")
endif()
foreach(pair "image.bin;${IMAGE_FILE}" "image.chk;${CHECK_FILE}")
    list(GET pair 0 made)
    list(GET pair 1 committed)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/${made}" "${committed}"
        RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${committed} differs from what the generator makes")
    endif()
endforeach()
