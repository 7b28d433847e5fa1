# Cross build for Windows with clang and lld against the MinGW-w64 runtime and GCC's libstdc++
# (posix thread model), so that the DLLs come with PDB symbol files. Included by the toolchain
# files mingw-clang-i686.cmake and mingw-clang-x86_64.cmake, which set VELMAR_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(triple ${VELMAR_MINGW_TRIPLE})
set(gcc_dir /usr/lib/gcc/${triple}/12-posix)
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER clang)
  set(CMAKE_${lang}_COMPILER_TARGET ${triple})
endforeach()
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_SYSROOT /usr/${triple})
# Both symbol formats: CodeView for the PDB that lld writes, DWARF for the .debug file.
set(CMAKE_C_FLAGS_INIT "-gcodeview -gdwarf")
set(CMAKE_CXX_FLAGS_INIT
    "-gcodeview -gdwarf -isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${triple}")
# GCC's start and end objects (-B), whose crtbegin registers the DWARF unwind tables that
# 32-bit exceptions need (the MinGW-w64 runtime's own crtbegin does not: a throw would end
# the program), and GCC's libraries. GCC's driver links winpthreads itself; clang's does not
# (lld finds it in any order).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
      "-fuse-ld=lld -B${gcc_dir} -L${gcc_dir} -lpthread -Wno-unused-command-line-argument")
endforeach()
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_OBJCOPY ${triple}-objcopy CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${triple}-objdump CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
