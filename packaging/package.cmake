# The Debian package: `cpack -G DEB` in the build folder (after a full build) makes
# ledtest_<version>_<arch>.deb with the tool, ledsim, ledsend, the sample models, the catalogues,
# the desktop entry, the icon and the manual pages, installed under /usr.
set(CPACK_PACKAGE_NAME "ledtest")
set(CPACK_PACKAGE_VENDOR "The ledtest project")
set(LEDTEST_PACKAGE_MAINTAINER "The ledtest project <ledtest@localhost>" CACHE STRING
    "The Debian package's Maintainer field: the project's name and its contact address")
set(CPACK_PACKAGE_CONTACT "${LEDTEST_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LEDTEST_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Test tool for serial-line LED text displays")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "ledtest sends the command strings of display models (seven-segment tubes, Chinese/English\n"
       "dot-matrix signs) to a serial port. ledsend does the same from scripts, ledsim is a\n"
       "virtual display on a pseudo-terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
# Qt 6 from Debian: the libraries the programs link (with their exact versions from
# dpkg-shlibdeps when it is there, as on every machine with build-essential), and the platform
# plugins a window needs, which no binary links. A Chinese font too: without one every Chinese
# character of the window and the rows is drawn as a box. The virtual sign draws from the 16-dot
# WenQuanYi bitmap font (xfonts-wqy), which ledsim reads with FreeType.
set(LEDTEST_DEB_RUNTIME_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk, xfonts-wqy")
find_program(LEDTEST_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LEDTEST_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${LEDTEST_DEB_RUNTIME_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6core6 (>= 6.2), libqt6gui6 (>= 6.2), libqt6widgets6 (>= 6.2), libudev1, libfreetype6, ${LEDTEST_DEB_RUNTIME_DEPENDS}")
endif()
include(CPack)
