# Cross build for 32-bit Windows with Debian's mingw-w64 compilers; tests run
# under Wine.  The code may use SSE2, as every x86 processor since 2003 has
# and as Windows itself requires from Windows 8 on; floating point stays on
# the x87 unit, as the compiler's default for the target.
set(KESTREL_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
