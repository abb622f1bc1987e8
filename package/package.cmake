# The package program. Stripped: the payload is appended right behind the
# last section, and a symbol table there would sit between the two.
if(VN_ARCH STREQUAL "x64")
  set(VN_PACKAGE_NAME mobral64W)
else()
  set(VN_PACKAGE_NAME mobralW)
endif()
set(VN_PACKAGE_RC ${CMAKE_SOURCE_DIR}/package/resources/package.rc)
file(GLOB VN_PACKAGE_RC_DEPS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/package/resources/*)
set_source_files_properties(${VN_PACKAGE_RC} PROPERTIES OBJECT_DEPENDS
  "${VN_PACKAGE_RC_DEPS};${CMAKE_SOURCE_DIR}/launcher/resources/resource.h;${CMAKE_SOURCE_DIR}/launcher/resources/icons/program.ico")
add_executable(${VN_PACKAGE_NAME} WIN32 ${CMAKE_SOURCE_DIR}/package/main.cpp ${VN_PACKAGE_RC})
target_link_libraries(${VN_PACKAGE_NAME} PRIVATE vnpackage user32 shell32)
target_link_options(${VN_PACKAGE_NAME} PRIVATE ${VN_EXE_LINK} -s)

# The distribution of this architecture: the staged program folder
# dist/<arch> and the package dist/<name>.exe holding it (make dist builds
# this target in both build folders; the installer's end-to-end test runs
# what it makes).
set(VN_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "where make dist puts the program folders and packages")
if(TARGET Setup AND TARGET Vantrel)
  set(VN_DIST_PACKAGE ${VN_DIST_DIR}/${VN_PACKAGE_NAME}.exe)
  add_custom_command(OUTPUT ${VN_DIST_PACKAGE}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tools/stage-dist.sh ${CMAKE_BINARY_DIR} ${VN_DIST_DIR}/${VN_ARCH} > /dev/null
    COMMAND bash ${CMAKE_SOURCE_DIR}/tools/make-dist-packages.sh $<TARGET_FILE:${VN_PACKAGE_NAME}>
            ${VN_DIST_DIR}/${VN_ARCH} ${VN_DIST_PACKAGE}
    DEPENDS ${VN_PACKAGE_NAME} Setup Vantrel VnHook VnAdmin English ${VN_LANGUAGE_INI} ${VN_SKIN_OUTPUTS}
            ${CMAKE_SOURCE_DIR}/tools/stage-dist.sh ${CMAKE_SOURCE_DIR}/tools/make-dist-packages.sh
            ${CMAKE_SOURCE_DIR}/tools/make-package.py
    VERBATIM)
  add_custom_target(dist DEPENDS ${VN_DIST_PACKAGE})
  # The skins and the language index are made by targets of their own first.
  add_dependencies(dist Skins LanguageIni)
  if(TARGET setup_e2e_tests)
    add_dependencies(setup_e2e_tests dist)
    target_compile_definitions(setup_e2e_tests PRIVATE VN_DIST_DIR=L"Z:${VN_DIST_DIR}"
                               VN_DIST_PACKAGE=L"${VN_PACKAGE_NAME}.exe")
  endif()
endif()

# Packages of a small tree for the end-to-end tests, with a recording
# program as their command.
if(TARGET e2e_tests AND TARGET e2e_marker AND TARGET vnrecorder)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(VN_SFX_FIXTURES ${CMAKE_BINARY_DIR}/fixtures/sfx)
  add_custom_command(OUTPUT ${VN_SFX_FIXTURES}/deleting.exe
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/make_packages.py
            $<TARGET_FILE:${VN_PACKAGE_NAME}> $<TARGET_FILE:e2e_marker> $<TARGET_FILE:vnrecorder> ${VN_SFX_FIXTURES}
    DEPENDS ${VN_PACKAGE_NAME} e2e_marker vnrecorder ${CMAKE_SOURCE_DIR}/tests/e2e/make_packages.py
            ${CMAKE_SOURCE_DIR}/tools/make-package.py
    VERBATIM)
  add_custom_target(sfx_packages DEPENDS ${VN_SFX_FIXTURES}/deleting.exe)
  add_dependencies(e2e_tests sfx_packages)
  target_compile_definitions(e2e_tests PRIVATE VN_PACKAGE_PROGRAM=L"${VN_PACKAGE_NAME}.exe")
endif()
if(TARGET package_tests)
  add_dependencies(package_tests ${VN_PACKAGE_NAME})
  target_compile_definitions(package_tests PRIVATE VN_PACKAGE_PROGRAM=L"${VN_PACKAGE_NAME}.exe")
endif()
