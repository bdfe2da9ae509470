# How the shipped program is built: small, with nothing lost at run time.
# The program's own code is compiled with function and data sections
# everywhere (root CMakeLists.txt) so that the linker can drop what nothing
# calls.

# tamvoril_ship(<target>): links an executable the way it ships: no symbols
# or debug sections (the static runtime's alone are some 800 KB), unused
# functions and data left out, and a terminate handler without the runtime's
# demangler.
function(tamvoril_ship target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/LeanTerminate.cpp)
  target_link_options(${target} PRIVATE -s -Wl,--gc-sections)
endfunction()

# tamvoril_size_optimized(<targets...>): compiled for size (-Os); nothing that
# the program runs is measurably slower for it (bench/shadow, bench/startup).
function(tamvoril_size_optimized)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Os)
  endforeach()
endfunction()
