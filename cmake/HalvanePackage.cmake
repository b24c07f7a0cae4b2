# Install rules and the exported CMake package: `find_package(Halvane)` gives
# Halvane::ports (the interface library, with the neo/ and ports/ headers) and
# Halvane::component (libhalvane.so), from an install or from this build tree.
include(CMakePackageConfigHelpers)

option(HALVANE_INSTALL "Generate the install rules" ${PROJECT_IS_TOP_LEVEL})

set(HALVANE_CONFIG_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Halvane)
# A SUNDIALS built here is installed with Halvane, as a prefix of its own
# (its CMake package finds its libraries relative to itself), and everything
# installed that links it finds it there.
set(HALVANE_SUNDIALS_DESTINATION ${CMAKE_INSTALL_LIBDIR}/halvane-sundials)
set(halvane_library_rpath "$ORIGIN")
set(halvane_program_rpath "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
if(HALVANE_SUNDIALS_PREFIX)
  list(APPEND halvane_library_rpath "$ORIGIN/halvane-sundials/lib")
  list(APPEND halvane_program_rpath "$ORIGIN/../${HALVANE_SUNDIALS_DESTINATION}/lib")
elseif(NOT HALVANE_SUNDIALS STREQUAL "installed" AND NOT HALVANE_SUNDIALS STREQUAL "source")
  # A prefix of the user's own stays where it is: the install finds it there.
  # SUNDIALS_DIR is <libdir>/cmake/sundials.
  get_filename_component(halvane_sundials_libdir "${SUNDIALS_DIR}/../.." ABSOLUTE)
  list(APPEND halvane_library_rpath "${halvane_sundials_libdir}")
  list(APPEND halvane_program_rpath "${halvane_sundials_libdir}")
endif()

set_target_properties(halvane_neo PROPERTIES EXPORT_NAME neo)
set_target_properties(halvane_ports PROPERTIES EXPORT_NAME ports)
set_target_properties(halvane PROPERTIES EXPORT_NAME component
  INSTALL_RPATH "${halvane_library_rpath}")  # finds libhalvane_ports beside it
if(TARGET halvane_mpi)
  set_target_properties(halvane_mpi PROPERTIES INSTALL_RPATH "${halvane_library_rpath}")
endif()
if(NOT TARGET Halvane::component)
  add_library(Halvane::component ALIAS halvane)
endif()

# Two configurations: the build tree's takes SUNDIALS where this build does,
# the install's the copy beside it (or the prefix this build was given).
set(HALVANE_SUNDIALS_CONFIG_PREFIX "${HALVANE_SUNDIALS_PREFIX}${HALVANE_SUNDIALS_ORIGIN}")
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/HalvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/HalvaneConfig.cmake
  INSTALL_DESTINATION ${HALVANE_CONFIG_DESTINATION})
if(HALVANE_SUNDIALS_PREFIX)
  set(HALVANE_SUNDIALS_CONFIG_PREFIX "\${PACKAGE_PREFIX_DIR}/${HALVANE_SUNDIALS_DESTINATION}")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/HalvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/HalvaneConfig.cmake
  INSTALL_DESTINATION ${HALVANE_CONFIG_DESTINATION})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/HalvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)

configure_file(${CMAKE_CURRENT_LIST_DIR}/HalvaneProblem.cmake
  ${PROJECT_BINARY_DIR}/HalvaneProblem.cmake COPYONLY)

# The build tree is a package too: point Halvane_DIR at it.
export(TARGETS halvane_neo halvane_ports halvane NAMESPACE Halvane::
  FILE ${PROJECT_BINARY_DIR}/HalvaneTargets.cmake)

if(HALVANE_INSTALL)
  install(TARGETS halvane_neo halvane_ports halvane EXPORT HalvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(HALVANE_SUNDIALS_PREFIX)
    install(DIRECTORY ${HALVANE_SUNDIALS_PREFIX}/ DESTINATION ${HALVANE_SUNDIALS_DESTINATION}
      USE_SOURCE_PERMISSIONS PATTERN .complete EXCLUDE)
  endif()
  if(TARGET halvane_mpi)
    # Found beside libhalvane.so at the first distributed setup.
    install(TARGETS halvane_mpi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  foreach(folder neo ports)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/halvane/${folder}
      FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(EXPORT HalvaneTargets NAMESPACE Halvane::
    DESTINATION ${HALVANE_CONFIG_DESTINATION})
  install(FILES ${PROJECT_BINARY_DIR}/install/HalvaneConfig.cmake
    ${PROJECT_BINARY_DIR}/HalvaneConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/HalvaneProblem.cmake
    DESTINATION ${HALVANE_CONFIG_DESTINATION})

  # The program a user runs and the examples it runs: the example components
  # beside libhalvane.so, where the host looks for bare library names, and
  # their run files and sources, with a project that builds them against this
  # install, under share/halvane/examples.
  if(TARGET halvane-host)
    set_target_properties(halvane-host PROPERTIES
      INSTALL_RPATH "${halvane_program_rpath}")
    install(TARGETS halvane-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  set(HALVANE_EXAMPLES_DESTINATION ${CMAKE_INSTALL_DATADIR}/halvane/examples)
  get_property(halvane_examples GLOBAL PROPERTY HALVANE_EXAMPLES)
  foreach(example ${halvane_examples})
    if(TARGET ${example})
      set_target_properties(${example} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${example} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
      install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${example}/
        DESTINATION ${HALVANE_EXAMPLES_DESTINATION}/${example}
        FILES_MATCHING PATTERN "*.toml" PATTERN "*.cpp" PATTERN "*.h")
    endif()
  endforeach()
  # The documents, which halvane-host --help points to.
  file(GLOB halvane_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
  install(FILES ${halvane_docs} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/halvane)
  if(TARGET halvane-host)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/installed-examples.cmake
      DESTINATION ${HALVANE_EXAMPLES_DESTINATION} RENAME CMakeLists.txt)
  endif()
endif()
