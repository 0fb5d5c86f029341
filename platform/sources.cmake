# The platform layer's sources for the system being built for: the POSIX
# side in this folder, the Windows side in windows/.  Headers of the Windows
# side that stand in for a POSIX one of the same name come first on the
# include path.
set(KESTREL_PLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
    set(KESTREL_PLATFORM_INCLUDES ${KESTREL_PLATFORM_DIR}/windows ${KESTREL_PLATFORM_DIR})
    # The library's platform module, relative to this folder.
    set(KESTREL_PLATFORM_MODULE_SOURCES
        globalmem.cpp heap.cpp windows/dialog.cpp windows/rawfile.cpp)
    set(KESTREL_PLATFORM_CONSOLE_SOURCES ${KESTREL_PLATFORM_DIR}/windows/console.cpp)
else()
    set(KESTREL_PLATFORM_INCLUDES ${KESTREL_PLATFORM_DIR})
    set(KESTREL_PLATFORM_MODULE_SOURCES globalmem.cpp heap.cpp dialog.cpp rawfile.cpp)
    set(KESTREL_PLATFORM_CONSOLE_SOURCES ${KESTREL_PLATFORM_DIR}/console.cpp)
endif()
