# The library's export list (library/exports.txt) read, and the files made
# from it: the ELF version script and the .def files of kestrel.dll and of
# its importers.  Included by the build and by the ABI test scripts (-P).
#
# kestrel_read_exports(<file> <prefix>) sets, in the caller's scope:
#   <prefix>_NAMES                the exports, in list order
#   <prefix>_VERSIONS             their versions, in order of first use
#   <prefix>_<name>_ORDINAL       its ordinal in kestrel.dll
#   <prefix>_<name>_STDCALL       the argument bytes of its __stdcall name
#   <prefix>_<name>_VERSION       its symbol version
# A malformed line, a name or an ordinal given twice stops with an error.
cmake_policy(VERSION 3.25)

function(kestrel_read_exports file prefix)
    file(STRINGS "${file}" lines REGEX "^[ \t]*[^# \t]")
    set(names)
    set(versions)
    set(ordinals)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES
           "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+([0-9]+)[ \t]+([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_.]*)[ \t]*$")
            message(FATAL_ERROR "${file}: not 'name ordinal stdcall version': '${line}'")
        endif()
        set(name ${CMAKE_MATCH_1})
        if(name IN_LIST names)
            message(FATAL_ERROR "${file}: ${name} is listed twice")
        endif()
        if(CMAKE_MATCH_2 IN_LIST ordinals)
            message(FATAL_ERROR "${file}: ordinal ${CMAKE_MATCH_2} is given twice")
        endif()
        list(APPEND names ${name})
        list(APPEND ordinals ${CMAKE_MATCH_2})
        set(${prefix}_${name}_ORDINAL ${CMAKE_MATCH_2} PARENT_SCOPE)
        set(${prefix}_${name}_STDCALL ${CMAKE_MATCH_3} PARENT_SCOPE)
        set(${prefix}_${name}_VERSION ${CMAKE_MATCH_4} PARENT_SCOPE)
        if(NOT CMAKE_MATCH_4 IN_LIST versions)
            list(APPEND versions ${CMAKE_MATCH_4})
        endif()
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "${file}: no export listed")
    endif()
    set(${prefix}_NAMES ${names} PARENT_SCOPE)
    set(${prefix}_VERSIONS ${versions} PARENT_SCOPE)
endfunction()

# Writes `text` to `out` only when it differs from what is there, so that
# configuring again relinks nothing.
function(_kestrel_write_if_changed out text)
    get_filename_component(name "${out}" NAME)
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.new")
    file(WRITE "${scratch}" "${text}")
    configure_file("${scratch}" "${out}" COPYONLY)
endfunction()

# kestrel_export_version_script(<list> <out>): one version node per symbol
# version, each inheriting the one before; everything unlisted is local.
function(kestrel_export_version_script list out)
    kestrel_read_exports("${list}" e)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
    set(text "/* Made by the build from library/exports.txt. */\n")
    set(previous)
    foreach(version IN LISTS e_VERSIONS)
        string(APPEND text "${version} {\n    global:\n")
        foreach(name IN LISTS e_NAMES)
            if(e_${name}_VERSION STREQUAL version)
                string(APPEND text "        ${name};\n")
            endif()
        endforeach()
        if(previous)
            string(APPEND text "} ${previous};\n")
        else()
            string(APPEND text "    local:\n        *;\n};\n")
        endif()
        set(previous ${version})
    endforeach()
    _kestrel_write_if_changed("${out}" "${text}")
endfunction()

# kestrel_export_def(<list> <out> [STDCALL] [NONAME] [ONLY <names...>]):
# a .def file of kestrel.dll listing every export (or ONLY those named) at
# its ordinal; STDCALL gives the decorated names of 32-bit callers
# (name@bytes), NONAME exports by ordinal alone.
function(kestrel_export_def list out)
    cmake_parse_arguments(D "STDCALL;NONAME" "" "ONLY" ${ARGN})
    kestrel_read_exports("${list}" e)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
    set(names ${e_NAMES})
    if(D_ONLY)
        foreach(name IN LISTS D_ONLY)
            if(NOT name IN_LIST e_NAMES)
                message(FATAL_ERROR "${name} is not an export of ${list}")
            endif()
        endforeach()
        set(names ${D_ONLY})
    endif()
    set(text "; Made by the build from library/exports.txt.\nLIBRARY kestrel.dll\nEXPORTS\n")
    foreach(name IN LISTS names)
        set(entry ${name})
        if(D_STDCALL)
            string(APPEND entry "@${e_${name}_STDCALL}")
        endif()
        string(APPEND entry " @${e_${name}_ORDINAL}")
        if(D_NONAME)
            string(APPEND entry " NONAME")
        endif()
        string(APPEND text "    ${entry}\n")
    endforeach()
    _kestrel_write_if_changed("${out}" "${text}")
endfunction()
