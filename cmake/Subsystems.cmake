# The installer's code is one library per subsystem, linked in one
# direction: frontend -> register, extract, settings -> package -> base,
# with register -> settings and everything above package -> res (the
# resource ids). A library's include root shows its own folder only, so a
# subsystem sees another's headers only through a link: an include against
# the direction fails to compile.

# <root>/<name> links to the folder, so that sources include "<name>/...".
function(zt_include_root out name folder)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${name})
  if(NOT IS_SYMLINK ${root}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# zt_subsystem(<name> [PORTABLE sources...] [WINDOWS sources...]
#              [LINKS targets...] [SYSTEM_LIBS libraries...])
# Sources are relative to src/<name>; portable ones live in its portable/
# folder and build in both trees, the others only in the Windows tree,
# with the stub's flags. A subsystem with no sources in a tree is headers
# only there.
function(zt_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PORTABLE;WINDOWS;LINKS;SYSTEM_LIBS")
  set(sources ${arg_PORTABLE})
  if(WIN32)
    list(APPEND sources ${arg_WINDOWS})
  endif()
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/src/${name}/)
  set(target zt_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
    target_compile_options(${target} PRIVATE -Wall -Wextra ${ZT_STUB_FLAGS})
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  zt_include_root(root ${name} ${PROJECT_SOURCE_DIR}/src/${name})
  target_include_directories(${target} ${scope} ${root})
  target_link_libraries(${target} ${scope} ${arg_LINKS})
  if(WIN32)
    target_link_libraries(${target} ${scope} ${arg_SYSTEM_LIBS})
    target_compile_definitions(${target} ${scope} WIN32_LEAN_AND_MEAN NOMINMAX)
  endif()
endfunction()
