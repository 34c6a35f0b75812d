# The install-time part of the install rules: the files that name absolute paths, written for the prefix
# in force when installing (a package's /usr puts the server's options in /etc, as Debian has it).
set(prefix ${CMAKE_INSTALL_PREFIX})
set(CC_BINDIR ${prefix}/bin)
if(prefix STREQUAL "/usr")
  set(CC_CONFIG /etc/default/cratecrawl-scores)
else()
  set(CC_CONFIG ${prefix}/etc/default/cratecrawl-scores)
endif()

function(cc_install_configured template destination)
  get_filename_component(name ${template} NAME_WE)
  get_filename_component(ext ${template} EXT)
  string(REGEX REPLACE "\\.in$" "" ext "${ext}")
  set(staged ${CC_STAGING_DIR}/${name}${ext})
  configure_file(${CC_PACKAGING_DIR}/${template} ${staged} @ONLY)
  file(INSTALL ${staged} DESTINATION ${destination})
endfunction()

cc_install_configured(cratecrawl.desktop.in ${prefix}/share/applications)
cc_install_configured(cratecrawl-scores.service.in ${prefix}/lib/systemd/system)
get_filename_component(configDir ${CC_CONFIG} DIRECTORY)
file(INSTALL ${CC_PACKAGING_DIR}/cratecrawl-scores.default DESTINATION ${configDir} RENAME cratecrawl-scores)
