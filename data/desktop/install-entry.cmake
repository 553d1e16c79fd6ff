# Installs the menu entry with Exec naming the game by its full path under the prefix being
# installed to (CMAKE_INSTALL_PREFIX, as cmake --install and cpack give it).
#   BRAMBLE_DESKTOP_SOURCE  the entry, whose Exec line is Exec=bramble-way
#   BRAMBLE_DESKTOP_STAGED  where the installed entry is written before it is installed
set(game "${CMAKE_INSTALL_PREFIX}/games/bramble-way")
if(NOT game MATCHES "^[A-Za-z0-9/._+-]+$")
    # The entry's quoting: \ " ` $ escaped in double quotes, then every backslash doubled as a
    # string value needs, and % doubled so that it is no field code.
    string(REPLACE "\\" "\\\\" game "${game}")
    foreach(special "\"" "`" "$")
        string(REPLACE "${special}" "\\${special}" game "${game}")
    endforeach()
    string(REPLACE "\\" "\\\\" game "${game}")
    string(REPLACE "%" "%%" game "${game}")
    set(game "\"${game}\"")
endif()
file(READ "${BRAMBLE_DESKTOP_SOURCE}" entry)
string(REPLACE "\nExec=bramble-way\n" "\nExec=${game}\n" installed "${entry}")
if(installed STREQUAL entry)
    message(FATAL_ERROR "${BRAMBLE_DESKTOP_SOURCE} has no line Exec=bramble-way")
endif()
file(WRITE "${BRAMBLE_DESKTOP_STAGED}" "${installed}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
    FILES "${BRAMBLE_DESKTOP_STAGED}")
