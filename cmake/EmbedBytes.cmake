# embed_bytes(<output.cpp> <input file> <constant name> [DEPENDS targets...])
# Turns a file into a `ByteArray` constant defined in <output.cpp>; the matching
# declaration is `extern const ByteArray& <name>;`.
function(embed_bytes output input name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/embed_bytes.py ${input} ${output} ${name}
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/tools/embed_bytes.py ${ARG_DEPENDS}
    COMMENT "Embedding ${name}"
    VERBATIM)
endfunction()
