# The Windows package: `cpack -G ZIP` in a Windows build makes
# kestrel-VERSION-win64.zip (or -win32), laid out as a Windows user unpacks
# it: bin/ (the DLL and the programs), include/, lib/ (the mingw import
# library, kestrel.lib for MSVC's linker and the .def both are made from;
# see library/windows.cmake) and share/doc/.  No manual pages, no /usr level.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kestrel_windows_arch win32)
else()
    set(kestrel_windows_arch win64)
endif()

foreach(doc README.md CHANGELOG.md docs/windows.md LICENSE LICENSE.txt LICENSE.md COPYING)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${doc})
        install(FILES ${PROJECT_SOURCE_DIR}/${doc} DESTINATION share/doc COMPONENT runtime)
    endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kestrel-${PROJECT_VERSION}-${kestrel_windows_arch})
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
