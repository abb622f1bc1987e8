# testlang.dll: a resource-only language library for the message tests.
string(REPEAT "0123456789" 150 VN_LONG_TEXT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/testlang.rc.in ${CMAKE_BINARY_DIR}/dialogs_testlang.rc @ONLY)
add_library(dialogs_testlang SHARED ${CMAKE_BINARY_DIR}/dialogs_testlang.rc)
set_target_properties(dialogs_testlang PROPERTIES
  PREFIX "" OUTPUT_NAME testlang LINKER_LANGUAGE C
  RUNTIME_OUTPUT_DIRECTORY ${VN_FIXTURES} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures-lib)
target_link_options(dialogs_testlang PRIVATE -nostdlib -Wl,-e,0)
add_dependencies(${name}_tests dialogs_testlang)
# The language dialog lists the shipped English.dll and the store's version
# fixtures; a library with code of its own is mapped as resources only.
add_dependencies(${name}_tests English store_lang_v421 store_lang_v420 store_lang_comma setup_entrylang)
# The Plugins page loads and unloads the plug-in tests' sample plug-in.
add_dependencies(${name}_tests plugin_sample_good)
target_compile_definitions(${name}_tests PRIVATE VN_SAMPLE_PLUGIN=L"Z:${VN_FIXTURES}/plugins/Sample_good.dll")
# icons4.dll and icons5.dll: icon libraries just below and at the tray's minimum.
foreach(count 4 5)
  set(rc "")
  foreach(i RANGE 1 ${count})
    string(APPEND rc "${i} ICON \"${CMAKE_SOURCE_DIR}/launcher/resources/icons/tray-normal.ico\"\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/dialogs_icons${count}.rc "${rc}")
  add_library(dialogs_icons${count} SHARED ${CMAKE_BINARY_DIR}/dialogs_icons${count}.rc)
  set_target_properties(dialogs_icons${count} PROPERTIES
    PREFIX "" OUTPUT_NAME icons${count} LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${VN_FIXTURES} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures-lib)
  target_link_options(dialogs_icons${count} PRIVATE -nostdlib -Wl,-e,0)
  add_dependencies(${name}_tests dialogs_icons${count})
endforeach()
# The hook library's session data, looked at as the library keeps it.
target_link_libraries(${name}_tests PRIVATE vnhookcore)
