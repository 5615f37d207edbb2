# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a build folder (or the `package`
# presets) makes skinbridge_VERSION_ARCH.deb from the install rules, which
# name the programs and their data only: tests, benchmarks, fuzzers and test
# data never reach it.
set(CPACK_PACKAGE_NAME skinbridge)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The SkinBridge developers")
set(CPACK_PACKAGE_CONTACT "The SkinBridge developers <skinbridge@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn Nokia Series 60 themes into Siemens SX1 skins")
# Read here rather than named by CPACK_PACKAGE_DESCRIPTION_FILE, which CPack
# would hand on with quotes and apostrophes turned into XML entities. CPack
# writes the value into CPackConfig.cmake between quotes of its own without
# escaping it: a quote of the text would end that string there, and CMake
# would read the rest as a list ("The command ;skinbridge;convert; runs").
file(READ ${CMAKE_CURRENT_LIST_DIR}/debian/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(REPLACE "\\" "\\\\" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
string(REPLACE "\"" "\\\"" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# Only the package's own sources, should someone ask for a source package.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's stand-in for Tahoma, and Qt's own texts (the open dialog) in
# Russian; the image editors it can open pictures in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "kolourpaint | pinta | gimp | krita | mtpaint, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
