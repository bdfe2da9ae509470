# tamvoril_add_test(<name> SOURCES ... [LIBS ...] [DESKTOP] [TIMEOUT s])
# A doctest executable run under Wine. DESKTOP marks tests that start the
# program or rely on focus and the foreground window: those never run at the
# same time as one another.
function(tamvoril_add_test name)
  cmake_parse_arguments(ARG "DESKTOP" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tamvoril_test_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Every test may make scratch folders; scratch_leftover_test checks, after
  # them all, that none was left behind.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED scratch_folders)
  if(ARG_DESKTOP)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK desktop)
  endif()
endfunction()
