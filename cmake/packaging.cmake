# Packages made by scripts/package with CPack: on the host a Debian package (bin/ciso stripped,
# the stub of KV_CISO_STUB as share/ciso/launcher.exe, the manual page and the bash completion,
# its dependencies read from the shared libraries ciso links); on win32 a zip with ciso.exe and
# launcher.exe side by side.
set(CPACK_PACKAGE_NAME ciso)
set(CPACK_PACKAGE_VENDOR "ciso developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "compact image containers and self-contained setup launchers for Windows")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/dist)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ciso-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE kv_deb_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${kv_deb_arch})
  set(CPACK_DEBIAN_FILE_NAME ciso_${PROJECT_VERSION}_${kv_deb_arch}.deb)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ciso developers <ciso@localhost>")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ciso packs disc images into compact image containers (deflate or LZMA blocks, each hashed)\n"
    "and bundles them into a launcher stub: a Windows setup program that extracts the disc into\n"
    "a temporary folder, runs its installer and returns the installer's exit code.")
endif()
include(CPack)
