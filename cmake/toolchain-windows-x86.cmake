# Windows i386 cross build (Debian mingw-w64, posix thread model).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZELTRA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
