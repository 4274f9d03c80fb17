# The LibreOffice installation the build uses, looked up once and kept in the cache:
#   ULVO_LOK_INCLUDE      folder holding LibreOfficeKit/LibreOfficeKit.h
#   ULVO_LO_VERSION       the LibreOffice version of that header, e.g. "7.4"
#   ULVO_LO_PROGRAM_DIR   the LibreOffice program folder the built program links to
#   ULVO_SOFFICE          soffice, which makes the blank templates
find_path(ULVO_LOK_INCLUDE LibreOfficeKit/LibreOfficeKit.h REQUIRED)

if(NOT DEFINED CACHE{ULVO_LO_VERSION})
  # The package that installed the header knows its version.
  execute_process(COMMAND dpkg-query -W -f=\${Version} libreofficekit-dev
    OUTPUT_VARIABLE package_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "([0-9]+)\\.([0-9]+)\\.[0-9]" matched "${package_version}")
  if(matched)
    set(version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
  else()
    set(version "7.4")
  endif()
  set(ULVO_LO_VERSION "${version}" CACHE STRING "LibreOffice version of the LibreOfficeKit header")
endif()
message(STATUS "LibreOfficeKit header of LibreOffice ${ULVO_LO_VERSION}")

set(ULVO_LO_PROGRAM_DIR /usr/lib/libreoffice/program CACHE PATH "LibreOffice program folder")

find_program(ULVO_SOFFICE soffice PATHS ${ULVO_LO_PROGRAM_DIR} NO_DEFAULT_PATH)
find_program(ULVO_SOFFICE soffice)
if(NOT ULVO_SOFFICE)
  message(FATAL_ERROR "soffice (LibreOffice) is needed to make the blank templates")
endif()
