# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS): puts the -dbgsym packages
# in the shape Debian's own have. Their md5sums list the files by their path in CPack's staging folder,
# so they are computed again; and each gets /usr/share/doc/PACKAGE-dbgsym as a link to its program's
# documentation folder, which holds the copyright and changelog that cover it (the debug package
# depends on exactly that version of the program's package).
foreach(ddeb ${CPACK_PACKAGE_FILES})
  if(NOT ddeb MATCHES "\\.ddeb$")
    continue()
  endif()
  set(tree ${ddeb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${ddeb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --field ${ddeb} Package OUTPUT_VARIABLE package
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-dbgsym$" "" program ${package})
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${program} ${tree}/usr/share/doc/${package} SYMBOLIC)
  # The programs' reader of debug information (GCC's libbacktrace, in runtime error reports) finds a
  # separate debug file by the program's debug link, under /usr/lib/debug and the program's folder: a
  # link there to the build-id file serves it too.
  set(debs ${CPACK_PACKAGE_FILES})
  list(FILTER debs INCLUDE REGEX "/${program}_[^/]*\\.deb$")
  list(GET debs 0 deb)
  set(unpacked ${ddeb}.program)
  file(REMOVE_RECURSE ${unpacked})
  execute_process(COMMAND dpkg-deb --extract ${deb} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND sh -c [[
      for f in $(find usr -type f -perm -u+x); do
        id=$(readelf -n "$f" 2>/dev/null | awk '/Build ID/ {print $3}')
        name=$(readelf -p .gnu_debuglink "$f" 2>/dev/null | awk '/\[ *0\]/ {print $3}')
        if [ -n "$id" ] && [ -n "$name" ]; then echo "$(dirname "$f") $name ${id%"${id#??}"}/${id#??}.debug"; fi
      done]]
    WORKING_DIRECTORY ${unpacked} OUTPUT_VARIABLE links COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" links "${links}")
  foreach(link ${links})
    if(link STREQUAL "")
      continue()
    endif()
    separate_arguments(link UNIX_COMMAND "${link}")
    list(GET link 0 dir)
    list(GET link 1 name)
    list(GET link 2 target)
    file(MAKE_DIRECTORY ${tree}/usr/lib/debug/${dir})
    file(RELATIVE_PATH up ${tree}/usr/lib/debug/${dir} ${tree}/usr/lib/debug/.build-id/${target})
    file(CREATE_LINK ${up} ${tree}/usr/lib/debug/${dir}/${name} SYMBOLIC)
  endforeach()
  file(REMOVE_RECURSE ${unpacked})
  execute_process(COMMAND sh -c "find usr -type f | LC_ALL=C sort | xargs md5sum > DEBIAN/md5sums"
                  WORKING_DIRECTORY ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${ddeb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
