# The Debian package, built by scripts/package: `cpack -G DEB` in a build
# configured with the prefix /usr.

set(HC08_MAINTAINER "hc08dl maintainers <maintainers@users.noreply.c-seed-e9971eba.example>")

if(UNIX)
  # A native package's changelog and its copyright file, in the package's
  # documentation folder as Debian wants them.
  execute_process(COMMAND date -u -R -d "${HC08_RELEASE_DATE} 12:00:00"
                  OUTPUT_VARIABLE HC08_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog_gz}
    COMMAND sh -c "gzip -9n -c '${PROJECT_BINARY_DIR}/packaging/changelog' > '${changelog_gz}'"
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} ${PROJECT_SOURCE_DIR}/packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hc08dl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${HC08_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flash programmer for 68HC908GP32 microcontrollers")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "hc08dl reprograms the on-chip flash of 68HC908GP32-family microcontrollers
through the chip's ROM monitor, over a serial line: it passes the security
entry, downloads a flash loader into RAM and starts it, then erases,
programs an S-record file and verifies it.
.
The package holds the program with its download wizard (hc08dl), the
command line (hc08dl-cli) and a virtual target for trying both without
hardware (hc08-vtarget).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HC08_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from what the programs link; the window system's plugin
# is loaded at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The command line's completion is loaded by bash-completion, where it is.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
