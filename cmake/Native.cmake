# The Linux tree: portable code, its tests, the fuzzer and the benchmarks.
find_package(GTest REQUIRED)
add_subdirectory(tests/native)
add_subdirectory(tests/fuzz)
add_subdirectory(bench)
add_subdirectory(tools/ztpack)
add_subdirectory(tests/packer)
include(cmake/NativeStub.cmake)
