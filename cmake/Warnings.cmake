# Warnings for the project's own code: -Wall -Wextra -Wpedantic, and with
# VEMLO_WERROR (CI) every warning is an error. Sanitizers with
# VEMLO_SANITIZE (AddressSanitizer and UndefinedBehaviorSanitizer). With
# VEMLO_FUZZ (clang) the same, and all code instrumented for libFuzzer's
# coverage, for the fuzz targets in tests/fuzz.
option(VEMLO_WERROR "Treat compiler warnings as errors" OFF)
option(VEMLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VEMLO_FUZZ "Build the fuzz targets (clang): sanitizers and libFuzzer's coverage everywhere" OFF)

add_compile_options(-Wall -Wextra -Wpedantic)
if(VEMLO_WERROR)
  add_compile_options(-Werror)
endif()
if(VEMLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VEMLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEMLO_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
