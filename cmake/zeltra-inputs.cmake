# The build inputs that Debian packages provide (run.sh installs them), in
# one place for the library, its tests and the fuzz harnesses.
set(ZELTRA_STB_INCLUDE_DIR /usr/include/stb)     # libstb-dev
set(ZELTRA_GTEST_SOURCE_DIR /usr/src/googletest) # googletest
set(ZELTRA_FONT_DIR /usr/share/fonts)            # fonts-dejavu-core, fonts-cantarell, fonts-wqy-microhei

# Checks of our own follow what a stb header reads from a file step by
# step, so another version of the header may read bytes they no longer
# cover: configuring stops unless `header` (in ZELTRA_STB_INCLUDE_DIR) is the
# one its checks were written against.  `sha_variable` names the variable
# that holds its SHA-256, `version` says which header that is, `checks`
# where the checks are and `what` what they check.
function(zeltra_require_stb_header header sha_variable version checks what)
  set(file ${ZELTRA_STB_INCLUDE_DIR}/${header})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} not found: install libstb-dev (./run.sh deps).")
  endif()
  file(SHA256 ${file} hash)
  if(NOT "${hash}" STREQUAL "${${sha_variable}}")
    file(STRINGS ${file} found LIMIT_COUNT 1)
    message(FATAL_ERROR
      "${file} is not the header that the checks in ${checks} were written against.\n"
      "  found:    \"${found}\", SHA-256 ${hash}\n"
      "  expected: ${version}, SHA-256 ${${sha_variable}}\n"
      "Compare what the new header ${what} with those checks, adapt them, then set "
      "${sha_variable} in cmake/zeltra-inputs.cmake to the new hash.")
  endif()
endfunction()

# The font unit checks each structure of a font file before stb_truetype
# reads it; the image unit's JPEG checks follow the reads of stb_image's
# JPEG decoder.  Both headers as libstb-dev 0.0~git20220908.8b5f1f3+ds-1
# ships them.
set(ZELTRA_STB_TRUETYPE_SHA256 a34d8d536ce7c11b9163ab2d524721c1f4df1452cce6595c4f11d3048384f925)
set(ZELTRA_STB_IMAGE_SHA256 91f435e0fc6a620018b878b9859c74dff60d28046f87e649191ad6f35a98c722)
zeltra_require_stb_header(stb_truetype.h ZELTRA_STB_TRUETYPE_SHA256
                          "v1.26 of libstb-dev 0.0~git20220908.8b5f1f3+ds-1" source/zeltra-font.cpp
                          "reads from a font file")
zeltra_require_stb_header(stb_image.h ZELTRA_STB_IMAGE_SHA256
                          "v2.27 of libstb-dev 0.0~git20220908.8b5f1f3+ds-1" source/zeltra-jpeg.cpp
                          "trusts in a JPEG file")

# The image decoders run once per file, not per pixel drawn: compiled for
# size.  The unit that holds stb_image wraps signed overflow (-fwrapv): its
# JPEG decoder's inverse DCT overflows on absurd coefficients, which must
# give noise, not undefined behaviour.  The library and the fuzz harnesses
# compile these two units so.
set(ZELTRA_IMAGE_UNIT_OPTIONS -Os -fwrapv)
set(ZELTRA_JPEG_CHECK_UNIT_OPTIONS -Os)
