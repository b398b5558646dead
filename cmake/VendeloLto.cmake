# The desktop program is linked with link-time optimization: across the project's static
# libraries the linker keeps only the code the program reaches, 1.4 MB of code instead of
# 2.5, and the idle window is 0.4-0.7 MiB smaller (the shell benchmark). Objects carry their
# ordinary code as well, and every other program (tests, benchmarks, tools) links that, so
# their code and timings are those of a build without it.
option(VENDELO_LTO "Link the desktop program with link-time optimization" OFF)
if(VENDELO_LTO)
  add_compile_options(-flto=auto -ffat-lto-objects -ffunction-sections -fdata-sections)
  # Archives indexed through the compiler's plugin, so the optimizing link finds the
  # intermediate code of their members.
  set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
  set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
  # LLVM's linker does not read the compiler's intermediate code and links the ordinary
  # code alone; the system linker, told not to optimize, reads a fat archive member twice.
  add_link_options(-fuse-ld=lld)
endif()

function(vendelo_link_time_optimized target)
  if(VENDELO_LTO)
    # After the project-wide options: the last of each pair wins.
    target_link_options(${target} PRIVATE -flto=auto -fuse-ld=bfd -Wl,--gc-sections)
  endif()
endfunction()
