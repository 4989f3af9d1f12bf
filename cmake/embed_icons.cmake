# The gallery's icons (examples/icons/*.svg) as C++ string literals in
# ${CMAKE_BINARY_DIR}/generated/gallery_icons.inc, one {"name", R"(...)"}
# entry per file in name order; rewritten whenever an icon changes.
file(GLOB ZELTRA_GALLERY_ICONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/icons/*.svg)
list(SORT ZELTRA_GALLERY_ICONS)
set(ZELTRA_ICONS_INC "// Generated from examples/icons/*.svg by cmake/embed_icons.cmake.\n")
foreach(icon ${ZELTRA_GALLERY_ICONS})
  get_filename_component(name ${icon} NAME_WE)
  file(READ ${icon} text)
  string(APPEND ZELTRA_ICONS_INC "{\"${name}\", R\"zsvg(${text})zsvg\"},\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon})
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/gallery_icons.inc CONTENT "${ZELTRA_ICONS_INC}" @ONLY)
