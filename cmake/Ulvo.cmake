# Project-wide helpers for tests, fuzzers and sanitizer builds.
include(GoogleTest)

if(ULVO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ULVO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
add_compile_options(-Wall -Wextra)

# ulvo_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS targets...]
#           [ENV VAR=value...] [TIMEOUT seconds] [NO_MAIN] [TSAN] [SERIAL])
# A GoogleTest program whose cases become CTest tests (discovered when ctest runs).
# LABELS: "lo" for tests that start real LibreOffice, "gui" for tests that need $DISPLAY.
# TSAN: the program is also built and run in the ThreadSanitizer build.
function(ulvo_test name)
  cmake_parse_arguments(T "NO_MAIN;TSAN;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS;ENV" ${ARGN})
  # In the fuzzing build, and in the ThreadSanitizer build for tests not marked TSAN, the
  # program still exists (so module files may set its properties) but is neither built
  # by default nor registered with CTest.
  set(skipped OFF)
  if(ULVO_FUZZ OR (ULVO_TSAN AND NOT T_TSAN))
    set(skipped ON)
  endif()
  if(skipped)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(skipped)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    # Discovered tests take one property value only: several labels become one, "lo+gui",
    # which `ctest -L lo` and `ctest -L gui` both select.
    string(JOIN "+" label ${T_LABELS})
    list(APPEND props LABELS "${label}")
  endif()
  set(emulator "")
  if("gui" IN_LIST T_LABELS)
    # Window tests borrow one slot of a display (see scripts/test.sh and cmake/with-display).
    list(APPEND props RESOURCE_GROUPS "displays:1")
    list(APPEND emulator ${PROJECT_SOURCE_DIR}/cmake/with-display)
  endif()
  if(T_ENV)
    # The variables reach both the listing of the cases and every run through env(1):
    # CTest's ENVIRONMENT property does not survive test discovery with several entries.
    list(APPEND emulator env ${T_ENV})
  endif()
  if(emulator)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${emulator})
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  set_property(GLOBAL APPEND PROPERTY ULVO_TEST_TARGETS ${name})
endfunction()

# ulvo_e2e(<name> FILE <spec file under app/ui> [LABELS ...] [TIMEOUT seconds] [SLOTS n])
# One end-to-end test file of the front end as one CTest test "e2e.<name>": Vitest runs it
# in Node, and it drives the real program through WebKitWebDriver on a display lent by
# CTest. Screenshots go to <build>/screenshots. SLOTS is how many of the display's slots
# the test takes (1 by default); a test that changes the whole display, such as one that
# runs a window manager, takes all of them (2) so that no other test shares it.
function(ulvo_e2e name)
  cmake_parse_arguments(E "" "FILE;TIMEOUT;SLOTS" "LABELS" ${ARGN})
  if(ULVO_FUZZ OR ULVO_TSAN)
    return()
  endif()
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 900)
  endif()
  if(NOT E_SLOTS)
    set(E_SLOTS 1)
  endif()
  add_test(NAME e2e.${name}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/with-display env
      ULVO_E2E_PROGRAM=$<TARGET_FILE:ulvooffice>
      ULVO_E2E_OUT=${CMAKE_BINARY_DIR}/screenshots
      ULVO_E2E_TMP=${CMAKE_BINARY_DIR}/e2e-tmp
      npx vitest run --config vitest.e2e.config.ts ${E_FILE}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/app/ui)
  set_tests_properties(e2e.${name} PROPERTIES
    LABELS "gui;${E_LABELS}" RESOURCE_GROUPS "displays:${E_SLOTS}" TIMEOUT ${E_TIMEOUT})
endfunction()

# ulvo_fuzz(<name> SOURCES ... [LIBS ...]): a libFuzzer target, built only with ULVO_FUZZ.
# scripts/test.sh runs every one of them for a bounded time.
function(ulvo_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ULVO_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ULVO_FUZZ_TARGETS ${name})
endfunction()

# Aggregate targets: ulvo_tests (every test program) and ulvo_fuzzers, plus the list
# of fuzzers for the test script.
function(ulvo_finish)
  get_property(tests GLOBAL PROPERTY ULVO_TEST_TARGETS)
  get_property(fuzzers GLOBAL PROPERTY ULVO_FUZZ_TARGETS)
  add_custom_target(ulvo_tests)
  if(tests)
    add_dependencies(ulvo_tests ${tests})
  endif()
  add_custom_target(ulvo_fuzzers)
  set(lines "")
  foreach(f ${fuzzers})
    add_dependencies(ulvo_fuzzers ${f})
    string(APPEND lines "$<TARGET_FILE:${f}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
endfunction()
