# kestrel.dll: its exports and ordinals from a .def made from the export
# list, the resources of the error dialog, and an import library made from
# a .def by dlltool.
#
# The linker's own import library lists the undecorated names of kestrel.def;
# on 32-bit Windows a caller of a __stdcall function refers to name@bytes
# instead, so the import library is made again, over the linker's, from the
# decorated kestrel-stdcall.def.
enable_language(RC)
set(kestrel_def ${CMAKE_CURRENT_BINARY_DIR}/kestrel.def)
kestrel_export_def(${KESTREL_EXPORT_LIST} ${kestrel_def})
target_sources(kestrel PRIVATE ${kestrel_def} resources/windows/kestrel.rc)
set_target_properties(kestrel PROPERTIES
    PREFIX ""
    IMPORT_PREFIX "lib"
    LINK_DEPENDS ${kestrel_def})
# The undecorated names of kestrel.def are bound to the decorated __stdcall
# symbols on purpose.
target_link_options(kestrel PRIVATE -Wl,--no-undefined -Wl,--enable-stdcall-fixup)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kestrel_import_def ${CMAKE_CURRENT_BINARY_DIR}/kestrel-stdcall.def)
    kestrel_export_def(${KESTREL_EXPORT_LIST} ${kestrel_import_def} STDCALL)
    set(kestrel_import_kill -k)
else()
    set(kestrel_import_def ${kestrel_def})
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

# The import library for MSVC's linker, kestrel.lib, with the .def it is made
# from, both shipped in the package's lib/.  MSVC's linker wants the short
# import format its own librarian writes (GNU dlltool's long form is refused
# under /SAFESEH on 32 bits), which llvm-dlltool writes; on 32 bits the .def
# carries the decorated __stdcall names a caller compiled by MSVC refers to,
# and -k binds each to the undecorated name the DLL exports.
find_program(KESTREL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15)
if(KESTREL_LLVM_DLLTOOL)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(kestrel_msvc_machine i386)
    else()
        set(kestrel_msvc_machine i386:x86-64)
    endif()
    set(KESTREL_MSVC_DIR ${PROJECT_BINARY_DIR}/msvc)
    add_custom_command(OUTPUT ${KESTREL_MSVC_DIR}/kestrel.lib ${KESTREL_MSVC_DIR}/kestrel.def
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTREL_MSVC_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy ${kestrel_import_def} ${KESTREL_MSVC_DIR}/kestrel.def
        COMMAND ${KESTREL_LLVM_DLLTOOL} -m ${kestrel_msvc_machine} -k -d kestrel.def
                -D kestrel.dll -l kestrel.lib
        WORKING_DIRECTORY ${KESTREL_MSVC_DIR}
        DEPENDS ${kestrel_import_def}
        COMMENT "MSVC import library kestrel.lib from ${kestrel_import_def}"
        VERBATIM)
    add_custom_target(kestrel_msvc_import_library ALL
        DEPENDS ${KESTREL_MSVC_DIR}/kestrel.lib ${KESTREL_MSVC_DIR}/kestrel.def)
    install(FILES ${KESTREL_MSVC_DIR}/kestrel.lib ${KESTREL_MSVC_DIR}/kestrel.def
            DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    set(KESTREL_MSVC_DIR ${KESTREL_MSVC_DIR} PARENT_SCOPE)
else()
    message(WARNING "llvm-dlltool not found: no kestrel.lib for MSVC's linker is made")
endif()
