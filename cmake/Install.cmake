include(CMakePackageConfigHelpers)

install(TARGETS Zef InvSiblings InvModularSystem EXPORT InvModularSystemTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY src/Zef src/Siblings src/Inventory DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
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
configure_file(cmake/InvModularSystem.pc.in ${CMAKE_CURRENT_BINARY_DIR}/InvModularSystem.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/InvModularSystem.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
