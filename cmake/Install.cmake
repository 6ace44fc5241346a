# What `cmake --install` puts in place. On Unix the programs and the flash
# loader go together into libexec/hc08dl/ (each program looks for Fp4.SX in
# its own directory, which on Linux is the real one, symbolic links
# resolved) and bin/ gets a link to each program. On Windows all of it
# goes into bin/.

if(UNIX)
  set(HC08_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/hc08dl)
  set(hc08_programs hc08dl hc08dl-cli hc08-vtarget)
else()
  set(HC08_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(hc08_programs hc08dl hc08dl-cli)
endif()

install(TARGETS ${hc08_programs} RUNTIME DESTINATION ${HC08_PROGRAM_DIR})
install(FILES ${HC08_FIRMWARE_SX} DESTINATION ${HC08_PROGRAM_DIR})

if(UNIX)
  foreach(program IN LISTS hc08_programs)
    install(CODE "
      set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${bin}\")
      file(CREATE_LINK ../${HC08_PROGRAM_DIR}/${program} \"\${bin}/${program}\" SYMBOLIC)
      message(STATUS \"Linking: \${bin}/${program}\")")
  endforeach()

  # Manual pages, compressed as Debian wants them (no name or time stamp
  # in the gzip header, so that builds are reproducible).
  set(man_pages hc08dl.1 hc08dl-cli.1 hc08-vtarget.1)
  set(man_outputs "")
  foreach(page IN LISTS man_pages)
    set(in ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(out ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "gzip -9n -c '${in}' > '${out}'"
      DEPENDS ${in}
      VERBATIM)
    list(APPEND man_outputs ${out})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_outputs})
  install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The command line's bash completion, where bash-completion loads it on demand.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/hc08dl-cli.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME hc08dl-cli)

  # The desktop: a menu entry, its icon and the AppStream description, named
  # by the application's reverse-domain id.
  set(linux ${PROJECT_SOURCE_DIR}/packaging/linux)
  set(id ${HC08_APP_ID})
  configure_file(${linux}/${id}.metainfo.xml.in ${PROJECT_BINARY_DIR}/packaging/${id}.metainfo.xml @ONLY)
  install(FILES ${linux}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${linux}/hc08dl.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # And drawn at each size, for desktops that show no SVG icons.
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/hc08dl-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME hc08dl.png)
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # FTDI adapters at a 1 ms latency timer from the moment they are plugged
  # in, where udev reads the rules of packages (lib/udev/rules.d of /usr).
  install(FILES ${linux}/60-hc08dl-ftdi-latency.rules DESTINATION lib/udev/rules.d)
endif()

# The documentation and the example of the README.
install(FILES README.md docs/vtarget.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/examples/hello.s19 DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
