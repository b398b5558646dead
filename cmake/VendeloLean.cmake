# The desktop program is built lean (the default preset turns this on).
#
# It is linked with link-time optimization: across the project's static libraries the
# linker keeps only the code the program reaches, 1.4 MB of code instead of 2.5, and the
# idle window is 0.4-0.7 MiB smaller (the shell benchmark). Objects carry their ordinary
# code as well, and every other program (tests, benchmarks, tools) links that, so their
# code and timings are those of a build without it.
#
# The code that runs once per command or at start-up (the window, setup, the command table
# and the command functions; no benchmark times it) is built for size: 1.24 MB of code
# instead of 1.43, the idle window 0.3 MiB smaller.
option(VENDELO_LEAN "Build the desktop program lean: link-time optimization, start-up code built for size" OFF)
if(VENDELO_LEAN)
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
  if(VENDELO_LEAN)
    # After the project-wide options: the last of each pair wins.
    target_link_options(${target} PRIVATE -flto=auto -fuse-ld=bfd -Wl,--gc-sections)
  endif()
endfunction()

function(vendelo_built_for_size)
  if(VENDELO_LEAN)
    foreach(target IN LISTS ARGN)
      # After the build type's -O3: the last one wins.
      target_compile_options(${target} PRIVATE -Os)
    endforeach()
  endif()
endfunction()
