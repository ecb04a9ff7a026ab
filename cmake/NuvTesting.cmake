# Tests that open windows run under a virtual display of their own (DISPLAY below).
set(NUV_WITH_DISPLAY ${CMAKE_SOURCE_DIR}/tests/harness/with-display.sh)

# nuv_native_test(NAME SOURCES... [LIBS libs...] [DISPLAY])
#   A GoogleTest program as one CTest test, labelled "native" (the sanitizer build runs these).
#   DISPLAY: the test opens windows; it runs under with-display.sh and is labelled "window".
function(nuv_native_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(ARG_DISPLAY)
    add_test(NAME ${name} COMMAND ${NUV_WITH_DISPLAY} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "native;window")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS native)
  endif()
endfunction()

# The tests' scratch folders. Made here, readable by all: tests that drop to another user reach
# their files through it, whichever test would otherwise make it first (some make theirs 0700).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)

# nuv_script_test(NAME FILE [LABELS labels...] [DISPLAY])
#   A script suite run by nuv-run through the harness; the suite ends with "N passed, N failed".
#   Each test gets its own scratch folder in NUV_TEST_TMP. DISPLAY: as for nuv_native_test.
function(nuv_script_test name file)
  cmake_parse_arguments(ARG "DISPLAY" "" "LABELS" ${ARGN})
  set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${name})
  set(display)
  if(ARG_DISPLAY)
    set(display ${NUV_WITH_DISPLAY})
    list(APPEND ARG_LABELS window)
  endif()
  add_test(NAME ${name}
    COMMAND ${display} ${CMAKE_COMMAND} -E env NUV_TEST_TMP=${tmp} NUV_SOURCE_DIR=${CMAKE_SOURCE_DIR}
      $<TARGET_FILE:nuv-run> ${CMAKE_SOURCE_DIR}/tests/harness/harness.js ${file})
  set_tests_properties(${name} PROPERTIES LABELS "script;${ARG_LABELS}")
endfunction()

# nuv_engine_teardown_test(TARGET)
#   For a test program that releases a JavaScriptCore engine while shared pointers of the engine
#   are still held: the engine's VM drops them through the standard library's shared-pointer code,
#   which the dynamic linker binds to the program's own instrumented copy, and the vptr check
#   cannot see the engine's uninstrumented types. The other checks stay on.
function(nuv_engine_teardown_test target)
  if(NUV_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()
