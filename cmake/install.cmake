# What `cmake --install` gives: the libraries, the headers, a CMake package and a pkg-config file. The installed tree
# may be moved.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

# The public header goes beside OpenCL's own. The platform's headers, which only host kernels need, get a folder.
set(platform_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/zvec)
file(GLOB platform_header_dirs ${PROJECT_SOURCE_DIR}/platform/*/include ${PROJECT_SOURCE_DIR}/platform/*/host/include)
list(TRANSFORM platform_header_dirs APPEND /)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${platform_header_dirs} DESTINATION ${platform_include_dir})

get_target_property(platform_targets zvec_host INTERFACE_LINK_LIBRARIES)
list(FILTER platform_targets INCLUDE REGEX "^zvec_")
install(TARGETS zvec_runtime EXPORT zvec INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zvec_host zvec_common ${platform_targets} EXPORT zvec INCLUDES DESTINATION ${platform_include_dir})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zvec)
install(EXPORT zvec NAMESPACE zvec:: FILE zvec-config.cmake DESTINATION ${package_dir})
write_basic_package_version_file(zvec-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zvec-config-version.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH include_dir_from_lib_dir ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/zvec.pc.in zvec.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zvec.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
