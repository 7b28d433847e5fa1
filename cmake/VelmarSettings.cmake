# The build settings: values shared with the desktop client and the game's identity. They are
# CMake cache variables compiled into the generated header VelmarBuildSettings.h; nothing in
# the sources holds a value.
#
# When this project is the top-level build, the key, the seed and the achievement code default
# to development values that the tests, the demo and the substitute client use. Inside a
# game's build (add_subdirectory, FetchContent) they default to placeholders that configure and
# build, and a warning says so: the substitute client of the same build shares them, the real
# desktop client does not. A build for the real client passes the real values at configure
# time.

if(PROJECT_IS_TOP_LEVEL)
  set(velmar_default_key "5d1f8a2c9e4b7063a1c5e8f24b96d037")
  set(velmar_default_seed "7")
  set(velmar_default_code "3f6b2a91-7c4d-4e8a-9b15-62d0c8e7a4f3")
else()
  set(velmar_default_key "00000000000000000000000000000000")
  set(velmar_default_seed "0")
  set(velmar_default_code "00000000-0000-0000-0000-000000000000")
endif()

set(VELMAR_LSX_DEFAULT_KEY "${velmar_default_key}" CACHE STRING
    "LSX default key, 32 hexadecimal digits")
set(VELMAR_LSX_GENERATOR_SEED "${velmar_default_seed}" CACHE STRING
    "First seed of the LSX key generator")

# The achievement code was once named after the demo game. The old name still works: given,
# it sets the new one, with a warning.
if(DEFINED SKYLOOP_ACHIEVEMENT_CODE)
  message(DEPRECATION "SKYLOOP_ACHIEVEMENT_CODE is deprecated; set VELMAR_ACHIEVEMENT_CODE "
                      "instead. This configuration uses its value for VELMAR_ACHIEVEMENT_CODE.")
  set(VELMAR_ACHIEVEMENT_CODE "${SKYLOOP_ACHIEVEMENT_CODE}" CACHE STRING
      "The game's achievement code (36-character GUID text)" FORCE)
  unset(SKYLOOP_ACHIEVEMENT_CODE CACHE)
endif()
set(VELMAR_ACHIEVEMENT_CODE "${velmar_default_code}" CACHE STRING
    "The game's achievement code (36-character GUID text)")
# Sources and scripts of other trees may still read the old name.
set(SKYLOOP_ACHIEVEMENT_CODE "${VELMAR_ACHIEVEMENT_CODE}")

# The game's identity, sent to the desktop client at start-up and with every presence update.
# The defaults are the demo game's.
set(VELMAR_GAME_CONTENT_ID "730418" CACHE STRING "The game's content id, sent at start-up")
set(VELMAR_GAME_TITLE "Skyloop" CACHE STRING "The game's title, sent at start-up")
set(VELMAR_GAME_MULTIPLAYER_ID "${VELMAR_GAME_CONTENT_ID}" CACHE STRING
    "The game's multiplayer id, sent at start-up (by default the content id)")
set(VELMAR_GAME_RICH_PRESENCE "Playing ${VELMAR_GAME_TITLE}" CACHE STRING
    "The RichPresence text of every presence update (by default \"Playing\" and the title)")

set(VELMAR_LOG_THRESHOLD "3" CACHE STRING "Reports and traces below this level reach the log sink")
set(VELMAR_RECEIVE_BUFFER_CAP "67108864" CACHE STRING
    "Largest receive buffer of an LSX connection, in bytes")
set(VELMAR_UPDATE_BUDGET_US "150" CACHE STRING
    "Time one Update spends on callbacks before it leaves the rest for the next, in microseconds (0: no limit)")

if(NOT VELMAR_LSX_DEFAULT_KEY MATCHES "^[0-9A-Fa-f]+$" OR
   NOT VELMAR_LSX_DEFAULT_KEY MATCHES "^................................$")
  message(FATAL_ERROR
          "VELMAR_LSX_DEFAULT_KEY must be 32 hexadecimal digits (got '${VELMAR_LSX_DEFAULT_KEY}')")
endif()
if(NOT VELMAR_LSX_GENERATOR_SEED MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VELMAR_LSX_GENERATOR_SEED must be a non-negative integer")
endif()
if(NOT VELMAR_ACHIEVEMENT_CODE MATCHES "^[0-9A-Fa-f]+(-[0-9A-Fa-f]+)+$" OR
   NOT VELMAR_ACHIEVEMENT_CODE MATCHES "^........-....-....-....-............$")
  message(FATAL_ERROR "VELMAR_ACHIEVEMENT_CODE must be GUID text (8-4-4-4-12 hexadecimal digits)")
endif()
if(NOT VELMAR_LOG_THRESHOLD MATCHES "^[0-9]+$" OR NOT VELMAR_RECEIVE_BUFFER_CAP MATCHES "^[0-9]+$" OR
   NOT VELMAR_UPDATE_BUDGET_US MATCHES "^[0-9]+$")
  message(FATAL_ERROR
          "VELMAR_LOG_THRESHOLD, VELMAR_RECEIVE_BUFFER_CAP and VELMAR_UPDATE_BUDGET_US must be numbers")
endif()

if(NOT PROJECT_IS_TOP_LEVEL)
  if(VELMAR_LSX_DEFAULT_KEY STREQUAL velmar_default_key OR
     VELMAR_LSX_GENERATOR_SEED STREQUAL velmar_default_seed OR
     VELMAR_ACHIEVEMENT_CODE STREQUAL velmar_default_code)
    message(WARNING
            "VelmarBridge: VELMAR_LSX_DEFAULT_KEY, VELMAR_LSX_GENERATOR_SEED or "
            "VELMAR_ACHIEVEMENT_CODE is left at its placeholder. The build runs against the "
            "substitute client it builds, not against the real desktop client; pass the values "
            "issued for the game at configure time.")
  endif()
endif()

# The identity texts become C string literals: backslashes and quotes are escaped, line breaks
# are refused.
foreach(setting VELMAR_GAME_CONTENT_ID VELMAR_GAME_TITLE VELMAR_GAME_MULTIPLAYER_ID
                VELMAR_GAME_RICH_PRESENCE)
  if("${${setting}}" MATCHES "[\r\n]")
    message(FATAL_ERROR "${setting} must be one line of text")
  endif()
  string(REPLACE "\\" "\\\\" escaped "${${setting}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(${setting}_LITERAL "\"${escaped}\"")
endforeach()
if(VELMAR_GAME_CONTENT_ID STREQUAL "")
  message(FATAL_ERROR "VELMAR_GAME_CONTENT_ID must not be empty")
endif()
