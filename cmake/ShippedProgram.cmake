# How the shipped program is built: small, with nothing lost at run time.

# tamvoril_ship(<target>): links an executable the way it ships: no symbols
# or debug sections (the static runtime's alone are some 800 KB), unused
# functions and data left out, and a terminate handler without the runtime's
# demangler.
function(tamvoril_ship target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/LeanTerminate.cpp)
  target_link_options(${target} PRIVATE -s -Wl,--gc-sections)
endfunction()

# tamvoril_compact(<targets...>): the program's own code, compiled for size
# (-Os: nothing that the program runs is measurably slower for it; see
# bench/shadow and bench/startup) and with a section per function and datum,
# so that --gc-sections can leave out what the program does not use. Test
# fixtures keep the build's defaults: their layout is what their tests know.
function(tamvoril_compact)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Os -ffunction-sections -fdata-sections)
  endforeach()
endfunction()
