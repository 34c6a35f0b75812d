# The install-time part of the install rules: the files that name absolute paths, written for the prefix
# in force when installing (a package's /usr puts the server's options in /etc, as Debian has it).
# Included by the install code that writes such a file, which then calls cc_install_configured.
set(prefix ${CMAKE_INSTALL_PREFIX})
set(CC_BINDIR ${prefix}/bin)
set(CC_SBINDIR ${prefix}/sbin)
set(CC_GAMESDIR ${prefix}/games)
if(prefix STREQUAL "/usr")
  set(CC_CONFIG_DIR /etc/default)
else()
  set(CC_CONFIG_DIR ${prefix}/etc/default)
endif()
set(CC_CONFIG ${CC_CONFIG_DIR}/cratecrawl-scores)

# cc_install_configured(TEMPLATE DESTINATION): TEMPLATE with @VARIABLES@ replaced, without its ".in".
function(cc_install_configured template destination)
  get_filename_component(name ${template} NAME_WE)
  get_filename_component(ext ${template} EXT)
  string(REGEX REPLACE "\\.in$" "" ext "${ext}")
  set(staged ${CC_STAGING_DIR}/${name}${ext})
  configure_file(${CC_PACKAGING_DIR}/${template} ${staged} @ONLY)
  file(INSTALL ${staged} DESTINATION ${destination})
endfunction()
