# Fails unless kestrel.dll exports exactly the expected functions, each by
# its undecorated name at its ordinal, and needs no DLL but the system's.
set(expected
    INITLOAD 1 INITITEM 2 PERFORMMATCH 3 DESTROYMATCH 4 WEP 5
    KestrelVersion 6
    KestrelListNew 7 KestrelListAdd 8 KestrelListLoad 9 KestrelListSeal 10 KestrelMatch 11
    KestrelMatchMany 12 KestrelListCount 13 KestrelListItem 14 KestrelListFree 15
    KestrelStatusText 16)
set(system_dlls KERNEL32.dll msvcrt.dll USER32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()

string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" base_line "${listing}")
set(base ${CMAKE_MATCH_1})
# The name table: "[index] name", the ordinal being base + index.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" table
       "${listing}")
set(names "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${names}")
set(found)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *([0-9]+)\\] (.+)$" "\\1;\\2" pair "${entry}")
    list(GET pair 0 index)
    list(GET pair 1 name)
    math(EXPR ordinal "${base} + ${index}")
    list(APPEND found "${name}=${ordinal}")
endforeach()
set(wanted)
list(LENGTH expected n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET expected ${i} name)
    list(GET expected ${j} ordinal)
    list(APPEND wanted "${name}=${ordinal}")
endforeach()
list(SORT found)
list(SORT wanted)
if(NOT found STREQUAL wanted)
    message(FATAL_ERROR "exports (name=ordinal): '${found}', expected '${wanted}'")
endif()
# Every ordinal has its function: none is a gap in the address table.
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] [0-9a-f]+ Export RVA" addresses "${listing}")
list(LENGTH addresses address_count)
math(EXPR export_count "${n} / 2")
if(NOT address_count EQUAL export_count)
    message(FATAL_ERROR "${address_count} addresses in the export table, expected ${export_count}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${listing}")
foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(TOUPPER "${dll}" dll_upper)
    set(allowed FALSE)
    foreach(system IN LISTS system_dlls)
        string(TOUPPER "${system}" system_upper)
        if(dll_upper STREQUAL system_upper)
            set(allowed TRUE)
        endif()
    endforeach()
    if(NOT allowed)
        message(FATAL_ERROR "kestrel.dll needs ${dll}, which is not a system DLL")
    endif()
endforeach()
