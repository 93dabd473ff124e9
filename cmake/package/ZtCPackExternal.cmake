# CPack External generator script: `cpack -G External` packs the staged
# install() tree into <CPACK_PACKAGE_FILE_NAME>.exe, a ztsetup installer.
# find_package(ztsetup) before include(CPack) sets it up.
#
# The settings file is CPACK_ZTSETUP_CONFIG when set; otherwise made from:
#   [Preference] TitleFormat       "<CPACK_PACKAGE_NAME> <CPACK_PACKAGE_VERSION> のインストール先を選んでください"
#                DefaultDirectory  %Program Files%\<CPACK_PACKAGE_INSTALL_DIRECTORY>
#                UninstallName     CPACK_PACKAGE_NAME
#                DisplayVersion    CPACK_PACKAGE_VERSION (1 to 4 numbers, or ztpack stops)
#                Publisher         CPACK_PACKAGE_VENDOR
#                DisplayIcon       CPACK_ZTSETUP_DISPLAY_ICON (an installed file, such as bin\app.exe)
#                and the Key=Value items of CPACK_ZTSETUP_PREFERENCES (CommandLine=1, AutoOpenFile=...).
# CPACK_ZTSETUP_ICON gives the installer an icon (.ico); CPACK_ZTSETUP_COMPRESS
# packs compressed, with CPACK_ZTSETUP_DICTIONARY (MiB) when set.

if(NOT CPACK_EXTERNAL_ENABLE_STAGING)
  message(FATAL_ERROR "ztsetup: set CPACK_EXTERNAL_ENABLE_STAGING ON, so that CPack installs the files to pack")
endif()
if(CPACK_COMPONENTS_ALL AND NOT CPACK_MONOLITHIC_INSTALL)
  message(FATAL_ERROR "ztsetup: one installer holds every component: set CPACK_MONOLITHIC_INSTALL ON")
endif()

set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(installer "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.exe")
set(command "${CPACK_ZTSETUP_ZTPACK}" build "${staged}" -o "${installer}" --stub "${CPACK_ZTSETUP_STUB}" --quiet)

if(CPACK_ZTSETUP_CONFIG)
  list(APPEND command --config "${CPACK_ZTSETUP_CONFIG}")
else()
  set(settings "[Preference]\n")
  string(APPEND settings "TitleFormat=${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION} のインストール先を選んでください\n")
  string(APPEND settings "DefaultDirectory=%Program Files%\\${CPACK_PACKAGE_INSTALL_DIRECTORY}\n")
  string(APPEND settings "UninstallName=${CPACK_PACKAGE_NAME}\n")
  string(APPEND settings "DisplayVersion=${CPACK_PACKAGE_VERSION}\n")
  if(CPACK_PACKAGE_VENDOR)
    string(APPEND settings "Publisher=${CPACK_PACKAGE_VENDOR}\n")
  endif()
  if(CPACK_ZTSETUP_DISPLAY_ICON)
    string(APPEND settings "DisplayIcon=${CPACK_ZTSETUP_DISPLAY_ICON}\n")
  endif()
  foreach(line IN LISTS CPACK_ZTSETUP_PREFERENCES)
    string(APPEND settings "${line}\n")
  endforeach()
  set(config "${CPACK_TOPLEVEL_DIRECTORY}/ZTInstaller.cfg")
  file(WRITE "${config}" "${settings}")
  list(APPEND command --config "${config}")
endif()
if(CPACK_ZTSETUP_ICON)
  list(APPEND command --icon "${CPACK_ZTSETUP_ICON}")
endif()
if(CPACK_ZTSETUP_COMPRESS)
  list(APPEND command --compress)
  if(CPACK_ZTSETUP_DICTIONARY)
    list(APPEND command --dictionary ${CPACK_ZTSETUP_DICTIONARY})
  endif()
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ztsetup: ztpack failed (${status}) packing ${staged}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${installer}")
