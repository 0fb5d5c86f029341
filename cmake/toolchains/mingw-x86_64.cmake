# Cross build for 64-bit Windows with Debian's mingw-w64 compilers; tests run
# under Wine.
set(KESTREL_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
