# Warnings for the project's own code: -Wall -Wextra -Wpedantic, and with
# VEMLO_WERROR (CI) every warning is an error. Sanitizers with
# VEMLO_SANITIZE (AddressSanitizer and UndefinedBehaviorSanitizer).
option(VEMLO_WERROR "Treat compiler warnings as errors" OFF)
option(VEMLO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_compile_options(-Wall -Wextra -Wpedantic)
if(VEMLO_WERROR)
  add_compile_options(-Werror)
endif()
if(VEMLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
