# GoogleTest for both builds: Debian's libgtest-dev natively, googletest's source for MinGW.
include(GoogleTest)

# A toolchain that provides GoogleTest for its target (vcpkg, MSYS2) is used as it is; otherwise a
# cross build compiles googletest's source (Debian: package googletest, in /usr/src/googletest).
if(CMAKE_CROSSCOMPILING)
  find_package(GTest CONFIG QUIET)
endif()
if(CMAKE_CROSSCOMPILING AND NOT GTest_FOUND)
  find_path(VELMAR_GOOGLETEST_SOURCE_DIR NAMES googletest/include/gtest/gtest.h
            HINTS ENV GOOGLETEST_SOURCE_DIR PATHS /usr/src/googletest NO_CMAKE_FIND_ROOT_PATH
            DOC "googletest's source tree, built for the target")
  if(NOT VELMAR_GOOGLETEST_SOURCE_DIR)
    message(FATAL_ERROR "googletest's source not found; set VELMAR_GOOGLETEST_SOURCE_DIR")
  endif()
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELMAR_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/thirdparty/googletest
                   EXCLUDE_FROM_ALL)
  if(MINGW)
    foreach(t gtest gtest_main)
      target_compile_options(${t} PRIVATE -w)
      target_link_options(${t} INTERFACE -static)
    endforeach()
  endif()
  set(VELMAR_GTEST gtest)
  set(VELMAR_GTEST_MAIN gtest_main)
else()
  find_package(GTest REQUIRED)
  set(VELMAR_GTEST GTest::gtest)
  set(VELMAR_GTEST_MAIN GTest::gtest_main)
endif()

# velmar_add_gtest(NAME name SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK lock] [NO_MAIN]
#                  [TIMEOUT seconds])
# One test program; each of its tests becomes a CTest test.
function(velmar_add_gtest)
  cmake_parse_arguments(T "NO_MAIN" "NAME;RESOURCE_LOCK;TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE velmar_options ${T_LIBS} ${VELMAR_GTEST})
  if(NOT T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${VELMAR_GTEST_MAIN})
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(CMAKE_CROSSCOMPILING)
    list(APPEND props FIXTURES_REQUIRED wineprefix)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ${props})
endfunction()

if(CMAKE_CROSSCOMPILING)
  # The prefix is made once before any test uses it; parallel first use of a fresh prefix races.
  add_test(NAME wineprefix.setup COMMAND ${VELMAR_WINE_RUNNER} --init)
  set_tests_properties(wineprefix.setup PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT 300)
endif()
