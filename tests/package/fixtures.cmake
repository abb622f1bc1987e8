# The package reader is a library of its own. Its archives are made when the
# suite runs, by Info-ZIP zip and 7-Zip (setup test package_fixtures).
target_link_libraries(${name}_tests PRIVATE vnpackage comctl32)
if(VN_RUN_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME package_fixtures
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/make_fixtures.py
                   ${VN_FIXTURES}/package)
  set_tests_properties(package_fixtures PROPERTIES FIXTURES_SETUP package_archives)
  # The suite's own test is declared after this file is read.
  cmake_language(DEFER CALL set_tests_properties package PROPERTIES FIXTURES_REQUIRED package_archives)
endif()

# The package program against the zip tools: a script, run natively, makes
# the archives, runs 7zz and unzip and starts the program under Wine through
# a small runner that answers its message boxes.
add_executable(sfx_runner ${CMAKE_SOURCE_DIR}/tests/package/sfx_runner.cpp)
target_link_options(sfx_runner PRIVATE -static -municode)
add_dependencies(${name}_tests sfx_runner)
if(VN_RUN_TESTS)
  add_test(NAME package_ziptools
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/ziptools_diff.py ${CMAKE_BINARY_DIR})
  set_tests_properties(package_ziptools PROPERTIES TIMEOUT 900)
endif()

# The same judged on 300 archives from random structural edits of a few base
# archives (tools/package-zipfuzz.py, fixed seed); a violation is kept in
# zipfuzz-found with the three outcomes.
if(VN_RUN_TESTS)
  add_test(NAME package_zipfuzz
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/package-zipfuzz.py ${CMAKE_BINARY_DIR}
                   --archives 300 --seed 61 --jobs 3 --out ${CMAKE_BINARY_DIR}/zipfuzz-found)
  set_tests_properties(package_zipfuzz PROPERTIES TIMEOUT 900)
endif()
