// Every line the property store writes on standard error. A line is either one
// of these texts or two of them written back to back, then a newline.
#pragma once

namespace store_messages {

// Second sentence of every rejected option word.
constexpr const char* marking_unusable = "Marking the component unusable.";

// First sentences of the rejection lines, one per converter. Each ends in two
// blanks, which separate it from `marking_unusable`.
constexpr const char* bad_linear_solver = "Not a valid linear solver.  ";
constexpr const char* bad_itask = "Not a valid CVODE mode.  ";
constexpr const char* bad_lmm = "Not a valid linear multistep method.  ";
constexpr const char* bad_iter = "Not a valid iteration method.  ";
constexpr const char* bad_itol = "Not a valid type of tolerance.  ";
constexpr const char* bad_pretype = "Not a valid SPGMR pretype.  ";
constexpr const char* bad_gs_type = "Not a valid SPGMR gs_type.  ";

// The error file could not be opened: the two halves of one line, no blank between.
constexpr const char* errfp_open_failed = "Not able to open error file.";
constexpr const char* errfp_fallback = "Errors will be written to standard output";

// Indexed setters.
constexpr const char* no_long_indexed_property =
    "No corresponding property takes an index and long int";
constexpr const char* no_iopt_index = "No corresponding index for iopt";
constexpr const char* no_double_indexed_property =
    "No corresponding property takes an index and double";
constexpr const char* no_ropt_index = "No corresponding index for ropt";

// File and array getters. The two array texts end in a blank.
constexpr const char* no_file_property =
    "No corresponding property gives a value of type file pointer";
constexpr const char* no_long_array_property =
    "No corresponding property gives a value of type long int* ";
constexpr const char* no_double_array_property =
    "No corresponding property gives a value of type double* ";

}  // namespace store_messages
