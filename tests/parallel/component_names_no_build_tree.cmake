# Fails when LIBRARY holds the folder BUILD_TREE as a text of its own, as a
# folder compiled in to look for the MPI library in would be: an installed
# library must look for it in fixed places beside itself, never in the folder
# it was built in, which others may be able to write. (The build tree's
# run path and debugging information name the folder inside longer texts.)
string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" pattern "${BUILD_TREE}")
file(STRINGS ${LIBRARY} named REGEX "^${pattern}/?$")
if(named)
  message(FATAL_ERROR "${LIBRARY} names the build tree: ${named}")
endif()
