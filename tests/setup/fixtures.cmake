# entrylang.dll: a language library with an entry point that marks its run,
# for the installer's, the launcher's and the end-to-end tests.
if(NOT TARGET setup_entrylang)
  add_library(setup_entrylang SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/entrylang.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/fixtures/entrylang.rc)
  set_target_properties(setup_entrylang PROPERTIES
    PREFIX "" OUTPUT_NAME entrylang
    RUNTIME_OUTPUT_DIRECTORY ${VN_FIXTURES} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures-lib)
  target_link_options(setup_entrylang PRIVATE -static)
endif()
# The installer's strings and dialogs come from the built Setup.exe.
add_dependencies(${name}_tests setup_entrylang Setup)
