# Helpers that give every target of the project the same shape.

# cc_unit_test(NAME SOURCES... LIBS...): a GoogleTest executable whose tests run under CTest
# with the label "unit" (so the sanitizer build runs them too).
function(cc_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()

# cc_bench(GROUP SOURCES... LIBS...): a benchmark program named bench-GROUP.
function(cc_bench group)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench-${group} ${B_SOURCES})
  target_link_libraries(bench-${group} PRIVATE ${B_LIBS} benchfigures benchmark::benchmark)
endfunction()

# cc_fuzz(NAME SOURCES... LIBS...): a libFuzzer target named fuzz-NAME.
function(cc_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz-${name} ${F_SOURCES})
  target_link_libraries(fuzz-${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers fuzz-${name})
endfunction()
