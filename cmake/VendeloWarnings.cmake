# Project-wide compile flags: warnings (as errors in CI) and the sanitizer build.
add_compile_options(-Wall -Wextra)
if(VENDELO_WERROR)
  add_compile_options(-Werror)
endif()
if(VENDELO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # GCC's flow-based warnings misfire on sanitizer-instrumented code; the release build keeps them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-stringop-overflow -Wno-maybe-uninitialized -Wno-array-bounds)
  endif()
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
