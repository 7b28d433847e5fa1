# 32-bit Windows with clang and lld (PDB symbols); see MingwClang.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELMAR_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwClang.cmake)
