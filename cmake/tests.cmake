# Unit tests: one GoogleTest program per folder of tests/ (tests/store ->
# store_tests), run by ctest through Wine (tools/wine-run.sh) on x86-64.
find_package(GTest REQUIRED CONFIG)
enable_testing()

# The heap checks after each test and at each free: compiled into every
# program that links them, where nothing calls them by name.
set(VN_HEAP_CHECK_SRC ${CMAKE_SOURCE_DIR}/tests/support/heap_check.cpp)
add_library(vnheapcheck INTERFACE)
target_sources(vnheapcheck INTERFACE ${VN_HEAP_CHECK_SRC})
target_link_libraries(vnheapcheck INTERFACE GTest::gtest)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  target_link_options(vnheapcheck INTERFACE
    -Wl,--wrap=free,--wrap=realloc,--wrap=HeapFree,--wrap=HeapReAlloc)
endif()

file(GLOB VN_SUPPORT_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
list(REMOVE_ITEM VN_SUPPORT_SRC ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp ${VN_HEAP_CHECK_SRC})
add_library(vntestsupport STATIC ${VN_SUPPORT_SRC})
target_link_libraries(vntestsupport PUBLIC vnfilesupport vnlauncher GTest::gtest)
target_link_libraries(vntestsupport INTERFACE vnheapcheck)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(VN_RUN_TESTS ON)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine-run.sh)
endif()

# Suites that move the one cursor of the prefix or send input (hooklib sends
# clicks), and the wiring suite, whose real launcher window would take their
# clicks (and launch its first-run buttons).
set(VN_CURSOR_SUITES core render submenu wiring hooklib)
file(GLOB VN_TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${VN_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support" OR name STREQUAL "e2e")
    continue()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT srcs)
    continue()
  endif()
  add_executable(${name}_tests ${srcs} $<TARGET_OBJECTS:vnresources>)
  target_link_libraries(${name}_tests PRIVATE vntestsupport GTest::gtest_main)
  target_link_options(${name}_tests PRIVATE -static)
  if(EXISTS ${dir}/fixtures.cmake)
    include(${dir}/fixtures.cmake)
  endif()
  if(VN_RUN_TESTS)
    if(name STREQUAL "dialogs")
      # Opens and closes hundreds of dialogs: on a display and in a prefix
      # of its own, where Wine manages the windows and need not wait about
      # 2 s for each hide.
      add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tools/isolated-run.sh --unmanaged dialogs 150
                                    ${CMAKE_BINARY_DIR}/${name}_tests.exe)
    elseif(name STREQUAL "package")
      # Its dialogs are typed into and must stay in front: another suite's
      # window taking the foreground closes an open folder list.
      add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tools/isolated-run.sh package 170
                                    ${CMAKE_BINARY_DIR}/${name}_tests.exe)
    else()
      add_test(NAME ${name} COMMAND ${name}_tests)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    # The mouse cursor is one for every process of the prefix: suites that
    # place it must not run beside each other.
    if(name IN_LIST VN_CURSOR_SUITES)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK cursor)
    endif()
  endif()
endforeach()

# The heap checks' own test (tests/heapguard): programs that damage the heap
# on purpose, one test at a time; each run must fail by the checks alone,
# with Wine's message and the test failed.
foreach(fault overrun write_after_free)
  add_executable(heapguard_${fault} ${CMAKE_SOURCE_DIR}/tests/heapguard/${fault}.cpp)
  target_link_libraries(heapguard_${fault} PRIVATE vnheapcheck GTest::gtest_main)
  target_link_options(heapguard_${fault} PRIVATE -static)
endforeach()
if(VN_RUN_TESTS)
  foreach(case overrun|NewBlockOverrunByEightBytes overrun|HeapBlockOverrunByEightBytes
               write_after_free|NewBlockWrittenAfterItsDelete write_after_free|HeapBlockWrittenAfterItsFree)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 fault)
    list(GET case 1 test)
    add_test(NAME heapguard_${test}
             COMMAND ${CMAKE_SOURCE_DIR}/tools/expect-run.sh nonzero "${VN_HEAP_FAIL_PATTERN}"
                     "^\\[  FAILED  \\] HeapGuard\\.${test} \\("
                     -- ${CMAKE_BINARY_DIR}/heapguard_${fault}.exe --gtest_filter=HeapGuard.${test})
    set_tests_properties(heapguard_${test} PROPERTIES TIMEOUT 120)
    list(APPEND VN_HEAP_GUARD_TESTS heapguard_${test})
  endforeach()
endif()

# End-to-end suite (tests/e2e, its own rules): needs the launcher program.
if(TARGET Vantrel)
  include(${CMAKE_SOURCE_DIR}/tests/e2e/e2e.cmake)
endif()
