# End-to-end tests: the built Vantrel.exe copied into temporary program
# folders and driven by e2e_tests (messages, second starts) under Xvfb.
file(GLOB VN_E2E_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*_test.cpp)
add_executable(e2e_tests ${VN_E2E_SRC} ${CMAKE_SOURCE_DIR}/tests/e2e/box_watcher.cpp)
target_link_libraries(e2e_tests PRIVATE vntestsupport GTest::gtest_main)
target_link_options(e2e_tests PRIVATE -static)
# The program the seeded buttons start: it notes each start in a file.
add_executable(e2e_marker WIN32 ${CMAKE_SOURCE_DIR}/tests/e2e/marker.cpp)
set_target_properties(e2e_marker PROPERTIES OUTPUT_NAME marker)
target_link_options(e2e_marker PRIVATE -static -municode)
add_dependencies(e2e_tests Vantrel English core_fakehook_good core_fakehook_badversion e2e_marker)
# The skin tests take their skins from the render suite's fixtures.
add_dependencies(e2e_tests skinsel_fixtures)
if(VN_RUN_TESTS)
  # Four shards, each on a display and in a Wine prefix of its own: showing a
  # window activates it, the launchers map the hook library's session data,
  # and input goes to one pointer and one window in front, all per display
  # and prefix, so the shards run beside each other and beside the suites.
  set(VN_E2E_SHARDS 4)
  math(EXPR last "${VN_E2E_SHARDS} - 1")
  foreach(i RANGE ${last})
    math(EXPR display "110 + ${i} * 10")
    add_test(NAME e2e_${i} COMMAND ${CMAKE_SOURCE_DIR}/tools/isolated-run.sh e2e${i} ${display}
                                   ${CMAKE_BINARY_DIR}/e2e_tests.exe)
    set_tests_properties(e2e_${i} PROPERTIES TIMEOUT 1200
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${VN_E2E_SHARDS};GTEST_SHARD_INDEX=${i};GTEST_FILTER=-SubMenuBoxE2e.*;VN_RUN_TIMEOUT=1180")
  endforeach()
  # Boxes answered with the devices, the menus in front again afterwards:
  # Wine places the focus itself here, as Windows or a window manager does
  # (with managed windows and no window manager it goes to the desktop
  # when a box is hidden).
  add_test(NAME e2e_boxes COMMAND ${CMAKE_SOURCE_DIR}/tools/isolated-run.sh --unmanaged e2eboxes 160
                                  ${CMAKE_BINARY_DIR}/e2e_tests.exe --gtest_filter=SubMenuBoxE2e.*)
  set_tests_properties(e2e_boxes PROPERTIES TIMEOUT 600)
endif()
# Shows message boxes the ways the programs under test do, for the test of
# the box watcher.
add_executable(boxmaker WIN32 ${CMAKE_SOURCE_DIR}/tests/e2e/boxmaker.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/boxmaker.rc)
target_link_options(boxmaker PRIVATE -static -municode)
add_dependencies(e2e_tests boxmaker)
# Stand-in program the launch tests start: it records how it was started.
add_executable(vnrecorder WIN32 ${CMAKE_SOURCE_DIR}/tests/e2e/vnrecorder.cpp)
target_link_options(vnrecorder PRIVATE -static -municode)
add_dependencies(e2e_tests vnrecorder)
# Stand-in for the desktop shell's window (Wine has none), for the helper's
# de-elevated launcher start.
add_executable(shellstandin WIN32 ${CMAKE_SOURCE_DIR}/tests/e2e/shellstandin.cpp)
target_link_options(shellstandin PRIVATE -static -municode)
add_dependencies(e2e_tests shellstandin)
# The shipped skins, selected with the settings tool.
add_dependencies(e2e_tests vnsettings Skins)
# The sample plug-ins the plug-in tests put beside the launcher.
add_dependencies(e2e_tests plugin_sample_good plugin_sample_old plugin_sample_refuse plugin_sample_heapcaption)
# Another program that puts whole or damaged CF_HDROP blocks on the clipboard
# or drags them.
add_executable(hdropmaker ${CMAKE_SOURCE_DIR}/tests/e2e/hdropmaker.cpp)
target_link_libraries(hdropmaker PRIVATE ole32 shell32)
target_link_options(hdropmaker PRIVATE -static -municode)
add_dependencies(e2e_tests hdropmaker)
