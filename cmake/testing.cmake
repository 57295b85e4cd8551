# lexin_test(NAME LABEL label SOURCES ... LIBS ...): one GoogleTest executable
# registered with CTest under a label (unit, oracle, gui, browser, fuzz).
find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

# Test scripts run under Debian's interpreter, whose python3-pil and
# python3-openpyxl the set-up installs, whatever python3 comes first on PATH.
find_program(LEXIN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

function(lexin_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main lexin_warnings)
  # Where the sources and the built tools are, for tests that need fixtures or binaries.
  target_compile_definitions(${name} PRIVATE LEXIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             LEXIN_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} PROPERTIES LABELS ${T_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()
