# Writes a C++ source holding files as byte arrays, so that a program
# carries them with it.  Run as a script:
#   cmake -DOUTPUT=page.cpp -DHEADER=reviewhttp.h -DTABLE=ReviewPageFiles
#         -DENTRIES="path|type|file;..." -P EmbedFiles.cmake
# Each entry: the path the file is served at, its media type (served as
# UTF-8 text), its file.
set(text "// Made by the build from the files named below; edit those.\n")
string(APPEND text "#include \"${HEADER}\"\n\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(entry IN LISTS ENTRIES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 type)
    list(GET parts 2 file)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" length)
    math(EXPR size "${length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
    get_filename_component(name "${file}" NAME)
    string(APPEND text "// ${name}\nconst unsigned char File${index}[] = {\n    ${bytes}0};\n\n")
    string(APPEND table "    {\"${path}\", \"${type}; charset=utf-8\", File${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "} // namespace\n\nconst PageFile ${TABLE}[] = {\n${table}};\n")
string(APPEND text "const size_t ${TABLE}Count = ${index};\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
