# Runs one libFuzzer target for a bounded time on a fresh copy of its seed corpus; fails on any
# crash, sanitizer report, leak or slow input, and says where the failing input was kept.
#   cmake -DFUZZER=<exe> -DSEEDS=<dir> -DWORK=<dir> -DSECONDS=<n> -P run_fuzzer.cmake
foreach(var FUZZER SEEDS WORK SECONDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_fuzzer.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
if(NOT seeds)
    message(FATAL_ERROR "no seed inputs in ${SEEDS}")
endif()
file(COPY ${seeds} DESTINATION ${WORK}/corpus)

execute_process(
    COMMAND ${FUZZER}
            -max_total_time=${SECONDS}
            -max_len=2048
            -timeout=10
            -rss_limit_mb=2048
            -print_final_stats=1
            -artifact_prefix=${WORK}/artifacts/
            ${WORK}/corpus
    WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    file(GLOB kept ${WORK}/artifacts/*)
    message(FATAL_ERROR "${FUZZER} failed (${rc}); input kept: ${kept}")
endif()
