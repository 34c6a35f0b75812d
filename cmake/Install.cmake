# Installing and packaging: `cmake --install BUILD --prefix DIR` lays out
#   bin/cratecrawl                 the launcher (runs the game in the player's data directory)
#   lib/cratecrawl/cratecrawl      the game, with its data/ beside it (the host finds data there)
#   bin/cratecrawl-scores          the score server
#   share/applications, share/icons/hicolor/256x256/apps   the desktop entry and its icon
#   lib/systemd/system/cratecrawl-scores.service           the server's unit (not enabled)
#   etc/default/cratecrawl-scores  the server's options (/etc/default when the prefix is /usr)
# The unit and the desktop entry name absolute paths, so they are written at install time for the
# prefix in force then (packaging/InstallPaths.cmake). `cpack` (./dev package) makes the Debian package.
if(NOT TARGET cratecrawl OR NOT TARGET cratecrawl-scores OR NOT TARGET assets)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
add_executable(mkicon ${CMAKE_SOURCE_DIR}/packaging/mkicon.cpp)
target_link_libraries(mkicon PRIVATE PkgConfig::STB)
set(CC_ICON ${CMAKE_BINARY_DIR}/cratecrawl.png)
add_custom_command(
  OUTPUT ${CC_ICON}
  COMMAND mkicon ${CMAKE_BINARY_DIR}/data/545/logo.png ${CC_ICON}
  DEPENDS mkicon ${CMAKE_BINARY_DIR}/data.stamp
  COMMENT "Making the desktop icon from the logo"
  VERBATIM)
add_custom_target(icon ALL DEPENDS ${CC_ICON})
add_dependencies(icon assets)

install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/cratecrawl DESTINATION bin)
install(TARGETS cratecrawl DESTINATION lib/cratecrawl)
install(DIRECTORY ${CMAKE_BINARY_DIR}/data DESTINATION lib/cratecrawl PATTERN contact-sheet.png EXCLUDE)
install(TARGETS cratecrawl-scores DESTINATION bin)
install(FILES ${CC_ICON} DESTINATION share/icons/hicolor/256x256/apps)
install(CODE "set(CC_PACKAGING_DIR \"${CMAKE_SOURCE_DIR}/packaging\")
  set(CC_STAGING_DIR \"${CMAKE_BINARY_DIR}/install-configured\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/packaging/InstallPaths.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cratecrawl)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Crate Crawl developers <cratecrawl@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "top-down dungeon shooter, with its online score server")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)  # the install-time paths see /usr, the files land in the staging folder
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The runtime libraries of the -dev packages the game and the server are built against; libgl1 is the
# OpenGL library GLFW opens at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libglfw3 (>= 3.3), libopengl0, libgl1, libopenal1, libstb0, libsqlite3-0, libpq5")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
include(CPack)
