# cpack -G DEB in a build tree: a Debian package of what cmake --install puts in place.
# Library dependencies come from dpkg-shlibdeps; what the program loads or draws with at run
# time (a Thai font) is named here, and what its maintainer scripts call.
set(CPACK_PACKAGE_NAME tarvel)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "${TARVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Two-channel serial terminal that keeps a daily file of call records")
# One string (a list would join its parts with ";"), in lines of at most 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tarvel watches two serial lines side by side: channel 1 is wired to a\n"
       "telephone system, whose call records it shows and appends to a file per\n"
       "day; channel 2 to a printer.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser makes the capture service's user (init-system-helpers, which stops and forgets its
# unit, is essential).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-thai-tlwg, adduser")
set(debian ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${debian}/conffiles;${debian}/postinst;${debian}/prerm;${debian}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libqt6svg6")
include(CPack)
