# The engine plug-in layout of the Windows release bundle:
#
#   csharp/Velmar.Bridge.dll          the C# binding, with its documentation Velmar.Bridge.xml
#   csharp/README.md                  how an engine takes it, with a per-frame component
#   Plugins/x86/VelmarBridge.dll      the 32-bit build's DLL, stripped as in x86/bin/
#   Plugins/x86_64/VelmarBridge.dll   the 64-bit build's DLL, stripped as in x64/bin/
#   Plugins/Linux/x86_64/libVelmarBridge.so   the native Linux library
#
# Install component csharp_plugin holds the parts all builds share (the 32-bit build's goes into
# the zip), plugin_dll this build's DLL. The assembly and the Linux library are built natively,
# by the preset linux-plugin, whose tree VELMAR_LINUX_PLUGIN_DIR names; `make package` builds it
# before it packs. Included by VelmarInstall.cmake for Windows builds only, after the DLL's own
# install rules.

set(VELMAR_LINUX_PLUGIN_DIR "${PROJECT_SOURCE_DIR}/build/linux-plugin" CACHE PATH
    "Native build tree (preset linux-plugin) holding the Linux library and the C# assembly")

set(plugin_component csharp_plugin)
set(linux_library ${VELMAR_LINUX_PLUGIN_DIR}/bin/libVelmarBridge.so.${PROJECT_VERSION})
set(assembly_dir ${VELMAR_LINUX_PLUGIN_DIR}/bin/csharp)

# The native parts must be there when the bundle is made, not when this tree is configured.
install(CODE "
  foreach(file \"${linux_library}\" \"${assembly_dir}/Velmar.Bridge.dll\"
               \"${assembly_dir}/Velmar.Bridge.xml\")
    if(NOT EXISTS \"\${file}\")
      message(FATAL_ERROR \"\${file} is missing: build the preset linux-plugin first \"
                          \"(cmake --preset linux-plugin && cmake --build --preset linux-plugin; \"
                          \"make package does), or set VELMAR_LINUX_PLUGIN_DIR to its tree\")
    endif()
  endforeach()
" COMPONENT ${plugin_component})

install(FILES ${assembly_dir}/Velmar.Bridge.dll ${assembly_dir}/Velmar.Bridge.xml
              ${PROJECT_SOURCE_DIR}/bindings/csharp/README.md
        DESTINATION csharp COMPONENT ${plugin_component})
install(FILES ${linux_library} RENAME libVelmarBridge.so DESTINATION Plugins/Linux/x86_64
        COMPONENT ${plugin_component})
# The DLL as bin/ holds it after its symbols were split off: a copy of that file, which the
# library component installed before, below the architecture's folder in the zip
# (VelmarInstall.cmake lists the library first) or in bin/ of a plain installation.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(plugin_arch x86_64)
  set(zip_arch x64)
else()
  set(plugin_arch x86)
  set(zip_arch x86)
endif()
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(file \"$<TARGET_FILE_NAME:VelmarBridge>\")
  set(installed \"\${prefix}/${zip_arch}/${CMAKE_INSTALL_BINDIR}/\${file}\")
  if(NOT EXISTS \"\${installed}\")
    set(installed \"\${prefix}/${CMAKE_INSTALL_BINDIR}/\${file}\")
  endif()
  if(NOT EXISTS \"\${installed}\")
    message(FATAL_ERROR \"\${file} is not installed yet: the component library goes first\")
  endif()
  file(MAKE_DIRECTORY \"\${prefix}/Plugins/${plugin_arch}\")
  file(COPY_FILE \"\${installed}\" \"\${prefix}/Plugins/${plugin_arch}/\${file}\")
" COMPONENT plugin_dll)
