# Which SUNDIALS Halvane builds against, found as the imported SUNDIALS::
# targets (find_package(SUNDIALS)).
#
# HALVANE_SUNDIALS=source (the default) builds SUNDIALS from the Debian source
# package of HALVANE_SUNDIALS_SUITE (this machine's own release unless told),
# optimised, once, into HALVANE_SUNDIALS_FOLDER/<suite>, which every build
# folder under the source tree's build/ shares (scripts/sundials-from-source.sh;
# its log beside it). Where that cannot be had it says so in one line and
# takes the installed SUNDIALS. HALVANE_SUNDIALS=installed takes the installed
# SUNDIALS; any other value is the prefix of a SUNDIALS install to take.
#
# Sets HALVANE_SUNDIALS_PREFIX to the prefix of a SUNDIALS built here (empty
# otherwise), which the install carries along, and HALVANE_SUNDIALS_ORIGIN
# to the prefix that find_package(Halvane) consumers are to take SUNDIALS
# from (empty: wherever they find it).
set(HALVANE_SUNDIALS "source" CACHE STRING
  "SUNDIALS to build against: source (Debian's source package, built optimised), installed, or a SUNDIALS prefix")
set(HALVANE_SUNDIALS_SUITE "system" CACHE STRING
  "Debian suite whose SUNDIALS source package HALVANE_SUNDIALS=source builds (system: this machine's release)")
cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${CMAKE_BINARY_DIR}" NORMALIZE halvane_in_source_tree)
if(halvane_in_source_tree AND CMAKE_BINARY_DIR MATCHES "^${CMAKE_SOURCE_DIR}/build/")
  set(halvane_sundials_folder ${CMAKE_SOURCE_DIR}/build/sundials)
else()
  set(halvane_sundials_folder ${CMAKE_BINARY_DIR}/sundials)
endif()
set(HALVANE_SUNDIALS_FOLDER ${halvane_sundials_folder} CACHE PATH
  "Where HALVANE_SUNDIALS=source builds SUNDIALS, one folder a suite")

set(halvane_sundials_request "${HALVANE_SUNDIALS}|${HALVANE_SUNDIALS_SUITE}|${HALVANE_SUNDIALS_FOLDER}")
if(NOT halvane_sundials_request STREQUAL HALVANE_SUNDIALS_RESOLVED_FOR)
  # Another choice than the last configure's: find SUNDIALS afresh.
  unset(SUNDIALS_DIR CACHE)
  unset(HALVANE_SUNDIALS_FELL_BACK CACHE)
endif()

set(HALVANE_SUNDIALS_PREFIX "")
set(HALVANE_SUNDIALS_ORIGIN "")
if(HALVANE_SUNDIALS STREQUAL "source")
  set(halvane_suite ${HALVANE_SUNDIALS_SUITE})
  if(halvane_suite STREQUAL "system")
    file(STRINGS /etc/os-release halvane_codename REGEX "^VERSION_CODENAME=")
    string(REGEX REPLACE "^VERSION_CODENAME=\"?([^\"]*)\"?$" "\\1" halvane_suite "${halvane_codename}")
  endif()
  set(halvane_prefix ${HALVANE_SUNDIALS_FOLDER}/${halvane_suite})
  if(NOT halvane_suite STREQUAL "" AND NOT HALVANE_SUNDIALS_FELL_BACK
      AND NOT EXISTS ${halvane_prefix}/.complete)
    file(MAKE_DIRECTORY ${HALVANE_SUNDIALS_FOLDER})
    message(STATUS "Building SUNDIALS from Debian's source package (${halvane_suite}) into ${halvane_prefix}")
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/sundials-from-source.sh ${halvane_suite} ${halvane_prefix}
      OUTPUT_FILE ${halvane_prefix}.log ERROR_FILE ${halvane_prefix}.log
      RESULT_VARIABLE halvane_failed)
  endif()
  if(NOT HALVANE_SUNDIALS_FELL_BACK AND EXISTS ${halvane_prefix}/.complete)
    find_package(SUNDIALS CONFIG REQUIRED PATHS ${halvane_prefix} NO_DEFAULT_PATH)
    set(HALVANE_SUNDIALS_PREFIX ${halvane_prefix})
  else()
    set(HALVANE_SUNDIALS_FELL_BACK ON CACHE INTERNAL "")
    message(NOTICE "SUNDIALS from Debian's source package could not be had (see ${halvane_prefix}.log): building against the installed SUNDIALS")
    find_package(SUNDIALS CONFIG REQUIRED)
  endif()
elseif(HALVANE_SUNDIALS STREQUAL "installed")
  find_package(SUNDIALS CONFIG REQUIRED)
else()
  find_package(SUNDIALS CONFIG REQUIRED PATHS ${HALVANE_SUNDIALS} NO_DEFAULT_PATH)
  set(HALVANE_SUNDIALS_ORIGIN ${HALVANE_SUNDIALS})
endif()
set(HALVANE_SUNDIALS_RESOLVED_FOR "${halvane_sundials_request}" CACHE INTERNAL "")
