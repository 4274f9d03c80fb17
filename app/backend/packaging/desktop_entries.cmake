# Run at install time: writes each desktop entry with the installed program's path in its
# Exec line (the prefix is known only now: `cmake --install --prefix` may change it) and
# records the files in the install manifest.

# One Exec argument for `path`: in double quotes when it holds a character the desktop
# entry format reserves, with ", `, $ and \ escaped there; % doubled; then every backslash
# doubled once more, since Exec is a string value whose own escapes are read first.
function(ulvo_exec_argument path out)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
         controls)
  if(path MATCHES "[${controls}]")
    message(FATAL_ERROR "the installed program's path holds a control character: ${path}")
  endif()
  set(arg "${path}")
  string(REGEX MATCH "[ \"'\\\\<>~|&;$*?#()`]" reserved "${arg}")
  if(NOT reserved STREQUAL "")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "%" "%%" arg "${arg}")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

# ulvo_install_desktop_entries(BINDIR <dir> DESTINATION <dir> SOURCES <name>.desktop.in...)
# Each source's @EXEC@ becomes the path of the program <name> in BINDIR; relative folders
# are taken from the installation prefix.
function(ulvo_install_desktop_entries)
  cmake_parse_arguments(E "" "BINDIR;DESTINATION" "SOURCES" ${ARGN})
  foreach(var BINDIR DESTINATION)
    if(NOT IS_ABSOLUTE "${E_${var}}")
      set(E_${var} "${CMAKE_INSTALL_PREFIX}/${E_${var}}")
    endif()
  endforeach()
  set(manifest ${CMAKE_INSTALL_MANIFEST_FILES})
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${E_DESTINATION}")
  foreach(source ${E_SOURCES})
    get_filename_component(entry "${source}" NAME_WLE)
    get_filename_component(program "${entry}" NAME_WLE)
    ulvo_exec_argument("${E_BINDIR}/${program}" EXEC)
    file(READ "${source}" text)
    string(CONFIGURE "${text}" text @ONLY)
    set(target "${E_DESTINATION}/${entry}")
    message(STATUS "Installing: $ENV{DESTDIR}${target}")
    file(WRITE "$ENV{DESTDIR}${target}" "${text}")
    list(APPEND manifest "${target}")
  endforeach()
  set(CMAKE_INSTALL_MANIFEST_FILES ${manifest} PARENT_SCOPE)
endfunction()
