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

# tamvoril_add_prefix_test(<test> <name> OPTIONS <options...> [ENVIRONMENT <vars...>]
#                          [TIMEOUT s])
# Runs the test executable <test> once more, as the test <name>, on another
# kind of Windows: scripts/prefix-run.sh with <options> (--dpi N, --codepage N,
# --win64), in that kind's Wine prefix and on an Xvfb of its own, so that it
# runs beside the tests of the usual prefix. The tests of one prefix share its
# desktop, so they take turns.
function(tamvoril_add_prefix_test test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "OPTIONS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  string(REPLACE ";" "" lock "wineprefix${ARG_OPTIONS}")
  add_test(NAME ${name}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/prefix-run.sh ${ARG_OPTIONS} ${CMAKE_BINARY_DIR}
            $<TARGET_FILE:${test}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} RESOURCE_LOCK ${lock})
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# tamvoril_add_win64_tests(<tests...>): each test of this folder once more on
# 64-bit Windows, where the program runs as a 32-bit process (WoW64), with
# the test's own environment and time limit.
function(tamvoril_add_win64_tests)
  foreach(test ${ARGN})
    get_test_property(${test} ENVIRONMENT environment)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT environment)
      set(environment "")
    endif()
    tamvoril_add_prefix_test(${test} ${test}_win64 OPTIONS --win64 ENVIRONMENT ${environment} TIMEOUT ${timeout})
  endforeach()
endfunction()
