# CPack: one Debian package per install component, the version from project(),
# dependencies from the binaries (dpkg-shlibdeps) plus what the programs start or
# load at run time, which no binary names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ktv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KTV venue system")
set(CPACK_PACKAGE_CONTACT "${KTV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL room bar tool)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(ktv_same "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_ROOM_PACKAGE_NAME ktv-room)
set(CPACK_DEBIAN_ROOM_PACKAGE_SECTION x11)
# The windows need Qt's X11 platform plugin and its Chinese texts, the screens the
# Chinese fonts; the session hides the pointer and keeps the screen on with the X utilities.
set(CPACK_DEBIAN_ROOM_PACKAGE_DEPENDS
  "ktv-tool ${ktv_same}, qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-zenhei, x11-xserver-utils")
set(CPACK_DEBIAN_ROOM_PACKAGE_RECOMMENDS "xinit, unclutter, cifs-utils, alsa-utils")
set(CPACK_COMPONENT_ROOM_DESCRIPTION "KTV venue system: room computer
The song-request console for the room's TV (roomdesk), the room set-up
tool (roomprep) and the video player (qv_mainplay), with the templates a
room's folder starts from and an X session that starts the console full
screen and brings it back when it dies.")

set(CPACK_DEBIAN_BAR_PACKAGE_NAME ktv-bar)
set(CPACK_DEBIAN_BAR_PACKAGE_DEPENDS "ktv-tool ${ktv_same}, qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-zenhei")
set(CPACK_DEBIAN_BAR_PACKAGE_RECOMMENDS "samba, alsa-utils")
set(CPACK_COMPONENT_BAR_DESCRIPTION "KTV venue system: bar computer
The bar station (barstation): server for every room's calls and orders,
room board, journal and bills, with the call sounds a bar's folder starts
from and a desktop entry.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ktv-tool)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION admin)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "KTV venue system: admin command
ktvtool makes bar and song-server folders, song lists and sample venues,
copies the bar's databases while the station runs, and speaks to the bar
as a room does. It ships the pictures and sounds every program uses.")

include(CPack)
