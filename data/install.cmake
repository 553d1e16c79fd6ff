# The installed game: bramble-way in games/, where Debian puts a game's executable, its data
# (songs included) and its credits page in share/bramble-way/ (the game looks for them there from
# its own path, so this pair of folders is fixed), what a desktop needs to list it: the menu
# entry, the icon in the hicolor sizes and the AppStream metainfo, and the changelog, the
# copyright file and the manual page that Debian asks of every package.
set(BRAMBLE_APP_ID com.orvalle.BrambleWay)
set(desktop_dir ${CMAKE_SOURCE_DIR}/data/desktop)
set(BRAMBLE_DESKTOP_FILE ${desktop_dir}/${BRAMBLE_APP_ID}.desktop)
set(BRAMBLE_METAINFO_FILE ${CMAKE_BINARY_DIR}/data/desktop/${BRAMBLE_APP_ID}.metainfo.xml)
configure_file(${desktop_dir}/${BRAMBLE_APP_ID}.metainfo.xml.in ${BRAMBLE_METAINFO_FILE} @ONLY)

install(TARGETS bramble-way RUNTIME DESTINATION games)
install(FILES ${BRAMBLE_DATA_PAK} DESTINATION share/bramble-way)
if(BRAMBLE_CONTENT)
    # The credits page beside data.pak, where the game's links point.
    install(DIRECTORY ${BRAMBLE_WEB_DIR} DESTINATION share/bramble-way)
endif()
# The menu entry names the executable by its full path, known only once the prefix is: the
# games/ folder is on the PATH of few sessions, and a prefix's own on none.
set(desktop_staged ${CMAKE_BINARY_DIR}/data/desktop/installed/${BRAMBLE_APP_ID}.desktop)
install(CODE "set(BRAMBLE_DESKTOP_SOURCE [[${BRAMBLE_DESKTOP_FILE}]])
set(BRAMBLE_DESKTOP_STAGED [[${desktop_staged}]])
include([[${desktop_dir}/install-entry.cmake]])")
install(FILES ${BRAMBLE_METAINFO_FILE} DESTINATION share/metainfo)

# The changelog and the manual page, gzipped as Debian wants them, without a name or a date so
# that the same sources give the same files.
find_program(BRAMBLE_GZIP gzip REQUIRED)
set(doc_source ${CMAKE_SOURCE_DIR}/data/doc)
set(doc_dir ${CMAKE_BINARY_DIR}/data/doc)
configure_file(${doc_source}/bramble-way.6.in ${doc_dir}/bramble-way.6 @ONLY)
add_custom_command(OUTPUT ${doc_dir}/gz/changelog.gz ${doc_dir}/gz/bramble-way.6.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_dir}/gz
    COMMAND ${CMAKE_COMMAND} -E copy ${doc_source}/changelog ${doc_dir}/bramble-way.6
        ${doc_dir}/gz
    COMMAND ${BRAMBLE_GZIP} -9nf ${doc_dir}/gz/changelog ${doc_dir}/gz/bramble-way.6
    DEPENDS ${doc_source}/changelog ${doc_dir}/bramble-way.6
    VERBATIM)
add_custom_target(docs ALL DEPENDS ${doc_dir}/gz/changelog.gz ${doc_dir}/gz/bramble-way.6.gz)
install(FILES ${doc_dir}/gz/changelog.gz ${doc_source}/copyright DESTINATION share/doc/bramble-way)
install(FILES ${doc_dir}/gz/bramble-way.6.gz DESTINATION share/man/man6)

if(BRAMBLE_CONTENT)
    # The icon, drawn in the pictures' style and rendered in the theme's sizes.
    set(icon_dir ${CMAKE_BINARY_DIR}/data/icons/hicolor)
    set(icon_stamp ${icon_dir}/256x256/apps/${BRAMBLE_APP_ID}.png)
    file(GLOB icon_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/art/*.py)
    add_custom_command(OUTPUT ${icon_stamp}
        COMMAND ${BRAMBLE_PYTHON3} ${CMAKE_SOURCE_DIR}/data/art/icon.py --out ${icon_dir}
            --name ${BRAMBLE_APP_ID} --rsvg ${BRAMBLE_RSVG}
        DEPENDS ${icon_sources}
        COMMENT "Drawing the icon"
        VERBATIM)
    add_custom_target(icon ALL DEPENDS ${icon_stamp})
    install(DIRECTORY ${icon_dir}/ DESTINATION share/icons/hicolor)
endif()

# cpack -G DEB: a Debian package of the above under /usr, its dependencies read off the
# executable's libraries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME bramble-way)
set(CPACK_PACKAGE_VENDOR Orvalle)
set(CPACK_PACKAGE_CONTACT "Orvalle <support@orvalle.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "arcade game: fall through the sky, catch coins, dodge stones")
set(CPACK_PACKAGE_DESCRIPTION
    "The Bramble Way: a character falls through the sky along a beanstalk.
Steer it with taps or clicks, catch the coins, chests and hearts that come up,
dodge the stones and the bramble burrs, and see how many meters you can fall.
Hearts protect you for a few seconds; the jukebox plays the game's songs.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded when the game first asks for the network, and libGL.so.1 by SDL when it makes
# the window, not linked: the libraries' own dependencies name neither.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libgl1")
# SDL opens the game's links (the credits page) through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
if(BRAMBLE_TESTS)
    # The test build packs what it has just built for the tests: cpack's usual check that
    # everything is up to date would walk every test program first.
    set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
endif()
include(CPack)
