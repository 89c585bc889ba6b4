# What `cmake --install` puts where (GNUInstallDirs layout):
#
#   include/LookModule/sdk, .../Utility, .../host   public headers
#   include/LookModule/look/LookProtocol.h           the module's message ids
#   lib/libLookModule_{sdk,Utility,ReferenceHost}.a  static libraries
#   lib/libLookModule.so                             the module a host loads
#   bin/lookhost                                     the reference host program
#   share/LookModule/examples                        demo world and the example host
#   share/doc/LookModule/host-guide.md               the guide for host authors
#   lib/cmake/LookModule                             find_package(LookModule)
#   lib/pkgconfig/lookmodule-sdk.pc                  pkg-config for the sdk
#
# sdk and Utility headers are included unprefixed ("IKernel.h"), so their own
# folders are their include directories; host headers are included as
# "host/Server.h", so include/LookModule is the host library's.
include(CMakePackageConfigHelpers)

set(LOOK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/LookModule)
set(LOOK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/LookModule)

install(TARGETS LookModule_sdk EXPORT LookModuleTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${LOOK_INSTALL_INCLUDEDIR}/sdk)
install(TARGETS LookModule_Utility EXPORT LookModuleTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${LOOK_INSTALL_INCLUDEDIR}/Utility)
install(TARGETS LookModule_ReferenceHost EXPORT LookModuleTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${LOOK_INSTALL_INCLUDEDIR})
install(TARGETS LookModule_Protocol EXPORT LookModuleTargets
  INCLUDES DESTINATION ${LOOK_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/look/LookProtocol.h DESTINATION ${LOOK_INSTALL_INCLUDEDIR}/look)
# LookModule::LookModule names the installed module file for hosts that load
# it ($<TARGET_FILE:LookModule::LookModule>); a host never links it.
install(TARGETS LookModule EXPORT LookModuleTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS lookhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(folder sdk Utility host)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
    DESTINATION ${LOOK_INSTALL_INCLUDEDIR}/${folder}
    FILES_MATCHING PATTERN "*.h")
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/LookModule/examples
  PATTERN "build*" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The CMake package.
install(EXPORT LookModuleTargets
  NAMESPACE LookModule::
  DESTINATION ${LOOK_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LookModuleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LookModuleConfig.cmake
  INSTALL_DESTINATION ${LOOK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LookModuleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
# Every find module the dependency list relies on goes with it.
file(GLOB LOOK_FIND_MODULES ${CMAKE_CURRENT_LIST_DIR}/Find*.cmake)
install(FILES
  ${PROJECT_BINARY_DIR}/LookModuleConfig.cmake
  ${PROJECT_BINARY_DIR}/LookModuleConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/LookModuleDependencies.cmake
  ${LOOK_FIND_MODULES}
  DESTINATION ${LOOK_INSTALL_CMAKEDIR})

# pkg-config for the sdk, relocatable: the prefix is found from the file's
# own place, so `cmake --install --prefix` elsewhere still gives right paths.
file(RELATIVE_PATH LOOK_PC_PREFIX_FROM_PCFILEDIR
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" LOOK_PC_PREFIX_FROM_PCFILEDIR "${LOOK_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/lookmodule-sdk.pc.in
  ${PROJECT_BINARY_DIR}/lookmodule-sdk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lookmodule-sdk.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
