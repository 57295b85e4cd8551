# lexin_fuzz_target(name SOURCES ... LIBS ...): one fuzz target whose sources
# define LLVMFuzzerTestOneInput. With LEXIN_LIBFUZZER=ON (clang) it links
# libFuzzer for long local runs; otherwise it links a small replay main and is
# registered with CTest (label fuzz) to run every seed of
# tests/ordavine/fuzz/corpus/<name>/ once, each within LEXIN_FUZZ_TIMEOUT
# seconds of CPU time (an input that stalls the code fails the replay).
# Long runs: CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja
#   -DLEXIN_LIBFUZZER=ON -DLEXIN_SHELL=OFF -DLEXIN_BENCH=OFF
# then build-fuzz/fuzz/<name> -max_total_time=600 -timeout=10 <a scratch copy of the corpus>.
if(LEXIN_LIBFUZZER)
  # Everything is instrumented for coverage; only fuzz targets link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  # clang announces concepts as 201907 up to version 16, which hides
  # std::expected in libstdc++ 12 although clang 16 handles that header well.
  add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Generous for the sanitizer builds; a sound input takes milliseconds.
set(LEXIN_FUZZ_TIMEOUT 10 CACHE STRING "Seconds of CPU time a fuzz replay allows one input")

function(lexin_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/ordavine/fuzz/corpus/${name})
  if(LEXIN_LIBFUZZER)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name}_replay COMMAND ${name} -timeout=${LEXIN_FUZZ_TIMEOUT} ${corpus})
    set_tests_properties(${name}_replay PROPERTIES LABELS fuzz)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${F_LIBS} lexin_warnings)
endfunction()
