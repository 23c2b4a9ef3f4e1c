include(CMakePackageConfigHelpers)

# libInvModularSystem needs libInvSiblings, and that needs libZef: installed,
# each finds the ones it needs in its own folder, through a RUNPATH relative to
# where it is. A program's own rpath does not serve the dependencies of a
# library it loads with dlopen, and a prefix may be moved, so only $ORIGIN
# finds them there. Under /usr the loader's own folders hold them, and a
# distribution's libraries carry no RUNPATH: the install takes it out there.
set_target_properties(InvSiblings InvModularSystem PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS Zef InvSiblings InvModularSystem InvGeneric EXPORT InvModularSystemTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL /usr)
    foreach(library [[$<TARGET_FILE_NAME:InvSiblings>]] [[$<TARGET_FILE_NAME:InvModularSystem>]])
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_LIBDIR}/\${library}\")
    endforeach()
  endif()")
# The object that InvModularSystem::Generic and the pkg-config flags add to a
# program, so that it keeps the libraries under --as-needed.
get_filename_component(INV_KEEP_DIR ${INV_KEEP_OBJECT} DIRECTORY)
get_filename_component(INV_KEEP_NAME ${INV_KEEP_OBJECT} NAME)
install(FILES $<TARGET_OBJECTS:InvGenericKeep> DESTINATION ${INV_KEEP_DIR} RENAME ${INV_KEEP_NAME})
# The public interface: the model and its reactors, the sibling models it is
# made of, the link, the generic interface, the type descriptors and the
# exceptions, with the framework headers they include. Everything else
# (sessions, frames, codecs, stream and wrapper tables, registration) stays
# private to the libraries, so it can change without breaking a user.
set(INV_PUBLIC_HEADERS
  Inventory/model/Card.h Inventory/model/CardConnectorNum.h Inventory/model/CardSlotDesc.h
  Inventory/model/CardToPlaneConnector.h Inventory/model/Cardplane.h Inventory/model/Chassis.h
  Inventory/model/DaughterCard.h Inventory/model/DaughterCardSeepromDir.h Inventory/model/DaughterDomain.h
  Inventory/model/EndpointPlaneConnector.h Inventory/model/FanTraySlotDesc.h
  Inventory/model/MainPowerDomain.h Inventory/model/ModularSystem.h Inventory/model/PairedPlaneConnector.h
  Inventory/model/PlaneConnector.h Inventory/model/PlaneConnectorId.h Inventory/model/PreMainPowerDomain.h
  Inventory/model/StandbyDomain.h
  Siblings/Children.h Siblings/ComponentBase.h Siblings/FruBase.h Siblings/SlotDesc.h Siblings/SlotId.h
  Siblings/ValueTypes.h
  Zef/attrlog/Link.h Zef/attrlog/Protocol.h
  Zef/core/Exception.h Zef/core/Export.h Zef/core/HashMap.h Zef/core/Ptr.h Zef/core/Release.h
  Zef/core/String.h
  Zef/dir/Dir.h Zef/dir/Values.h
  Zef/entity/Attribute.h Zef/entity/Entity.h Zef/entity/Notifiee.h
  Zef/genericif/Exception.h Zef/genericif/GenericIf.h Zef/genericif/Table.h Zef/genericif/TreePrinter.h
  Zef/genericif/Value.h
  Zef/type/Introspection.h Zef/type/Type.h)
foreach(header IN LISTS INV_PUBLIC_HEADERS)
  # A public header includes public headers only; otherwise it would not
  # compile where it is installed.
  file(STRINGS src/${header} includes REGEX "^#include <(Zef|Siblings|Inventory)/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include <([^>]+)>.*" "\\1" included "${line}")
    if(NOT included IN_LIST INV_PUBLIC_HEADERS)
      message(FATAL_ERROR "the public header ${header} includes ${included}, which is not installed: "
        "add it to INV_PUBLIC_HEADERS in cmake/Install.cmake, or include it from a source file instead")
    endif()
  endforeach()
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES src/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${dir})
endforeach()
install(EXPORT InvModularSystemTargets NAMESPACE InvModularSystem::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/InvModularSystem)
configure_package_config_file(cmake/InvModularSystemConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/InvModularSystemConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/InvModularSystem)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/InvModularSystemConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/InvModularSystemConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/InvModularSystemConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/InvModularSystem)
# The pkg-config file names plain paths when it is installed under the prefix
# the build was configured for, or under /usr: pkg-config then recognises its
# system folders (and leaves them out), and a distribution's tree is not moved.
# Installed elsewhere (cmake --install --prefix DIR), it finds the prefix from
# its own folder, so that the tree can move: one step up per component of the
# library directory (lib/x86_64-linux-gnu is two), and one for its pkgconfig
# directory. The prefix is filled in at install time, when it is known.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "the pkg-config file needs a library directory relative to the prefix")
endif()
string(REGEX REPLACE "[^/]+" ".." INV_PC_CLIMB "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(INV_PC_PREFIX "@INV_PC_PREFIX@")
set(INV_PC_KEEP "@INV_PC_KEEP@")
# The object's path. pkg-config puts its sysroot ahead of -I and -L paths, not
# ahead of other flags: under a plain prefix the path takes it from
# pc_sysrootdir ("/" without one), so a staged copy links its own. A prefix
# found from the file's folder is where the file is, and relative where
# pkg-config was given a relative folder or file; pc_sysrootdir ahead of it
# would root it at "/".
string(REPLACE "${CMAKE_INSTALL_LIBDIR}/" "\${libdir}/" INV_KEEP_PC "${INV_KEEP_OBJECT}")
set(INV_PC_TEMPLATE ${CMAKE_CURRENT_BINARY_DIR}/InvModularSystem.pc.in)
set(INV_PC_FILE ${CMAKE_CURRENT_BINARY_DIR}/InvModularSystem.pc)
configure_file(cmake/InvModularSystem.pc.in ${INV_PC_TEMPLATE} @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL [[${CMAKE_INSTALL_PREFIX}]] OR CMAKE_INSTALL_PREFIX STREQUAL /usr)
    set(INV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(INV_PC_KEEP [[\${pc_sysrootdir}${INV_KEEP_PC}]])
  else()
    set(INV_PC_PREFIX [[\${pcfiledir}/${INV_PC_CLIMB}]])
    set(INV_PC_KEEP [[${INV_KEEP_PC}]])
  endif()
  configure_file([[${INV_PC_TEMPLATE}]] [[${INV_PC_FILE}]] @ONLY)")
install(FILES ${INV_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
