# Installs the libraries, their public headers and a CMake package, so that another
# project can do find_package(MessagingToolkit) and link MessagingToolkit::Kelmora, and the
# programs: the tray program Sabrel in a folder of its own with its language file, icons and
# plug-in library, and the server program.
# A library names the headers an application includes (its TOOLKIT_PUBLIC_HEADERS
# property, paths from the source root); those and every project header they include,
# transitively, are installed with their paths, and nothing else.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(TOOLKIT_PACKAGE MessagingToolkit)
set(TOOLKIT_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/${TOOLKIT_PACKAGE})
set(TOOLKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${TOOLKIT_PACKAGE})
# The toolkit's libraries keep the deliverables' names (the error report names its library's
# file), so they live in a folder of their own rather than beside other packages' libraries.
set(TOOLKIT_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/messaging-toolkit)
# Sabrel's program folder: it finds its language file and icons beside itself, and so does
# its plug-in library; bin/Sabrel links to the program there.
set(TOOLKIT_SABREL_DIR ${TOOLKIT_LIBRARY_DIR}/Sabrel)
# The sonames change with every release while the major version is 0 (libKelmora.so.0.1).
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(TOOLKIT_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(TOOLKIT_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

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
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${TOOLKIT_SOVERSION})
    endif()
  endforeach()
  toolkit_header_closure(headers ${entries})
  foreach(header ${headers})
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TOOLKIT_INCLUDE_DIR}/${dir})
  endforeach()

  install(TARGETS ${ARGN} EXPORT ${TOOLKIT_PACKAGE}Targets
    LIBRARY DESTINATION ${TOOLKIT_LIBRARY_DIR}
    ARCHIVE DESTINATION ${TOOLKIT_LIBRARY_DIR}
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

# toolkit_install_programs(): the tray program with its language file and icons, and the
# server program. Installed programs and the plug-in find the toolkit's libraries through
# an $ORIGIN-relative run path, never through the build tree. The tray program carries the
# project's version as its build label.
function(toolkit_install_programs)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tray/Principal.cpp TARGET_DIRECTORY SabrelApp
    PROPERTIES COMPILE_DEFINITIONS SABREL_BUILD_LABEL="${PROJECT_VERSION}")
  set_target_properties(Sabrel SabrelPlugin PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  file(RELATIVE_PATH to_libraries /${CMAKE_INSTALL_BINDIR} /${TOOLKIT_LIBRARY_DIR})
  set_target_properties(netserver PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libraries}")

  install(TARGETS Sabrel RUNTIME DESTINATION ${TOOLKIT_SABREL_DIR})
  # The plug-in library beside the program, for a host: MessagingToolkit::SabrelPlugin.
  install(TARGETS SabrelPlugin EXPORT ${TOOLKIT_PACKAGE}Targets LIBRARY DESTINATION ${TOOLKIT_SABREL_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tray/Sabrel.lng ${PROJECT_SOURCE_DIR}/tray/icons/101.ico
    ${PROJECT_SOURCE_DIR}/tray/icons/102.ico ${PROJECT_SOURCE_DIR}/tray/icons/103.ico DESTINATION ${TOOLKIT_SABREL_DIR})
  file(RELATIVE_PATH to_sabrel /${CMAKE_INSTALL_BINDIR} /${TOOLKIT_SABREL_DIR}/Sabrel)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ${to_sabrel} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Sabrel\" SYMBOLIC)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Sabrel -> ${to_sabrel}\")")
  install(TARGETS netserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
