# Fails unless kestrun.exe imports from kestrel.dll exactly the three
# functions it calls, by ordinal only: INITLOAD (1), PERFORMMATCH (3) and
# DESTROYMATCH (4), and no name.  The import table is read because Wine
# starts a program whose import is missing, binding it to a stub.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${PROGRAM}")
endif()
# The import block of kestrel.dll runs to the next blank line.
if(NOT listing MATCHES "DLL Name: kestrel\\.dll\n[^\n]*\n((\t[^\n]+\n)*)")
    message(FATAL_ERROR "kestrel.dll is not imported:\n${listing}")
endif()
set(block "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[^\n]+" entries "${block}")
set(ordinals)
foreach(entry IN LISTS entries)
    # By ordinal: "<thunk> <ordinal> <none>"; by name: "<thunk> <hint> <name>".
    if(entry MATCHES "^\t[0-9a-f]+[ \t]+([0-9]+)[ \t]+<none>$")
        math(EXPR ordinal "${CMAKE_MATCH_1}")
        list(APPEND ordinals ${ordinal})
    else()
        message(FATAL_ERROR "kestrel.dll import by name: '${entry}'")
    endif()
endforeach()
list(SORT ordinals COMPARE NATURAL)
if(NOT ordinals STREQUAL "1;3;4")
    message(FATAL_ERROR "ordinals imported from kestrel.dll: '${ordinals}', expected '1;3;4'")
endif()
