# The two files every Debian package carries in /usr/share/doc/<package>, made at configure time
# into build/package-files (KadrinPackage.cmake installs them into the package alone):
#   copyright     in the machine-readable form, from LICENSE
#   changelog.gz  one entry per release of the plug-in's version history in SharedData.xml
# Either source changing configures the build again. Needs KadrinVersion.cmake's variables.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(KADRIN_PACKAGE_FILES_DIR ${CMAKE_BINARY_DIR}/package-files)
set(KADRIN_MAINTAINER "${KADRIN_VENDOR} <${KADRIN_VENDOR_EMAIL}>")

# kadrin_debian_text(<variable> <text>): the lines of text as the body of a Debian field, each
# indented by one blank and an empty line written as " .".
function(kadrin_debian_text variable text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  while(text MATCHES "\n\n")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
  endwhile()
  string(REPLACE "\n" "\n " text "${text}")
  set(${variable} " ${text}" PARENT_SCOPE)
endfunction()

# The copyright file: LICENSE reads "<name>", "Copyright (c) <years> <holder>. ...", an empty
# line, then the terms.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
if(NOT _license MATCHES "^[^\n]*\nCopyright \\(c\\) ([^\n]*>)[^\n]*\n\n(.*)$")
  message(FATAL_ERROR "KadrinPackage: LICENSE does not start with the name, a copyright line and an empty line")
endif()
set(_copyright_holder "${CMAKE_MATCH_1}")
kadrin_debian_text(_license_terms "${CMAKE_MATCH_2}")
file(CONFIGURE OUTPUT ${KADRIN_PACKAGE_FILES_DIR}/copyright @ONLY CONTENT
[[Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@
Upstream-Contact: @KADRIN_MAINTAINER@
Source: @KADRIN_PRODUCT_URL@

Files: *
Copyright: @_copyright_holder@
License: @PROJECT_NAME@
@_license_terms@
]])

# A semicolon in a note would split CMake's lists; it travels as a control character.
string(ASCII 31 _semicolon)

# The changelog: one entry per release of the version history ("whatsnew" objects of
# SharedData.xml, newest first, one "p" object per note), dated as the history dates it.
# kadrin_changelog_date(<variable> <dd-mon-yyyy>): the date as Debian writes it.
function(kadrin_changelog_date variable date)
  set(_months jan feb mar apr may jun jul aug sep oct nov dec)
  string(TOLOWER "${date}" date)
  if(NOT date MATCHES "^([0-9][0-9]?)-([a-z][a-z][a-z])-([0-9][0-9][0-9][0-9])$")
    message(FATAL_ERROR "KadrinPackage: the release date '${date}' is not like 07-feb-2015")
  endif()
  set(_day ${CMAKE_MATCH_1})
  set(_year ${CMAKE_MATCH_3})
  set(_year_text ${CMAKE_MATCH_3})
  list(FIND _months ${CMAKE_MATCH_2} _month)
  if(_month LESS 0)
    message(FATAL_ERROR "KadrinPackage: no month '${CMAKE_MATCH_2}' in the release date '${date}'")
  endif()
  # The day of the week (Sakamoto's method), Sunday first.
  set(_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  list(GET _offsets ${_month} _offset)
  if(_month LESS 2)
    math(EXPR _year "${_year} - 1")
  endif()
  math(EXPR _weekday "(${_year} + ${_year} / 4 - ${_year} / 100 + ${_year} / 400 + ${_offset} + ${_day}) % 7")
  list(GET _months ${_month} _month_name)
  string(SUBSTRING "${_month_name}" 0 1 _initial)
  string(TOUPPER "${_initial}" _initial)
  string(SUBSTRING "${_month_name}" 1 2 _rest)
  set(_weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET _weekdays ${_weekday} _weekday_name)
  math(EXPR _day "${_day}" OUTPUT_FORMAT DECIMAL)
  if(_day LESS 10)
    set(_day "0${_day}")
  endif()
  set(${variable} "${_weekday_name}, ${_day} ${_initial}${_rest} ${_year_text} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# kadrin_changelog_note(<variable> <text>): "  * " and the note wrapped at 80 columns, its
# character references read. A semicolon in the text stands as _semicolon.
function(kadrin_changelog_note variable text)
  string(REPLACE "&quot${_semicolon}" "\"" text "${text}")
  string(REPLACE "&apos${_semicolon}" "'" text "${text}")
  string(REPLACE "&lt${_semicolon}" "<" text "${text}")
  string(REPLACE "&gt${_semicolon}" ">" text "${text}")
  string(REPLACE "&amp${_semicolon}" "&" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(_lines "  *")
  set(_line "  *")
  string(REPLACE " " ";" _words "${text}")
  foreach(_word IN LISTS _words)
    string(LENGTH "${_line} ${_word}" _length)
    if(_length GREATER 80 AND NOT _line STREQUAL "  *")
      string(APPEND _lines "\n   ")
      set(_line "   ")
    endif()
    string(APPEND _lines " ${_word}")
    string(APPEND _line " ${_word}")
  endforeach()
  set(${variable} "${_lines}\n" PARENT_SCOPE)
endfunction()

file(READ ${KADRIN_SHARED_DATA_XML} _shared_data)
string(REPLACE ";" "${_semicolon}" _shared_data "${_shared_data}")
set(_note "<core:object name=\"p\">[^<]*</core:object>")
string(REGEX MATCHALL "<core:object name=\"whatsnew\"[^>]*>([ \t\r\n]*${_note})*" _releases "${_shared_data}")
set(_changelog "")
foreach(_release IN LISTS _releases)
  if(NOT _release MATCHES "version=\"([^\"]+)\"[^>]* date=\"([^\"]+)\"")
    message(FATAL_ERROR "KadrinPackage: a release of the version history lacks its version or date")
  endif()
  set(_version "${CMAKE_MATCH_1}")
  kadrin_changelog_date(_date "${CMAKE_MATCH_2}")
  if(_changelog STREQUAL "" AND NOT _version STREQUAL KADRIN_VERSION)
    message(FATAL_ERROR "KadrinPackage: the newest release of the version history in ${KADRIN_SHARED_DATA_XML} "
                        "is ${_version}, not app-version ${KADRIN_VERSION}: add the notes of ${KADRIN_VERSION}")
  endif()
  string(APPEND _changelog "kadrin (${_version}) stable; urgency=medium\n\n")
  string(REGEX MATCHALL "${_note}" _notes "${_release}")
  foreach(_text IN LISTS _notes)
    string(REGEX REPLACE "^<core:object name=\"p\">(.*)</core:object>$" "\\1" _text "${_text}")
    kadrin_changelog_note(_text "${_text}")
    string(APPEND _changelog "${_text}")
  endforeach()
  string(APPEND _changelog "\n -- ${KADRIN_MAINTAINER}  ${_date}\n\n")
endforeach()
if(_changelog STREQUAL "")
  message(FATAL_ERROR "KadrinPackage: no release in the version history of ${KADRIN_SHARED_DATA_XML}")
endif()
string(REGEX REPLACE "\n\n$" "\n" _changelog "${_changelog}")
string(REPLACE "${_semicolon}" ";" _changelog "${_changelog}")
file(CONFIGURE OUTPUT ${KADRIN_PACKAGE_FILES_DIR}/changelog CONTENT "${_changelog}")
# Compressed as Debian does it: at the highest level, without the name and time of the file.
find_program(KADRIN_GZIP gzip REQUIRED)
execute_process(COMMAND ${KADRIN_GZIP} -9nf -k ${KADRIN_PACKAGE_FILES_DIR}/changelog COMMAND_ERROR_IS_FATAL ANY)

