# Installing. `cmake --install BUILD --prefix DIR` lays the files out as Debian's games and daemons do:
#   games/cratecrawl                       the launcher (keeps scores in $XDG_DATA_HOME/cratecrawl)
#   lib/games/cratecrawl/cratecrawl        the game; data/ beside it links to share/games/cratecrawl
#   share/games/cratecrawl                 the game's images, sounds, fonts and icons
#   share/icons/hicolor                    links to those icons, for the menu entry
#   sbin/cratecrawl-scores                 the score server, a daemon (its manual is in section 8)
#   bin/cratecrawl-verify                  the run-proof verifier the server starts (players may too)
#   share/applications, share/metainfo     the menu entry and the AppStream data
#   share/man, share/doc/cratecrawl        manual pages made from --help; the player's README, screenshot
#   lib/systemd/system/cratecrawl-scores.service   the server's unit (installed, not enabled)
#   etc/default/cratecrawl-scores          the server's options (/etc/default when the prefix is /usr)
# debian/ makes the Debian packages from this install (debian/*.install says which package holds what).
# The version and release date are the top entry of debian/changelog; the homepage and the AppStream id
# are in debian/control beside the maintainer, so that a release sets them in one place.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog CC_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX MATCH "^cratecrawl \\(([^)]+)\\)" CC_CHANGELOG_TOP "${CC_CHANGELOG_TOP}")
set(CC_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog CC_RELEASED REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" CC_RELEASED "${CC_RELEASED}")
set(CC_DAY ${CMAKE_MATCH_1})
set(CC_YEAR ${CMAKE_MATCH_3})
set(CC_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND CC_MONTHS ${CMAKE_MATCH_2} CC_MONTH)
math(EXPR CC_MONTH "${CC_MONTH} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" CC_MONTH ${CC_MONTH})
string(REGEX REPLACE "^([0-9])$" "0\\1" CC_DAY ${CC_DAY})
set(CC_RELEASE_DATE ${CC_YEAR}-${CC_MONTH}-${CC_DAY})  # for AppStream and the manual pages
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/control CC_HOMEPAGE REGEX "^Homepage: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Homepage: *" "" CC_HOMEPAGE "${CC_HOMEPAGE}")
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/control CC_APP_ID REGEX "^# AppStream-Id: " LIMIT_COUNT 1)
string(REGEX REPLACE "^# AppStream-Id: *" "" CC_APP_ID "${CC_APP_ID}")
if(NOT CC_VERSION OR NOT CC_APP_ID)
  message(FATAL_ERROR "debian/changelog has no version or debian/control no AppStream-Id")
endif()
foreach(program cratecrawl cratecrawl-scores cratecrawl-verify)
  target_compile_definitions(${program} PRIVATE CC_VERSION="${CC_VERSION}")
endforeach()
target_compile_definitions(cratecrawl PRIVATE CC_SCORE_SERVER="${CC_SCORE_SERVER}")

# Build-time pieces of the packages: icons, manual pages, the screenshot and the AppStream data.
set(CC_PKG ${CMAKE_BINARY_DIR}/packaging)
set(CC_ICON_SIZES 16 32 48 64 128 256)
add_executable(mkicon ${CMAKE_SOURCE_DIR}/packaging/mkicon.cpp)
target_link_libraries(mkicon PRIVATE assetgen)
add_executable(mkman ${CMAKE_SOURCE_DIR}/packaging/mkman.cpp)
set(CC_ICONS)
foreach(size ${CC_ICON_SIZES})
  list(APPEND CC_ICONS ${CMAKE_BINARY_DIR}/data/icons/${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${CC_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data/icons
  COMMAND mkicon ${CMAKE_BINARY_DIR}/data/icons
  DEPENDS mkicon
  COMMENT "Drawing the game's icon"
  VERBATIM)
add_custom_target(icon ALL DEPENDS ${CC_ICONS})

# cc_manual_page(PROGRAM SECTION SUMMARY): PROGRAM.SECTION.gz from `PROGRAM --help`, with
# packaging/PROGRAM.SECTION.extra appended.
function(cc_manual_page program section summary)
  set(page ${CC_PKG}/${program}.${section}.gz)
  set(extra ${CMAKE_SOURCE_DIR}/packaging/${program}.${section}.extra)
  add_custom_command(
    OUTPUT ${page}
    COMMAND sh -c "set -e; \"$1\" --help | \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$7\" \"$8\" | gzip -9n > \"$9\""
            sh $<TARGET_FILE:${program}> $<TARGET_FILE:mkman> ${program} ${section} ${CC_VERSION}
            ${CC_RELEASE_DATE} ${summary} ${extra} ${page}
    DEPENDS ${program} mkman ${extra}
    COMMENT "Making the manual page ${program}(${section})"
    VERBATIM)
  set(CC_PAGES ${CC_PAGES} ${page} PARENT_SCOPE)
endfunction()
set(CC_PAGES)
cc_manual_page(cratecrawl 6 "top-down dungeon shooter")
cc_manual_page(cratecrawl-scores 8 "online score server of Crate Crawl")
cc_manual_page(cratecrawl-verify 1 "checks run proofs of Crate Crawl by playing them again")

# The game drawn by the headless host under Xvfb, shipped in the game's documentation and, when the
# project has a homepage, published there as the software centres' screenshot (AppStream wants a web
# address for it).
add_executable(mkshot ${CMAKE_SOURCE_DIR}/packaging/mkshot.cpp)
target_link_libraries(mkshot PRIVATE game headlessrender device)
set(CC_SHOT_WIDTH 640)
set(CC_SHOT_HEIGHT 480)
add_custom_command(
  OUTPUT ${CC_PKG}/screenshot.png
  COMMAND ${CMAKE_COMMAND} -E chdir ${CC_PKG}
          sh ${CMAKE_SOURCE_DIR}/packaging/headless-run $<TARGET_FILE:mkshot> ${CC_PKG}/screenshot.png
  DEPENDS mkshot ${CMAKE_BINARY_DIR}/data.stamp
  COMMENT "Taking the screenshot of a run"
  VERBATIM)
set(CC_METAINFO_WEB "")
if(CC_HOMEPAGE)
  file(READ ${CMAKE_SOURCE_DIR}/packaging/metainfo-web.xml.in CC_METAINFO_WEB)
  string(CONFIGURE "${CC_METAINFO_WEB}" CC_METAINFO_WEB @ONLY)
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/cratecrawl.metainfo.xml.in ${CC_PKG}/${CC_APP_ID}.metainfo.xml @ONLY)
add_custom_target(packagefiles ALL DEPENDS ${CC_PAGES} ${CC_PKG}/screenshot.png)
add_dependencies(packagefiles assets)
# Links as installed: the game's data/ to the data folder, the menu's icons to the game's.
file(MAKE_DIRECTORY ${CC_PKG}/links)
file(CREATE_LINK ../../../share/games/cratecrawl ${CC_PKG}/links/data SYMBOLIC)
foreach(size ${CC_ICON_SIZES})
  file(MAKE_DIRECTORY ${CC_PKG}/links/${size})
  file(CREATE_LINK ../../../../games/cratecrawl/icons/${size}.png ${CC_PKG}/links/${size}/cratecrawl.png SYMBOLIC)
endforeach()

# Everything that ships, and nothing else: what the packages build. Installing does not build the rest
# of the tree first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(shipping DEPENDS cratecrawl cratecrawl-scores cratecrawl-verify assets icon packagefiles)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CC_INSTALL_CONFIGURED "set(CC_PACKAGING_DIR \"${CMAKE_SOURCE_DIR}/packaging\")
  set(CC_STAGING_DIR \"${CMAKE_BINARY_DIR}/install-configured\")
  include(\"${CMAKE_SOURCE_DIR}/packaging/InstallPaths.cmake\")")

# The game and its launcher, menu entry, AppStream data, manual and the player's README.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/cratecrawl DESTINATION games)
install(TARGETS cratecrawl DESTINATION lib/games/cratecrawl)
install(FILES ${CC_PKG}/links/data DESTINATION lib/games/cratecrawl)
install(FILES ${CC_PKG}/${CC_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CC_PKG}/cratecrawl.6.gz DESTINATION share/man/man6)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/README.player.md DESTINATION share/doc/cratecrawl RENAME README.md)
install(FILES ${CC_PKG}/screenshot.png DESTINATION share/doc/cratecrawl)
install(CODE "${CC_INSTALL_CONFIGURED}
  cc_install_configured(cratecrawl.desktop.in \${prefix}/share/applications)")

# What the game reads, the same on every architecture, and the menu's icons linked to it.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION share/games/cratecrawl PATTERN contact-sheet.png EXCLUDE)
foreach(size ${CC_ICON_SIZES})
  install(FILES ${CC_PKG}/links/${size}/cratecrawl.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The score server, its verifier, unit and options.
install(TARGETS cratecrawl-scores DESTINATION sbin)
install(TARGETS cratecrawl-verify DESTINATION bin)
install(FILES ${CC_PKG}/cratecrawl-verify.1.gz DESTINATION share/man/man1)
install(FILES ${CC_PKG}/cratecrawl-scores.8.gz DESTINATION share/man/man8)
install(CODE "${CC_INSTALL_CONFIGURED}
  cc_install_configured(cratecrawl-scores.service.in \${prefix}/lib/systemd/system)
  file(INSTALL \"${CMAKE_SOURCE_DIR}/packaging/cratecrawl-scores.default\" DESTINATION \${CC_CONFIG_DIR}
       RENAME cratecrawl-scores)")
