# Installation as hosts and packagers expect of a C library:
#   lib/libzel.so.1.0.0, libzel.so.1 (the SONAME) and libzel.so
#   include/zel/*.h
#   lib/pkgconfig/zel.pc              pkg-config zel
#   lib/cmake/zel/zelConfig*.cmake    find_package(zel) -> zel::zel
# (lib/ is the platform's library directory, lib/<multiarch> under /usr on
# Debian.) The pkg-config file finds the prefix from its own place, so a tree
# installed with `cmake --install --prefix DIR` or moved keeps working.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(zel PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS zel EXPORT zelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

set(zel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zel)
install(EXPORT zelTargets NAMESPACE zel:: DESTINATION ${zel_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zelConfig.cmake INSTALL_DESTINATION ${zel_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zelConfig.cmake ${PROJECT_BINARY_DIR}/zelConfigVersion.cmake
  DESTINATION ${zel_cmake_dir})

set(zel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZEL_PC_PREFIX "")
  set(ZEL_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
  set(zel_pc_dir_full "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(ZEL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(zel_pc_dir_full "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
file(RELATIVE_PATH ZEL_PC_PREFIX "${zel_pc_dir_full}" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" ZEL_PC_PREFIX "${ZEL_PC_PREFIX}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZEL_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(ZEL_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zel.pc.in ${PROJECT_BINARY_DIR}/zel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zel.pc DESTINATION ${zel_pc_dir})
