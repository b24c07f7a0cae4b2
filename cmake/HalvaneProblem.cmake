# halvane_add_problem(<name> <source>...): a problem component as a shared
# library lib<name>.so that halvane-host or any driver loads, in one line.
# It links Halvane::ports and hides every symbol but those the sources mark
# for export (getComponentList and the factory it names), so that two
# components never clash over a name. Set further properties on <name> as on
# any target.
function(halvane_add_problem name)
  if(ARGC LESS 2)
    message(FATAL_ERROR "halvane_add_problem(${name}) needs at least one source file")
  endif()
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE Halvane::ports)
  set_target_properties(${name} PROPERTIES
    CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
