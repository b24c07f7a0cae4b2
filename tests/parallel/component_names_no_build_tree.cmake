# Fails when LIBRARY holds the folder BUILD_TREE as a text of its own, as a
# folder compiled in to look for the MPI library in would be: an installed
# library must look for it in fixed places beside itself, never in the folder
# it was built in, which others may be able to write. (The build tree's
# run path and debugging information name the folder inside longer texts.)
file(STRINGS ${LIBRARY} texts)
if(NOT texts)
  message(FATAL_ERROR "no text read from ${LIBRARY}")
endif()
foreach(text IN LISTS texts)
  if(text STREQUAL "${BUILD_TREE}" OR text STREQUAL "${BUILD_TREE}/")
    message(FATAL_ERROR "${LIBRARY} names the build tree: ${text}")
  endif()
endforeach()
