# Installs the libraries, their public headers and a CMake package, so that another
# project can do find_package(MessagingToolkit) and link MessagingToolkit::Kelmora.
# A library names the headers an application includes (its TOOLKIT_PUBLIC_HEADERS
# property, paths from the source root); those and every project header they include,
# transitively, are installed with their paths, and nothing else.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(TOOLKIT_PACKAGE MessagingToolkit)
set(TOOLKIT_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/${TOOLKIT_PACKAGE})
set(TOOLKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${TOOLKIT_PACKAGE})

# toolkit_header_closure(OUT header...): the headers and the project headers they include.
function(toolkit_header_closure out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${included})
        list(APPEND todo ${included})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# toolkit_install(target...): installs the libraries and exports them as one package.
function(toolkit_install)
  set(entries)
  foreach(target ${ARGN})
    get_target_property(headers ${target} TOOLKIT_PUBLIC_HEADERS)
    if(headers)
      list(APPEND entries ${headers})
    endif()
    # No version suffix on the file names: a library names its own file in its reports.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endforeach()
  toolkit_header_closure(headers ${entries})
  foreach(header ${headers})
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TOOLKIT_INCLUDE_DIR}/${dir})
  endforeach()

  install(TARGETS ${ARGN} EXPORT ${TOOLKIT_PACKAGE}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${TOOLKIT_INCLUDE_DIR})
  install(EXPORT ${TOOLKIT_PACKAGE}Targets NAMESPACE ${TOOLKIT_PACKAGE}:: DESTINATION ${TOOLKIT_CMAKE_DIR})
  export(EXPORT ${TOOLKIT_PACKAGE}Targets NAMESPACE ${TOOLKIT_PACKAGE}::
    FILE ${PROJECT_BINARY_DIR}/${TOOLKIT_PACKAGE}Targets.cmake)

  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${TOOLKIT_PACKAGE}Config.cmake.in
    ${PROJECT_BINARY_DIR}/${TOOLKIT_PACKAGE}Config.cmake INSTALL_DESTINATION ${TOOLKIT_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/${TOOLKIT_PACKAGE}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/${TOOLKIT_PACKAGE}Config.cmake
    ${PROJECT_BINARY_DIR}/${TOOLKIT_PACKAGE}ConfigVersion.cmake DESTINATION ${TOOLKIT_CMAKE_DIR})
endfunction()
