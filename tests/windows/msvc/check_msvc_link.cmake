# Compiles msvc_host.c for the MSVC ABI with clang, links it with lld-link
# against nothing but kestrel.lib, and runs it next to kestrel.dll.
#   -DCLANG= -DLLD_LINK= -DTARGET=<triple> -DSOURCE= -DINCLUDE= -DIMPORT_LIB=
#   -DDLL= -DWORK= -DEMULATOR=
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CLANG} --target=${TARGET} -ffreestanding -Werror -Wall -I${INCLUDE}
                        -c ${SOURCE} -o ${WORK}/msvc_host.obj
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "compiling the MSVC host failed")
endif()
execute_process(COMMAND ${LLD_LINK} /nologo /nodefaultlib /entry:HostMain /subsystem:console
                        ${WORK}/msvc_host.obj ${IMPORT_LIB} /out:${WORK}/msvc_host.exe
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "linking the MSVC host against kestrel.lib failed")
endif()
file(COPY ${DLL} DESTINATION ${WORK})
execute_process(COMMAND ${EMULATOR} ${WORK}/msvc_host.exe RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the MSVC host failed: exit ${result}")
endif()
