# The Windows tree: the installer stub and the tests that run under Wine.

# Verification runs CRC-32 over the whole package before anything shows:
# the few hundred bytes that -O2 costs here buy start-up time. Its tables
# are built at start-up; with data sections this toolchain would store
# their 8 KiB of zeros in the file instead of leaving them to .bss.
set_source_files_properties(src/package/portable/crc32.cpp PROPERTIES COMPILE_OPTIONS "-O2;-fno-data-sections")

add_executable(ztsetup WIN32 src/frontend/main.cpp)
target_compile_options(ztsetup PRIVATE ${ZT_STUB_FLAGS} -Wall -Wextra)
target_link_libraries(ztsetup PRIVATE zt_frontend)
target_link_options(ztsetup PRIVATE -static -s -Wl,--gc-sections)
add_custom_command(TARGET ztsetup POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E echo_append "ztsetup.exe: "
  COMMAND stat -c "%s bytes" $<TARGET_FILE:ztsetup>
  VERBATIM)

# Dialogs and icons, linked into the stub and into the tests, which load
# them from their own module. The icons are drawn at build time.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZT_ICONS installer batch picture compiled_help library program help_book web_page settings document text)
list(TRANSFORM ZT_ICONS PREPEND ${CMAKE_BINARY_DIR}/icons/)
list(TRANSFORM ZT_ICONS APPEND .ico)
add_custom_command(OUTPUT ${ZT_ICONS}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make_icons.py ${CMAKE_BINARY_DIR}/icons
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make_icons.py
  VERBATIM)
add_library(zt_resources OBJECT res/ztsetup.rc)
target_include_directories(zt_resources PRIVATE ${CMAKE_BINARY_DIR}/icons)
target_link_libraries(zt_resources PRIVATE zt_resource_ids)
set_source_files_properties(res/ztsetup.rc PROPERTIES
  OBJECT_DEPENDS "${ZT_ICONS};${PROJECT_SOURCE_DIR}/res/resource_ids.h;${PROJECT_SOURCE_DIR}/res/uninstall_template.inf")
target_link_libraries(ztsetup PRIVATE zt_resources)
target_sources(ztsetup PRIVATE res/manifest.rc)
set_source_files_properties(res/manifest.rc PROPERTIES OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/res/ztsetup.manifest)

# A tree that only supplies another tree's stub stops here.
option(ZT_STUB_ONLY "Build the stub alone" OFF)
if(ZT_STUB_ONLY)
  return()
endif()

# Tests run under Wine through our wrappers, in prefixes of this tree: a
# 32-bit one for all of them, and a 64-bit one (the installer under WoW64,
# as most users run it) for the round trips through the system.
foreach(width 32 64)
  set(ZT_WINEARCH win${width})
  set(ZT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(wrapper ${CMAKE_BINARY_DIR}/wine-run.sh)
  if(width EQUAL 64)
    string(APPEND ZT_WINEPREFIX 64)
    set(wrapper ${CMAKE_BINARY_DIR}/wine-run64.sh)
  endif()
  configure_file(cmake/wine-run.sh.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_subdirectory(tests/win32)
add_subdirectory(tools/ztpack)
add_subdirectory(tests/packer)
include(cmake/Install.cmake)
add_subdirectory(tests/cmake_package)

# Run by hand under Wine: scripts/bench.sh, bench/install_speed.sh.
add_executable(open_package_bench EXCLUDE_FROM_ALL bench/open_package_bench.cpp)
target_link_libraries(open_package_bench PRIVATE zt_package)
target_link_options(open_package_bench PRIVATE -static)
add_executable(install_driver EXCLUDE_FROM_ALL bench/install_driver.cpp)
target_link_libraries(install_driver PRIVATE zt_resource_ids psapi uxtheme)
target_link_options(install_driver PRIVATE -static)

# The main job's stand-in for a person at the installer.
add_executable(install_demo tools/install_demo/install_demo.cpp)
target_link_libraries(install_demo PRIVATE zt_resource_ids)
target_link_options(install_demo PRIVATE -static)
