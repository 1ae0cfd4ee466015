add_library(qz_compile_options INTERFACE)
target_compile_options(qz_compile_options INTERFACE -Wall -Wextra -Wpedantic)
if(QZ_SANITIZE)
  target_compile_options(qz_compile_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(qz_compile_options INTERFACE -fsanitize=address,undefined)
endif()
