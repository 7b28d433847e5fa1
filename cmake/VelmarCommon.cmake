# Settings every target of the project shares.

if(WIN32)
  set(VELMAR_PLATFORM windows)
else()
  set(VELMAR_PLATFORM posix)
endif()

# Generated header with the build settings; nothing in the sources holds their values.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmarBuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/VelmarBuildSettings.h @ONLY)
add_library(velmar_settings INTERFACE)
target_include_directories(velmar_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)

# Warnings and platform definitions for every project target.
add_library(velmar_options INTERFACE)
target_compile_options(velmar_options INTERFACE -Wall -Wextra)
target_include_directories(velmar_options INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(velmar_options INTERFACE velmar_settings)
if(WIN32)
  target_compile_definitions(velmar_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN
                             _WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
  # One DLL and nothing else: libgcc, libstdc++ and winpthreads are linked in.
  target_link_options(velmar_options INTERFACE -static)
else()
  target_compile_definitions(velmar_options INTERFACE _GNU_SOURCE)
endif()

# RapidXML is header-only. For the MinGW build only its own folder goes on the include path,
# never /usr/include.
find_path(VELMAR_RAPIDXML_DIR rapidxml.hpp PATHS /usr/include/rapidxml NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT VELMAR_RAPIDXML_DIR)
  message(FATAL_ERROR "RapidXML not found (Debian package librapidxml-dev)")
endif()
set(VELMAR_RAPIDXML_INCLUDE ${CMAKE_BINARY_DIR}/thirdparty/rapidxml-include)
file(MAKE_DIRECTORY ${VELMAR_RAPIDXML_INCLUDE})
if(NOT EXISTS ${VELMAR_RAPIDXML_INCLUDE}/rapidxml)
  file(CREATE_LINK ${VELMAR_RAPIDXML_DIR} ${VELMAR_RAPIDXML_INCLUDE}/rapidxml SYMBOLIC)
endif()
add_library(velmar_rapidxml INTERFACE)
target_include_directories(velmar_rapidxml SYSTEM INTERFACE ${VELMAR_RAPIDXML_INCLUDE})

# Header-only tool libraries (nlohmann-json, CLI11), same rule as RapidXML.
set(VELMAR_TOOLS_INCLUDE ${CMAKE_BINARY_DIR}/thirdparty/tools-include)
file(MAKE_DIRECTORY ${VELMAR_TOOLS_INCLUDE})
foreach(hdr nlohmann CLI)
  if(EXISTS /usr/include/${hdr} AND NOT EXISTS ${VELMAR_TOOLS_INCLUDE}/${hdr})
    file(CREATE_LINK /usr/include/${hdr} ${VELMAR_TOOLS_INCLUDE}/${hdr} SYMBOLIC)
  endif()
endforeach()
add_library(velmar_tool_headers INTERFACE)
target_include_directories(velmar_tool_headers SYSTEM INTERFACE ${VELMAR_TOOLS_INCLUDE})

# Windows programs of the build run under Wine in a prefix inside the build tree.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(VELMAR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(VELMAR_WINE_RUNNER ${CMAKE_BINARY_DIR}/wine-run)
  configure_file(${PROJECT_SOURCE_DIR}/scripts/wine-run.in ${VELMAR_WINE_RUNNER} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMAR_WINE_RUNNER})
endif()
