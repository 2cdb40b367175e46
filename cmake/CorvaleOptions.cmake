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
