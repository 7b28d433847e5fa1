# The changelog's latest release is the project version: cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z
# -P CheckChangelog.cmake
file(STRINGS ${CHANGELOG} headings REGEX "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\]")
if(NOT headings)
  message(FATAL_ERROR "${CHANGELOG} has no release heading such as \"## [${VERSION}] - DATE\"")
endif()
list(GET headings 0 latest)
if(NOT latest MATCHES "^## \\[([0-9.]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "The latest release heading \"${latest}\" is not \"## [X.Y.Z] - YYYY-MM-DD\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "The latest release in ${CHANGELOG} is ${CMAKE_MATCH_1}, the project "
                      "version ${VERSION}: add the release to the changelog")
endif()
message(STATUS "The changelog's latest release is ${VERSION}")
