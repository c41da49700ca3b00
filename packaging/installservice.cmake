# Run by cmake --install: the capture service's unit, its example store and its manual
# page. Where they go follows the prefix given at install time: the package's /usr puts
# the unit in /lib/systemd/system and the store in /etc/tarvel, where systemd and the
# program look; any other prefix keeps both under it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(etc /etc)
    set(units /lib/systemd/system)
else()
    set(etc ${CMAKE_INSTALL_PREFIX}/etc)
    set(units ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(SBINDIR ${CMAKE_INSTALL_PREFIX}/sbin)
configure_file(${TARVEL_PACKAGING_SOURCE}/tarvel-capture.service.in ${TARVEL_PACKAGING_BINARY}/tarvel-capture.service @ONLY)
file(INSTALL ${TARVEL_PACKAGING_BINARY}/tarvel-capture.service DESTINATION ${units})
file(INSTALL ${TARVEL_PACKAGING_SOURCE}/tarvel-capture.conf DESTINATION ${etc}/tarvel)
