# vendelo_unit_test(NAME SOURCES... LIBS ... [TSAN_FILTER pattern TSAN_SOURCES... TSAN_LIBS...]):
# one GoogleTest program per module, each test case registered with CTest under the label
# "unit". In the ThreadSanitizer tree (VENDELO_TSAN) a program with TSAN_FILTER is built
# from TSAN_SOURCES and TSAN_LIBS (SOURCES and LIBS when not given) and only the cases the
# filter names are registered, under the label "tsan" (scripts/run-tests repeats them).
function(vendelo_unit_test name)
  # OWN_MAIN: the sources define main (gtest's own is then not linked).
  cmake_parse_arguments(ARG "OWN_MAIN" "TSAN_FILTER" "SOURCES;LIBS;TSAN_SOURCES;TSAN_LIBS" ${ARGN})
  if(VENDELO_FUZZ)
    return()
  endif()
  set(label unit)
  set(filter "")
  if(VENDELO_TSAN AND ARG_TSAN_FILTER)
    set(label tsan)
    set(filter TEST_FILTER "${ARG_TSAN_FILTER}")
    if(ARG_TSAN_SOURCES)
      set(ARG_SOURCES ${ARG_TSAN_SOURCES})
    endif()
    if(ARG_TSAN_LIBS)
      set(ARG_LIBS ${ARG_TSAN_LIBS})
    endif()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} ${filter} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()

# VENDELO_TEST_CODE_FLAGS (the ThreadSanitizer preset sets -O0): compile flags for every
# target under tests/ (test programs, the fake cloud, helper programs), after the build
# type's own. The modules keep the tree's optimisation, so the threads under test run as
# before, while the test code, most of such a tree's compile time, compiles a third cheaper.
# Call once, after every target exists.
set(VENDELO_TEST_CODE_FLAGS "" CACHE STRING "Extra compile flags for the code under tests/")

function(vendelo_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vendelo_collect_targets(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vendelo_apply_test_code_flags)
  if(NOT VENDELO_TEST_CODE_FLAGS)
    return()
  endif()
  separate_arguments(flags UNIX_COMMAND "${VENDELO_TEST_CODE_FLAGS}")
  vendelo_collect_targets(${PROJECT_SOURCE_DIR}/tests targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${flags})
    endif()
  endforeach()
endfunction()
