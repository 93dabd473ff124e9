# What `cmake --install` puts into a prefix: ztpack, the stub it packs,
# ztpack's manual (Linux) and the CMake package through which other
# projects build installers (find_package(ztsetup)). The layout is fixed:
# ztpack finds the stub from its own folder (stub_location.h).
include(CMakePackageConfigHelpers)

set(ZT_PACKAGE_DIR lib/cmake/ztsetup)
install(TARGETS ztpack RUNTIME DESTINATION bin)
set(ZT_ZTPACK_INSTALL_PATH bin/ztpack${CMAKE_EXECUTABLE_SUFFIX})

if(WIN32)
  # A Windows folder: the stub beside ztpack.exe.
  install(TARGETS ztsetup RUNTIME DESTINATION bin)
  set(ZT_STUB_INSTALL_PATH bin/ztsetup.exe)
else()
  # A Linux prefix keeps the Windows program among the shared files.
  if(TARGET ztsetup_stub)
    install(FILES ${CMAKE_BINARY_DIR}/ztsetup.exe DESTINATION share/ztsetup)
  endif()
  set(ZT_STUB_INSTALL_PATH share/ztsetup/ztsetup.exe)

  set(man_page ${CMAKE_BINARY_DIR}/ztpack.1)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -DZTPACK=$<TARGET_FILE:ztpack> -DOUTPUT=${man_page} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ztpack ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    VERBATIM)
  add_custom_target(ztpack_man ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION share/man/man1)
endif()

configure_package_config_file(cmake/package/ztsetupConfig.cmake.in ${CMAKE_BINARY_DIR}/ztsetupConfig.cmake
  INSTALL_DESTINATION ${ZT_PACKAGE_DIR}
  PATH_VARS ZT_ZTPACK_INSTALL_PATH ZT_STUB_INSTALL_PATH)
# ztpack runs on the build machine whatever the consumer targets (a
# consumer cross-compiling for 32-bit Windows included): no pointer-size check.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ztsetupConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
    ${CMAKE_BINARY_DIR}/ztsetupConfig.cmake
    ${CMAKE_BINARY_DIR}/ztsetupConfigVersion.cmake
    cmake/package/ZtAddInstaller.cmake
    cmake/package/ZtCPackExternal.cmake
  DESTINATION ${ZT_PACKAGE_DIR})
