# The rules a carried image, its check text and its version must meet. Used when the build is
# configured and again when the blobs are generated, so a file changed since configuring is
# caught too.
#
# The upload sends the image in 64-byte blocks and the device addresses are 16-bit, so the
# image is 1 to 1,024 whole blocks. The check value is read from the first two bytes of the
# check text.

function(qrt_check_image_file path)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "Firmware image '${path}' does not exist (QRT_IMAGE_FILE).")
    endif()
    file(SIZE "${path}" size)
    math(EXPR rest "${size} % 64")
    if(size LESS 64 OR size GREATER 65536 OR NOT rest EQUAL 0)
        message(FATAL_ERROR
            "Firmware image '${path}' is ${size} bytes; it must be a whole multiple of 64 "
            "bytes, from 64 to 65536 (QRT_IMAGE_FILE).")
    endif()
endfunction()

function(qrt_check_check_file path)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        message(FATAL_ERROR "Check text '${path}' does not exist (QRT_CHECK_FILE).")
    endif()
    file(SIZE "${path}" size)
    if(size LESS 2)
        message(FATAL_ERROR
            "Check text '${path}' has only ${size} byte(s); it must begin with two hexadecimal digits "
            "(QRT_CHECK_FILE).")
    endif()
    file(READ "${path}" head LIMIT 2 HEX)
    string(REGEX MATCH "^(3[0-9]|4[1-6]|6[1-6])(3[0-9]|4[1-6]|6[1-6])$" digits "${head}")
    if(NOT digits)
        # Still carried: the program then reports the bad check text when it starts.
        message(WARNING
            "Check text '${path}' does not begin with two hexadecimal digits; the program "
            "will refuse to load it (QRT_CHECK_FILE).")
    endif()
endfunction()

# Sets `out` to the version part in plain decimal (so "010" becomes 10, not an octal literal).
function(qrt_check_version_part name value out)
    if(NOT "${value}" MATCHES "^[0-9]+$" OR value GREATER 255)
        message(FATAL_ERROR "${name} is '${value}'; it must be a whole number from 0 to 255.")
    endif()
    math(EXPR decimal "${value}")
    set(${out} ${decimal} PARENT_SCOPE)
endfunction()
