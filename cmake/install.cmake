# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
#   bin/marquee                      the tool
#   lib/marquee/marquee-play         the window player `marquee play` runs
#   lib/marquee/intro, dosintro.exe  the player programs `marquee build` copies
#   lib/marquee/marquee_web.html     the web page template `marquee build -o NAME.html` fills
#   share/marquee/examples/          the example projects
#   share/marquee/data/              the shipped intro's project, which the examples draw on
#   share/doc/marquee/               the README, the docs and the licences
# marquee finds the players relative to itself, so the prefix can be anywhere (~/.local too).
include(GNUInstallDirs)

install(TARGETS marquee RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS marquee-play intro RUNTIME DESTINATION lib/marquee)
if(MARQUEE_DOS_PROGRAM)
  install(FILES ${MARQUEE_DOS_PROGRAM} DESTINATION lib/marquee)
endif()
if(MARQUEE_WEB_TEMPLATE)
  install(FILES ${MARQUEE_WEB_TEMPLATE} DESTINATION lib/marquee)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/marquee/examples)
install(FILES ${PROJECT_SOURCE_DIR}/data/intro.toml ${PROJECT_SOURCE_DIR}/data/picture.png
              ${PROJECT_SOURCE_DIR}/data/scroll_text.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/marquee/data)
install(FILES ${PROJECT_SOURCE_DIR}/data/fonts/bank0_8x14.bin
              ${PROJECT_SOURCE_DIR}/data/fonts/LICENSE-Terminus.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/marquee/data/fonts)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The fonts built into marquee and the programs it writes, with their notices.
install(FILES ${PROJECT_SOURCE_DIR}/data/fonts/LICENSE-Terminus.txt
              ${PROJECT_SOURCE_DIR}/data/rom/LICENSE-VGA-fonts.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME marquee)
set(CPACK_PACKAGE_VENDOR "marquee")
set(CPACK_PACKAGE_CONTACT "marquee developers <marquee@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "make self-running DOS advertisement intros: VGA picture, scroll text, PC speaker tune")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The libraries the programs link (SDL2, libpng, fmt, toml++ ...) become the package's
# dependencies through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
