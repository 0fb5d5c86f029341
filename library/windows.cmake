# kestrel.dll: its exports and ordinals from kestrel.def, the resources of the
# error dialog, and an import library made from a .def by dlltool.
#
# The linker's own import library lists the names of kestrel.def; on 32-bit
# Windows a caller of a __stdcall function refers to name@bytes instead, so
# the import library is made again, over the linker's, from the decorated
# kestrel-stdcall.def.
enable_language(RC)
target_sources(kestrel PRIVATE kestrel.def resources/windows/kestrel.rc)
set_target_properties(kestrel PROPERTIES
    PREFIX ""
    IMPORT_PREFIX "lib"
    LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/kestrel.def")
# The undecorated names of kestrel.def are bound to the decorated __stdcall
# symbols on purpose.
target_link_options(kestrel PRIVATE -Wl,--no-undefined -Wl,--enable-stdcall-fixup)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kestrel_import_def ${CMAKE_CURRENT_SOURCE_DIR}/kestrel-stdcall.def)
    set(kestrel_import_kill -k)
else()
    set(kestrel_import_def ${CMAKE_CURRENT_SOURCE_DIR}/kestrel.def)
    set(kestrel_import_kill)
endif()
# Run where the library goes: dlltool names its inner symbols after the
# path it is given.
add_custom_command(TARGET kestrel POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} ${kestrel_import_kill} --input-def ${kestrel_import_def}
            --dllname kestrel.dll --output-lib $<TARGET_LINKER_FILE_NAME:kestrel>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:kestrel>
    COMMENT "Import library of kestrel.dll from ${kestrel_import_def}"
    VERBATIM)
