# What `cmake --install` gives a game: the headers, the library, the CMake package
# (find_package(VelmarBridge) + Velmar::Bridge), the pkg-config file velmar-bridge.pc, the
# substitute client with its default scenario and README, the documentation and the licences.
# CPack packs the same tree; `make package` makes the Windows release zip from it.

include(CMakePackageConfigHelpers)

set(VELMAR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelmarBridge CACHE STRING
    "Where the CMake package files go, below the prefix")
set(VELMAR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmar-bridge)
if(WIN32)
  # A release bundle: the licences and the changelog at the top, beside bin, lib and include.
  set(VELMAR_INSTALL_DOCDIR doc)
  set(VELMAR_INSTALL_LICENSEDIR .)
else()
  set(VELMAR_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(VELMAR_INSTALL_LICENSEDIR ${CMAKE_INSTALL_DOCDIR})
endif()

# The library and the substitute client. The client is exported as well, so that a game's own
# tests can run it as Velmar::velmar-client.
install(TARGETS VelmarBridge velmar-client EXPORT VelmarBridgeTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/velmar/VelmarBridge.h
              ${PROJECT_SOURCE_DIR}/include/velmar/VelmarResultCodes.h
              ${PROJECT_BINARY_DIR}/generated/include/velmar/VelmarVersion.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmar)

if(MINGW)
  # The import library for MSVC, made from the .def file by the bridge's CMakeLists. It is
  # optional: the bridge makes none (and warns) when neither llvm-dlltool nor dlltool is found.
  if(TARGET VelmarBridge_msvc_import_library)
    install(FILES ${VELMAR_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  # Installed programs and the DLL are stripped; their symbols stay in a .debug file beside
  # each, which the stripped file names (.gnu_debuglink), so a debugger or a crash tool finds
  # them.
  option(VELMAR_INSTALL_SPLIT_DEBUG "Strip installed Windows binaries into FILE and FILE.debug" ON)
  if(VELMAR_INSTALL_SPLIT_DEBUG)
    if(NOT CMAKE_OBJCOPY)
      message(FATAL_ERROR "objcopy of the toolchain not found; set CMAKE_OBJCOPY or turn "
                          "VELMAR_INSTALL_SPLIT_DEBUG off")
    endif()
    foreach(target VelmarBridge velmar-client)
      install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        set(file \"$<TARGET_FILE_NAME:${target}>\")
        message(STATUS \"Splitting the symbols of \${file} into \${file}.debug\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \${file} \${file}.debug
                        WORKING_DIRECTORY \${bin} COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all --add-gnu-debuglink=\${file}.debug
                                \${file}
                        WORKING_DIRECTORY \${bin} COMMAND_ERROR_IS_FATAL ANY)
      ")
    endforeach()
  endif()
endif()

# The engine plug-in layout of the bundle: the C# binding, the DLL and the Linux library.
if(WIN32)
  include(VelmarPlugin)
endif()

# The CMake package.
install(EXPORT VelmarBridgeTargets NAMESPACE Velmar:: FILE VelmarBridgeTargets.cmake
        DESTINATION ${VELMAR_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelmarBridgeConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/VelmarBridgeConfig.cmake
                              INSTALL_DESTINATION ${VELMAR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VelmarBridgeConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VelmarBridgeConfig.cmake
              ${PROJECT_BINARY_DIR}/package/VelmarBridgeConfigVersion.cmake
        DESTINATION ${VELMAR_INSTALL_CMAKEDIR})

# The pkg-config file finds its prefix from its own place, so the installed tree can move.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELMAR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH relative "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" relative "${relative}")
  set(VELMAR_PC_PREFIX "\${pcfiledir}/${relative}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/velmar-bridge.pc.in
               ${PROJECT_BINARY_DIR}/package/velmar-bridge.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/velmar-bridge.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The substitute client's scenario and reference, the documentation and the licences.
install(FILES ${PROJECT_SOURCE_DIR}/tools/velmar-client/scenarios/default.json
        DESTINATION ${VELMAR_INSTALL_DATADIR}/velmar-client)
install(FILES ${PROJECT_SOURCE_DIR}/tools/velmar-client/README.md
        DESTINATION ${VELMAR_INSTALL_DOCDIR}/velmar-client)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/bridge-api.md
              ${PROJECT_SOURCE_DIR}/docs/csharp.md
        DESTINATION ${VELMAR_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${VELMAR_INSTALL_LICENSEDIR})

# The package: a zip for Windows, a tarball elsewhere.
set(CPACK_PACKAGE_NAME VelmarBridge)
set(CPACK_PACKAGE_VENDOR "Velmar bridge developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "VelmarBridge-${PROJECT_VERSION}-win32")
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
      "VelmarBridge-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
endif()
include(CPack)
