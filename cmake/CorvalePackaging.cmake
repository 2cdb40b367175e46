# The Debian package, built with `cpack` in the build folder (scripts/package.sh). It installs under
# /usr; its dependencies are the packages that dpkg-shlibdeps finds for the libraries it links.
set(CORVALE_PACKAGE_MAINTAINER "Corvale developers <corvale@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard history in the system tray")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Corvale keeps a bounded, persistent history of everything you copy (text, rich text, HTML, images,\n"
    "files and any other format) and puts any earlier copy back on the clipboard from the tray menu or\n"
    "from a quick menu at the mouse pointer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build keeps its debugging information; the package does not carry it.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVALE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The core library is the program's own; dpkg-shlibdeps finds it beside the program, not in a package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
# Qt's SVG plug-ins draw the icons and xdg-open shows folders; no linked library names either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, xdg-utils")
include(CPack)
