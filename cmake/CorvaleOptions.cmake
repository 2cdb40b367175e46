# Compiler settings shared by every Corvale target, carried by one interface target.
add_library(corvale_options INTERFACE)
target_compile_options(corvale_options INTERFACE -Wall -Wextra)
target_compile_definitions(corvale_options INTERFACE CORVALE_VERSION="${PROJECT_VERSION}")

if(CORVALE_SANITIZE)
  set(corvale_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(corvale_options INTERFACE ${corvale_sanitizers})
  target_link_options(corvale_options INTERFACE ${corvale_sanitizers})
  # Tests that show a pace the product keeps up with know that sanitized code cannot.
  target_compile_definitions(corvale_options INTERFACE CORVALE_SANITIZED_BUILD)
endif()

if(CORVALE_FUZZING)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVALE_FUZZING needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Every layer is instrumented for coverage and checked by the sanitizers; only the fuzz targets link
  # libFuzzer's main (fuzz/CMakeLists.txt).
  set(corvale_fuzzing_sanitizers -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  target_compile_options(corvale_options INTERFACE ${corvale_fuzzing_sanitizers})
  target_link_options(corvale_options INTERFACE -fsanitize=address,undefined)
endif()
