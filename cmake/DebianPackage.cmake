# `cpack -G DEB` in the Linux tree: the package ztsetup-tools, holding what
# `cmake --install` puts into /usr (cmake/Install.cmake).
set(CPACK_PACKAGE_NAME ztsetup-tools)
set(CPACK_PACKAGE_VENDOR ztsetup)
set(CPACK_PACKAGE_CONTACT "ztsetup maintainers <maintainers@ztsetup.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Builds self-extracting Windows installers (ztsetup) from any machine")
set(CPACK_PACKAGE_DESCRIPTION "ztpack packs a folder into a ztsetup installer for Windows and lists, verifies and
extracts installers. Includes the installer stub and a CMake package: zt_add_installer() and a CPack External
generator script.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cmake)
include(CPack)
