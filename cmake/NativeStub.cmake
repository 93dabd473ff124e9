# ztpack finds the stub, a Windows program, beside itself. It comes from a
# Windows tree named by ZT_STUB (scripts/build.sh names build/win32's);
# without one, from a stub-only Windows tree built here when the cross
# compiler is installed; with neither, ztpack needs --stub.
set(ZT_STUB "" CACHE FILEPATH "ztsetup.exe of a Windows build tree")
set(stub_beside_ztpack ${CMAKE_BINARY_DIR}/ztsetup.exe)

if(ZT_STUB)
  add_custom_command(OUTPUT ${stub_beside_ztpack}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZT_STUB} ${stub_beside_ztpack}
    DEPENDS ${ZT_STUB}
    COMMENT "Stub from ${ZT_STUB}")
  add_custom_target(ztsetup_stub ALL DEPENDS ${stub_beside_ztpack})
  return()
endif()

find_program(ZT_CROSS_CXX i686-w64-mingw32-g++-posix)
if(NOT ZT_CROSS_CXX)
  message(STATUS "No ZT_STUB and no cross compiler: ztpack will need --stub")
  return()
endif()

include(ExternalProject)
ExternalProject_Add(ztsetup_stub
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/stub-win32
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake -DZT_STUB_ONLY=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ztsetup
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/ztsetup.exe ${stub_beside_ztpack}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${stub_beside_ztpack})
