# Settings every target of the project shares.

if(WIN32)
  set(VELMAR_PLATFORM windows)
else()
  set(VELMAR_PLATFORM posix)
endif()

# Generated headers: the build settings (internal) and the version (public, installed).
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmarBuildSettings.h.in
               ${PROJECT_BINARY_DIR}/generated/VelmarBuildSettings.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmarVersion.h.in
               ${PROJECT_BINARY_DIR}/generated/include/velmar/VelmarVersion.h @ONLY)
add_library(velmar_settings INTERFACE)
target_include_directories(velmar_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)

# Warnings and platform definitions for every project target. The development presets make
# warnings errors; builds with other compilers (release, demo) only show them.
option(VELMAR_WARNINGS_AS_ERRORS "Treat the compiler's warnings on project targets as errors" OFF)
add_library(velmar_options INTERFACE)
if(MSVC)
  target_compile_options(velmar_options INTERFACE /W4 /utf-8 /Zc:__cplusplus
                         $<$<BOOL:${VELMAR_WARNINGS_AS_ERRORS}>:/WX>)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(velmar_options INTERFACE -Wall -Wextra -Wshadow
                         $<$<BOOL:${VELMAR_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
# The public headers (include/) serve every target; a library's own headers reach only what
# links it, through velmar_include_root.
target_include_directories(velmar_options INTERFACE ${PROJECT_SOURCE_DIR}/include
                           ${PROJECT_BINARY_DIR}/generated/include)
target_link_libraries(velmar_options INTERFACE velmar_settings)
if(WIN32)
  target_compile_definitions(velmar_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN
                             _WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
  # One DLL and nothing else: the compiler's runtime (libgcc, libstdc++ and winpthreads with
  # MinGW; the static CRT with MSVC) is linked in.
  if(MINGW)
    target_link_options(velmar_options INTERFACE -static)
  elseif(MSVC AND NOT DEFINED CMAKE_MSVC_RUNTIME_LIBRARY)
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
else()
  target_compile_definitions(velmar_options INTERFACE _GNU_SOURCE)
endif()

# velmar_include_root(TARGET target SCOPE PUBLIC|INTERFACE FOLDER name [FILES file...])
# Gives target an include directory of its own in the build tree holding only FOLDER, a link to
# src/FOLDER, so that "FOLDER/Header.h" resolves for the target and what links it, and no
# other library's folder comes with it. With FILES the folder holds links to those files of
# src/FOLDER alone. A host without symbolic links gets copies.
function(velmar_include_root)
  cmake_parse_arguments(R "" "TARGET;SCOPE;FOLDER" "FILES" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include-roots/${R_TARGET})
  set(source ${PROJECT_SOURCE_DIR}/src/${R_FOLDER})
  if(R_FILES)
    file(MAKE_DIRECTORY ${root}/${R_FOLDER})
    # A header dropped from the list since an earlier configure goes from the folder too.
    file(GLOB present RELATIVE ${root}/${R_FOLDER} LIST_DIRECTORIES false ${root}/${R_FOLDER}/*)
    list(REMOVE_ITEM present ${R_FILES})
    foreach(stale ${present})
      file(REMOVE ${root}/${R_FOLDER}/${stale})
    endforeach()
    foreach(header ${R_FILES})
      velmar_link(${source}/${header} ${root}/${R_FOLDER}/${header})
    endforeach()
  else()
    file(MAKE_DIRECTORY ${root})
    velmar_link(${source} ${root}/${R_FOLDER})
  endif()
  target_include_directories(${R_TARGET} ${R_SCOPE} ${root})
endfunction()

# velmar_link(target link): a symbolic link at link to target, or a copy where the host makes
# none; a link to another target is replaced.
function(velmar_link target link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(NOT current STREQUAL target)
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT EXISTS ${link})
    file(CREATE_LINK ${target} ${link} SYMBOLIC RESULT linked)
    if(NOT linked EQUAL 0)
      if(IS_DIRECTORY ${target})
        file(COPY ${target}/ DESTINATION ${link})
      else()
        file(COPY_FILE ${target} ${link})
      endif()
    endif()
  endif()
endfunction()

# velmar_header_folder(TARGET name FOLDER folder HEADER file [DOC text])
# A header-only library found with find_path. Only its own folder goes on the include path
# (through a link in the build tree), never the whole folder it was found in: for the MinGW
# build that folder is the host's /usr/include. The search covers the toolchain's root and
# then the host, so a header-only package of either serves.
function(velmar_header_folder)
  cmake_parse_arguments(H "" "TARGET;FOLDER;HEADER;DOC" "" ${ARGN})
  string(TOUPPER "VELMAR_${H_TARGET}_DIR" variable)
  find_path(${variable} ${H_HEADER} PATH_SUFFIXES ${H_FOLDER} CMAKE_FIND_ROOT_PATH_BOTH
            DOC "Folder holding ${H_HEADER}")
  if(NOT ${variable})
    message(FATAL_ERROR "${H_HEADER} not found (${H_DOC}); set ${variable} to its folder")
  endif()
  set(include ${PROJECT_BINARY_DIR}/thirdparty/${H_TARGET}-include)
  set(link ${include}/${H_FOLDER})
  file(MAKE_DIRECTORY ${include})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(NOT target STREQUAL ${variable})
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT EXISTS ${link})
    file(CREATE_LINK ${${variable}} ${link} SYMBOLIC RESULT linked)
    if(NOT linked EQUAL 0)
      # A host without symbolic links gets a copy.
      file(COPY ${${variable}}/ DESTINATION ${link})
    endif()
  endif()
  add_library(${H_TARGET} INTERFACE)
  target_include_directories(${H_TARGET} SYSTEM INTERFACE ${include})
endfunction()

velmar_header_folder(TARGET velmar_rapidxml FOLDER rapidxml HEADER rapidxml.hpp
                     DOC "RapidXML; Debian package librapidxml-dev")

# nlohmann-json reads the bridge's identity file and serves the tools; header-only, so the library
# needs it at build time only. CLI11 only for the substitute client and Skyloop.
velmar_header_folder(TARGET velmar_nlohmann_json FOLDER nlohmann HEADER json.hpp
                     DOC "nlohmann-json; Debian package nlohmann-json3-dev")
if(VELMAR_BUILD_TOOLS OR VELMAR_BUILD_EXAMPLES)
  velmar_header_folder(TARGET velmar_cli11 FOLDER CLI HEADER CLI.hpp
                       DOC "CLI11; Debian package libcli11-dev")
  add_library(velmar_tool_headers INTERFACE)
  target_link_libraries(velmar_tool_headers INTERFACE velmar_nlohmann_json velmar_cli11)
endif()

# velmar_version_resource(TARGET target DESCRIPTION text)
# Gives a Windows program or DLL a VERSIONINFO resource (file and product version, product
# name, description, file name) made from the project version. Nothing on other platforms.
function(velmar_version_resource)
  cmake_parse_arguments(V "" "TARGET;DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${V_TARGET} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(VELMAR_RC_FILETYPE "VFT_DLL")
    set(VELMAR_RC_FILENAME "${V_TARGET}.dll")
  else()
    set(VELMAR_RC_FILETYPE "VFT_APP")
    set(VELMAR_RC_FILENAME "${V_TARGET}.exe")
  endif()
  set(VELMAR_RC_INTERNAL_NAME "${V_TARGET}")
  set(VELMAR_RC_DESCRIPTION "${V_DESCRIPTION}")
  set(rc ${PROJECT_BINARY_DIR}/generated/resources/${V_TARGET}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VelmarVersion.rc.in ${rc} @ONLY)
  target_sources(${V_TARGET} PRIVATE ${rc})
endfunction()

# Windows programs of the build run under Wine in a prefix inside the build tree.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(VELMAR_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  set(VELMAR_WINE_RUNNER ${PROJECT_BINARY_DIR}/wine-run)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VELMAR_WINEARCH win64)
  else()
    set(VELMAR_WINEARCH win32)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/scripts/wine-run.in ${VELMAR_WINE_RUNNER} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMAR_WINE_RUNNER})
endif()
