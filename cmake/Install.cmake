# Installing and packaging. `cmake --install BUILD --prefix DIR` lays the files out as Debian's games do:
#   games/cratecrawl                       the launcher (keeps scores in $XDG_DATA_HOME/cratecrawl)
#   lib/games/cratecrawl/cratecrawl        the game; data/ beside it links to share/games/cratecrawl
#   share/games/cratecrawl                 the game's images, sounds, fonts and icons
#   bin/cratecrawl-scores, bin/cratecrawl-verify   the score server and its run-proof verifier
#   share/applications, share/icons, share/metainfo   the menu entry, its icons, the AppStream data
#   share/man, share/doc/PACKAGE           manual pages made from --help, README, copyright, changelog
#   lib/systemd/system/cratecrawl-scores.service   the server's unit (installed, not enabled)
#   etc/default/cratecrawl-scores          the server's options (/etc/default when the prefix is /usr)
# Three install components become three Debian packages through CPack (./dev package): game is
# cratecrawl, data is cratecrawl-data (Architecture: all), scores is cratecrawl-scores; the programs'
# debug information goes into -dbgsym packages. packaging/changelog holds the version.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog CC_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX MATCH "^cratecrawl \\(([^)]+)\\)" CC_CHANGELOG_TOP "${CC_CHANGELOG_TOP}")
set(CC_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog CC_RELEASED REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" CC_RELEASED "${CC_RELEASED}")
set(CC_YEAR ${CMAKE_MATCH_3})
set(CC_DAY ${CMAKE_MATCH_1})
set(CC_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND CC_MONTHS ${CMAKE_MATCH_2} CC_MONTH)
math(EXPR CC_MONTH "${CC_MONTH} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" CC_MONTH ${CC_MONTH})
string(REGEX REPLACE "^([0-9])$" "0\\1" CC_DAY ${CC_DAY})
set(CC_RELEASE_DATE ${CC_YEAR}-${CC_MONTH}-${CC_DAY})  # for AppStream
set(CC_PACKAGE_MAINTAINER "Crate Crawl developers <cratecrawl@example.org>" CACHE STRING
    "Maintainer of the Debian packages, as NAME <ADDRESS>: the address users write to about them")
set(CC_HOMEPAGE https://cratecrawl.example.org CACHE STRING
    "The project's web site: the packages' Homepage, where the AppStream screenshot is published")
set(CC_APP_ID org.example.cratecrawl)  # AppStream's id, the project's domain reversed
foreach(program cratecrawl cratecrawl-scores cratecrawl-verify)
  target_compile_definitions(${program} PRIVATE CC_VERSION="${CC_VERSION}")
endforeach()
if(TARGET cratecrawl)
  target_compile_definitions(cratecrawl PRIVATE CC_SCORE_SERVER="${CC_SCORE_SERVER}")
endif()
if(NOT TARGET cratecrawl OR NOT TARGET cratecrawl-scores OR NOT TARGET assets)
  return()
endif()

# Build-time pieces of the packages: icons, manual pages, the changelog, copyright and AppStream data.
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
            ${CC_RELEASED} ${summary} ${extra} ${page}
    DEPENDS ${program} mkman ${extra}
    COMMENT "Making the manual page ${program}(${section})"
    VERBATIM)
  set(CC_PAGES ${CC_PAGES} ${page} PARENT_SCOPE)
endfunction()
set(CC_PAGES)
cc_manual_page(cratecrawl 6 "top-down dungeon shooter")
cc_manual_page(cratecrawl-scores 8 "online score server of Crate Crawl")
if(TARGET cratecrawl-verify)
  cc_manual_page(cratecrawl-verify 1 "checks run proofs of Crate Crawl by playing them again")
endif()

# The software centres' screenshot: the game drawn by the headless host, under Xvfb when the build
# has no display. It is published as CC_HOMEPAGE/screenshot.png (AppStream wants a web address) and
# shipped in the game's documentation.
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

set(CC_MAINTAINER ${CC_PACKAGE_MAINTAINER})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CC_PKG}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${CC_PKG}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/cratecrawl.metainfo.xml.in ${CC_PKG}/${CC_APP_ID}.metainfo.xml @ONLY)
add_custom_command(
  OUTPUT ${CC_PKG}/changelog.gz
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CC_PKG}/changelog ${CC_PKG}/changelog.gz
  DEPENDS ${CC_PKG}/changelog
  VERBATIM)
add_custom_target(packagefiles ALL DEPENDS ${CC_PAGES} ${CC_PKG}/changelog.gz ${CC_PKG}/screenshot.png)
add_dependencies(packagefiles assets)
# The game's data/ as installed: a link to the data package's folder.
file(MAKE_DIRECTORY ${CC_PKG}/links)
file(CREATE_LINK ../../../share/games/cratecrawl ${CC_PKG}/links/data SYMBOLIC)

# Everything that ships, and nothing else: what ./dev package builds. Installing (and so CPack) does
# not build the rest of the tree first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(shipping DEPENDS cratecrawl cratecrawl-scores assets icon packagefiles)
if(TARGET cratecrawl-verify)
  add_dependencies(shipping cratecrawl-verify)
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CC_INSTALL_CONFIGURED "set(CC_PACKAGING_DIR \"${CMAKE_SOURCE_DIR}/packaging\")
  set(CC_STAGING_DIR \"${CMAKE_BINARY_DIR}/install-configured\")
  include(\"${CMAKE_SOURCE_DIR}/packaging/InstallPaths.cmake\")")

# cratecrawl: the game and its launcher, menu entry, icons and manual.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/cratecrawl DESTINATION games COMPONENT game)
install(TARGETS cratecrawl DESTINATION lib/games/cratecrawl COMPONENT game)
install(FILES ${CC_PKG}/links/data DESTINATION lib/games/cratecrawl COMPONENT game)
foreach(size ${CC_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/data/icons/${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME cratecrawl.png COMPONENT game)
endforeach()
install(FILES ${CC_PKG}/${CC_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT game)
install(FILES ${CC_PKG}/cratecrawl.6.gz DESTINATION share/man/man6 COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CC_PKG}/screenshot.png DESTINATION share/doc/cratecrawl COMPONENT game)
install(CODE "${CC_INSTALL_CONFIGURED}
  cc_install_configured(cratecrawl.desktop.in \${prefix}/share/applications)" COMPONENT game)

# cratecrawl-data: what the game reads, the same on every architecture.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION share/games/cratecrawl COMPONENT data
        PATTERN contact-sheet.png EXCLUDE)

# cratecrawl-scores: the server, its verifier, unit, options and the operator's guide.
install(TARGETS cratecrawl-scores DESTINATION bin COMPONENT scores)
if(TARGET cratecrawl-verify)
  install(TARGETS cratecrawl-verify DESTINATION bin COMPONENT scores)
  install(FILES ${CC_PKG}/cratecrawl-verify.1.gz DESTINATION share/man/man1 COMPONENT scores)
endif()
install(FILES ${CC_PKG}/cratecrawl-scores.8.gz DESTINATION share/man/man8 COMPONENT scores)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/doc/operating.md DESTINATION share/doc/cratecrawl-scores
        COMPONENT scores)
install(CODE "${CC_INSTALL_CONFIGURED}
  cc_install_configured(cratecrawl-scores.service.in \${prefix}/lib/systemd/system)
  file(INSTALL \"${CMAKE_SOURCE_DIR}/packaging/cratecrawl-scores.default\" DESTINATION \${CC_CONFIG_DIR}
       RENAME cratecrawl-scores)" COMPONENT scores)

foreach(component game data scores)
  set(package cratecrawl-${component})
  if(component STREQUAL game)
    set(package cratecrawl)
  endif()
  install(FILES ${CC_PKG}/copyright ${CC_PKG}/changelog.gz DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()

include(${CMAKE_SOURCE_DIR}/packaging/Packages.cmake)
