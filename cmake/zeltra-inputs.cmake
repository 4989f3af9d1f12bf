# The build inputs that Debian packages provide (run.sh installs them), in
# one place for the library, its tests and the fuzz harnesses.
set(ZELTRA_STB_INCLUDE_DIR /usr/include/stb)     # libstb-dev
set(ZELTRA_GTEST_SOURCE_DIR /usr/src/googletest) # googletest
set(ZELTRA_FONT_DIR /usr/share/fonts)            # fonts-dejavu-core, fonts-cantarell, fonts-wqy-microhei

# The font unit (source/zeltra-font.cpp) checks each structure of a font
# file before stb_truetype reads it, following the parser's own reads step
# by step.  Another version of the header may read other bytes, and the
# checks would no longer cover it: configuring stops unless the header is
# the one they were written against, v1.26 as libstb-dev
# 0.0~git20220908.8b5f1f3+ds-1 ships it.
set(ZELTRA_STB_TRUETYPE_SHA256 a34d8d536ce7c11b9163ab2d524721c1f4df1452cce6595c4f11d3048384f925)
set(_zeltra_stb_truetype ${ZELTRA_STB_INCLUDE_DIR}/stb_truetype.h)
if(NOT EXISTS ${_zeltra_stb_truetype})
  message(FATAL_ERROR "${_zeltra_stb_truetype} not found: install libstb-dev (./run.sh deps).")
endif()
file(SHA256 ${_zeltra_stb_truetype} _zeltra_stb_hash)
if(NOT _zeltra_stb_hash STREQUAL ZELTRA_STB_TRUETYPE_SHA256)
  file(STRINGS ${_zeltra_stb_truetype} _zeltra_stb_version LIMIT_COUNT 1)
  message(FATAL_ERROR
    "${_zeltra_stb_truetype} is not the header that the font checks in source/zeltra-font.cpp were "
    "written against.\n"
    "  found:    \"${_zeltra_stb_version}\", SHA-256 ${_zeltra_stb_hash}\n"
    "  expected: v1.26 of libstb-dev 0.0~git20220908.8b5f1f3+ds-1, SHA-256 ${ZELTRA_STB_TRUETYPE_SHA256}\n"
    "Compare what the new header reads from a font file with those checks, adapt them, then set "
    "ZELTRA_STB_TRUETYPE_SHA256 in cmake/zeltra-inputs.cmake to the new hash.")
endif()

# The same for the image unit's JPEG checks (source/zeltra-jpeg.cpp), which
# follow the reads of stb_image's JPEG decoder: v2.27 as libstb-dev
# 0.0~git20220908.8b5f1f3+ds-1 ships it.
set(ZELTRA_STB_IMAGE_SHA256 91f435e0fc6a620018b878b9859c74dff60d28046f87e649191ad6f35a98c722)
set(_zeltra_stb_image ${ZELTRA_STB_INCLUDE_DIR}/stb_image.h)
if(NOT EXISTS ${_zeltra_stb_image})
  message(FATAL_ERROR "${_zeltra_stb_image} not found: install libstb-dev (./run.sh deps).")
endif()
file(SHA256 ${_zeltra_stb_image} _zeltra_stb_hash)
if(NOT _zeltra_stb_hash STREQUAL ZELTRA_STB_IMAGE_SHA256)
  file(STRINGS ${_zeltra_stb_image} _zeltra_stb_version LIMIT_COUNT 1)
  message(FATAL_ERROR
    "${_zeltra_stb_image} is not the header that the JPEG checks in source/zeltra-jpeg.cpp were "
    "written against.\n"
    "  found:    \"${_zeltra_stb_version}\", SHA-256 ${_zeltra_stb_hash}\n"
    "  expected: v2.27 of libstb-dev 0.0~git20220908.8b5f1f3+ds-1, SHA-256 ${ZELTRA_STB_IMAGE_SHA256}\n"
    "Compare what the new decoder trusts in a JPEG file with those checks, adapt them, then set "
    "ZELTRA_STB_IMAGE_SHA256 in cmake/zeltra-inputs.cmake to the new hash.")
endif()

# The image decoders run once per file, not per pixel drawn: compiled for
# size.  The unit that holds stb_image wraps signed overflow (-fwrapv): its
# JPEG decoder's inverse DCT overflows on absurd coefficients, which must
# give noise, not undefined behaviour.  The library and the fuzz harnesses
# compile these two units so.
set(ZELTRA_IMAGE_UNIT_OPTIONS -Os -fwrapv)
set(ZELTRA_JPEG_CHECK_UNIT_OPTIONS -Os)
