# Writes one C++ source holding each PNG as a byte array plus its length.
# IMAGES is a list of pairs: array name, file name (relative to IMAGE_DIR).
set(text "// Generated from the PNG files in resources/ at build time; do not edit.\n")
string(APPEND text "#include \"EmbeddedImages.h\"\n")

list(LENGTH IMAGES entry_count)
set(index 0)
while(index LESS entry_count)
    list(GET IMAGES ${index} array_name)
    math(EXPR file_index "${index} + 1")
    list(GET IMAGES ${file_index} file_name)

    file(READ "${IMAGE_DIR}/${file_name}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR byte_count "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")

    string(APPEND text "\n// ${file_name}\n")
    string(APPEND text "const unsigned char ${array_name}[] = {\n    ${bytes}\n};\n")
    string(APPEND text "const int ${array_name}Size = ${byte_count};\n")

    math(EXPR index "${index} + 2")
endwhile()

file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
