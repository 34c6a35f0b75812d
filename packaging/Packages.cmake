# The Debian packages, made by CPack from the install components (cmake/Install.cmake): cratecrawl (the
# game), cratecrawl-data (Architecture: all) and cratecrawl-scores (the server), each with dependencies
# found by dpkg-shlibdeps, and the programs' debug information split into -dbgsym packages under
# /usr/lib/debug/.build-id. The architecture is dpkg's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cratecrawl)
set(CPACK_PACKAGE_VERSION ${CC_VERSION})
set(CPACK_PACKAGE_CONTACT ${CC_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CC_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)  # the install-time paths see /usr, the files land in the staging folder
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game data scores)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CC_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME cratecrawl)
set(CPACK_DEBIAN_GAME_DEBUGINFO_PACKAGE ON)
# GLFW opens the OpenGL library (libGL.so.1) itself, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "cratecrawl-data (= ${CC_VERSION}), libgl1")
set(CPACK_DEBIAN_GAME_DESCRIPTION "top-down dungeon shooter
Crate Crawl digs a fresh dungeon of 64 rooms for every run. Walk it with the
keyboard or a gamepad, open crates for treasure, health and power shots, and
shoot the monsters of nine kinds that wake and chase you along the corridors.
The run ends on the eleventh touch; its score enters a local board for the
chosen difficulty and, under a player's name, the online boards of a score
server (the cratecrawl-scores package holds one).

Runs can be recorded and played back update for update, to show a run or to
attach it to a bug report.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME cratecrawl-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DATA_DESCRIPTION "top-down dungeon shooter - game data
Crate Crawl digs a fresh dungeon of 64 rooms for every run, full of crates to
open and monsters to shoot.

This package holds the game's pictures, fonts, sound effects and tunes, all
drawn, rendered and synthesised by the project's own generator when it was
built. The game itself is in the cratecrawl package.")

set(CPACK_DEBIAN_SCORES_PACKAGE_NAME cratecrawl-scores)
set(CPACK_DEBIAN_SCORES_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SCORES_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/conffiles ${CMAKE_SOURCE_DIR}/packaging/scores/postinst
    ${CMAKE_SOURCE_DIR}/packaging/scores/prerm ${CMAKE_SOURCE_DIR}/packaging/scores/postrm)
set(CPACK_DEBIAN_SCORES_DESCRIPTION "online score server of Crate Crawl
The server behind the online boards of the game Crate Crawl: it takes the
game's scrambled score submissions, keeps the best runs per player and
difficulty in SQLite or PostgreSQL, and answers with the top tables. It also
keeps run proofs, verifies them with cratecrawl-verify in a sandbox, and
serves a web page of the boards, /healthz and /metrics (on a separate
loopback port if wished).

The package installs a systemd service, cratecrawl-scores, that stays disabled
until the operator enables it; its options are in /etc/default.")

set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/DebugPackages.cmake)
include(CPack)
