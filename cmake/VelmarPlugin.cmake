# The engine plug-in layout of the Windows release bundle (install component csharp_plugin):
#
#   csharp/Velmar.Bridge.dll          the C# binding, with its documentation Velmar.Bridge.xml
#   csharp/README.md                  how an engine takes it, with a per-frame component
#   Plugins/x86/VelmarBridge.dll      this build's DLL, stripped as in bin/
#   Plugins/Linux/x86_64/libVelmarBridge.so   the native Linux library
#
# The assembly and the Linux library are built natively, by the preset linux-plugin, whose tree
# VELMAR_LINUX_PLUGIN_DIR names; `make package` builds it before it packs. Included by
# VelmarInstall.cmake for Windows builds only, after the DLL's own install rules.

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
# The DLL as bin/ holds it after its symbols were split off.
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(plugins \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Plugins/x86\")
  file(MAKE_DIRECTORY \"\${plugins}\")
  file(COPY_FILE \"\${bin}/$<TARGET_FILE_NAME:VelmarBridge>\" \"\${plugins}/$<TARGET_FILE_NAME:VelmarBridge>\")
" COMPONENT ${plugin_component})
