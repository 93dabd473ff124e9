# zt_add_installer(<target> SOURCE_DIR <dir> OUTPUT <file>
#                  [CONFIG <ZTInstaller.cfg>] [ATTRIBUTES <file>] [ICON <file.ico>]
#                  [COMPRESS [DICTIONARY <MiB>]] [DEPENDS <file or target>...])
#
# Builds <file> (relative: to the current binary folder), an installer of
# every file below <dir> (relative: to the current source folder), in the
# default build under the custom target <target>.
#
# It is built again when a file below <dir> changes, or ztpack, the stub,
# the config, attributes or icon. Files added to or removed from <dir> are
# found by a glob that every build checks again (CONFIGURE_DEPENDS), which
# then runs CMake again and rebuilds the installer. Files the build itself
# writes into <dir> belong in DEPENDS (by absolute path, or through the
# targets that write them), or the first build may pack the folder before
# they are there.
#
# SOURCE_DATE_EPOCH caps the stored times: the CMake variable of that name
# at the call when set (a change rebuilds), otherwise the build's environment.
function(zt_add_installer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "COMPRESS" "SOURCE_DIR;OUTPUT;CONFIG;ATTRIBUTES;ICON;DICTIONARY" "DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zt_add_installer: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCE_DIR OR NOT arg_OUTPUT)
    message(FATAL_ERROR "zt_add_installer: SOURCE_DIR and OUTPUT are required")
  endif()
  cmake_path(ABSOLUTE_PATH arg_SOURCE_DIR BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)

  set(command $<TARGET_FILE:ztsetup::ztpack> build "${arg_SOURCE_DIR}" -o "${arg_OUTPUT}" --stub "${ZTSETUP_STUB}" --quiet)
  set(inputs $<TARGET_FILE:ztsetup::ztpack> "${ZTSETUP_STUB}")
  foreach(option CONFIG ATTRIBUTES ICON)
    if(arg_${option})
      cmake_path(ABSOLUTE_PATH arg_${option} BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
      string(TOLOWER "--${option}" flag)
      list(APPEND command ${flag} "${arg_${option}}")
      list(APPEND inputs "${arg_${option}}")
    endif()
  endforeach()
  if(arg_COMPRESS)
    list(APPEND command --compress)
  endif()
  if(arg_DICTIONARY)
    list(APPEND command --dictionary ${arg_DICTIONARY})
  endif()
  if(DEFINED SOURCE_DATE_EPOCH)
    list(PREPEND command "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH}")
  endif()

  file(GLOB_RECURSE packed CONFIGURE_DEPENDS FOLLOW_SYMLINKS LIST_DIRECTORIES false "${arg_SOURCE_DIR}/*")
  # ztpack leaves its own output out; so must the dependencies, or the
  # installer would depend on itself.
  list(REMOVE_ITEM packed "${arg_OUTPUT}")
  # Files of DEPENDS that the build writes into the folder count from the
  # start, so that the glob finding them later changes nothing.
  foreach(dependency IN LISTS arg_DEPENDS)
    cmake_path(IS_PREFIX arg_SOURCE_DIR "${dependency}" NORMALIZE inside)
    if(inside)
      list(APPEND packed "${dependency}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packed)
  list(SORT packed)
  # A removed file leaves every input older than the installer: the list
  # itself is an input, rewritten only when it changes.
  set(packed_list "${CMAKE_CURRENT_BINARY_DIR}/${target}.packed-files")
  list(JOIN packed "\n" packed_text)
  set(written "")
  if(EXISTS "${packed_list}")
    file(READ "${packed_list}" written)
  endif()
  if(NOT EXISTS "${packed_list}" OR NOT written STREQUAL packed_text)
    file(WRITE "${packed_list}" "${packed_text}")
  endif()

  add_custom_command(OUTPUT "${arg_OUTPUT}"
    COMMAND ${command}
    DEPENDS ${inputs} ${packed} "${packed_list}" ${arg_DEPENDS}
    COMMENT "Building installer ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${arg_OUTPUT}")
endfunction()
