// Solver properties given by name from Python, typed as a run file's
// [solver] entries are (the host's own table of keys): a word as str, a flag
// as bool or int, an integer as int, a real as float (or int), iopt and ropt
// as a dict of entries by index name. A key, index or type that does not
// fit raises ValueError or TypeError with one line naming it.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "Integration.h"

namespace halvane_python {

// One property (or for iopt and ropt, one per entry); path names it in
// messages ("rtol", "properties.reltol").
void add_setting(std::vector<Setting>& settings, const std::string& key, pybind11::handle value,
                 const std::string& path);

}  // namespace halvane_python
