# CASE=fallback: the source package's mirror is unreachable; the configure
# must succeed on the installed SUNDIALS with exactly one line on standard
# error, and say it again, and nothing more, when configured again.
# CASE=reuse: a folder that holds a complete SUNDIALS for the suite is taken
# without running the build script (it would fail on the unreachable mirror).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(folder ${WORK}/sundials)
set(mirror HALVANE_DEBIAN_MIRROR=http://127.0.0.1:9/debian)

function(configure out_var err_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${mirror}
      ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/project -B ${WORK}/build
      -DHALVANE_SOURCE=${SOURCE} -DHALVANE_SUNDIALS_FOLDER=${folder}
      -DHALVANE_SUNDIALS_SUITE=bookworm
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the configure failed:\n${out}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "fallback")
  set(line "SUNDIALS from Debian's source package could not be had (see ${folder}/bookworm.log): building against the installed SUNDIALS\n")
  foreach(round first second)
    configure(out err)
    if(NOT err STREQUAL line)
      message(FATAL_ERROR "${round} configure: standard error is\n[${err}]\nnot\n[${line}]")
    endif()
    if(NOT out MATCHES "-- HALVANE_SUNDIALS_PREFIX=\n" OR out MATCHES "SUNDIALS_DIR=${folder}")
      message(FATAL_ERROR "${round} configure did not take the installed SUNDIALS:\n${out}")
    endif()
  endforeach()
  if(EXISTS ${folder}/bookworm/.complete)
    message(FATAL_ERROR "an incomplete build was marked complete")
  endif()
elseif(CASE STREQUAL "reuse")
  # A stand-in for a built SUNDIALS: a CMake package of nothing, in a folder
  # marked complete.
  file(WRITE ${folder}/bookworm/lib/cmake/sundials/SUNDIALSConfig.cmake "set(SUNDIALS_VERSION 6.4.1)\n")
  file(TOUCH ${folder}/bookworm/.complete)
  configure(out err)
  if(NOT err STREQUAL "" OR NOT out MATCHES "SUNDIALS_DIR=${folder}/bookworm/lib/cmake/sundials"
     OR NOT out MATCHES "HALVANE_SUNDIALS_PREFIX=${folder}/bookworm\n")
    message(FATAL_ERROR "the built folder was not taken as it is:\n${out}\n${err}")
  endif()
  if(EXISTS ${folder}/bookworm.log)
    message(FATAL_ERROR "the build script ran for a complete folder")
  endif()
endif()
