# lexin_fuzz_target(name SOURCES ... LIBS ...): one fuzz target whose sources
# define LLVMFuzzerTestOneInput. With LEXIN_LIBFUZZER=ON (clang) it links
# libFuzzer for long local runs; otherwise it links a small replay main and is
# registered with CTest (label fuzz) to run every seed of
# tests/ordavine/fuzz/corpus/<name>/ once.
function(lexin_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/ordavine/fuzz/corpus/${name})
  if(LEXIN_LIBFUZZER)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name}_replay COMMAND ${name} ${corpus})
    set_tests_properties(${name}_replay PROPERTIES LABELS fuzz)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${F_LIBS} lexin_warnings)
endfunction()
