# Helpers that give every target of the project the same shape.

# cc_unit_test(NAME SOURCES... LIBS...): a GoogleTest executable whose tests run under CTest
# with the label "unit" (so the sanitizer build runs them too), and in the sanitizer build once more
# as a whole with the label "whole". LIBS are what its sources include: the shared test helpers
# (testsupport), the headless host through one of its halves (headlessrender or headlessnull), and a
# device for tests of lumen and above.
function(cc_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  if(CC_SANITIZE)
    # The whole executable again in one process with leak detection on ("whole"): a heap corrupted by
    # one test shows in the tests after it, and a leak shows at all. The OpenGL drivers are never
    # unloaded there (keepdrivers.cpp says why).
    add_test(NAME ${name}.whole COMMAND ${name} --gtest_brief=1)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/keepdrivers.cpp)
    target_link_options(${name} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
    set_tests_properties(${name}.whole PROPERTIES LABELS whole ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  endif()
endfunction()

# cc_bench(GROUP SOURCES... LIBS...): a benchmark program named bench-GROUP that prints its figures
# with benchfigures.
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
