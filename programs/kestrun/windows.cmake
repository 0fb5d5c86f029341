# kestrun.exe binds the three exports it calls by ordinal, through an import
# library made from a NONAME .def written from the export list; it finds
# kestrel.dll in its own folder.
set(kestrun_imports INITLOAD PERFORMMATCH DESTROYMATCH)
set(kestrun_import_def ${CMAKE_CURRENT_BINARY_DIR}/kestrel-ordinals.def)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    kestrel_export_def(${KESTREL_EXPORT_LIST} ${kestrun_import_def} STDCALL NONAME
        ONLY ${kestrun_imports})
    set(kestrun_import_kill -k)
else()
    kestrel_export_def(${KESTREL_EXPORT_LIST} ${kestrun_import_def} NONAME
        ONLY ${kestrun_imports})
    set(kestrun_import_kill)
endif()
set(kestrun_import_lib ${CMAKE_CURRENT_BINARY_DIR}/libkestrel-ordinals.a)
add_custom_command(OUTPUT ${kestrun_import_lib}
    COMMAND ${CMAKE_DLLTOOL} ${kestrun_import_kill} --input-def ${kestrun_import_def}
            --dllname kestrel.dll --output-lib libkestrel-ordinals.a
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${kestrun_import_def}
    COMMENT "Ordinal import library of kestrel.dll for kestrun"
    VERBATIM)
add_custom_target(kestrun_ordinal_imports DEPENDS ${kestrun_import_lib})
add_dependencies(kestrun kestrun_ordinal_imports kestrel)
target_include_directories(kestrun PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(kestrun PRIVATE kestrun_parts ${kestrun_import_lib})
