# Fails unless the shared library defines exactly the expected functions,
# each at its version: the first interface at KESTREL_1, the list API at
# KESTREL_1.1.
set(expected
    DESTROYMATCH@KESTREL_1 INITITEM@KESTREL_1 INITLOAD@KESTREL_1
    KestrelListAdd@KESTREL_1.1 KestrelListCount@KESTREL_1.1 KestrelListFree@KESTREL_1.1
    KestrelListItem@KESTREL_1.1 KestrelListLoad@KESTREL_1.1 KestrelListNew@KESTREL_1.1
    KestrelListSeal@KESTREL_1.1 KestrelMatch@KESTREL_1.1 KestrelMatchMany@KESTREL_1.1
    KestrelStatusText@KESTREL_1.1 KestrelVersion@KESTREL_1 PERFORMMATCH@KESTREL_1 WEP@KESTREL_1)
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TtWi] [A-Za-z_][A-Za-z0-9_@.]*" entries "${listing}")
set(found)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-f]+ [TtWi] ([^@]*)@+(.*)" "\\1@\\2" name "${entry}")
    list(APPEND found ${name})
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported functions: '${found}', expected '${expected}'")
endif()
