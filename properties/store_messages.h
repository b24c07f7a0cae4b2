// Every line the property store writes on standard error. A line is either one
// of these texts or two of them written back to back, then a newline.
#pragma once

namespace properties {
namespace messages {

// Second sentence of every rejected option word.
inline constexpr char kMarkingUnusable[] = "Marking the component unusable.";

// First sentences of the rejection lines, one per converter. Each ends in two
// blanks, which separate it from `marking_unusable`.
inline constexpr char kBadLinearSolver[] = "Not a valid linear solver.  ";
inline constexpr char kBadItask[] = "Not a valid CVODE mode.  ";
inline constexpr char kBadLmm[] = "Not a valid linear multistep method.  ";
inline constexpr char kBadIter[] = "Not a valid iteration method.  ";
inline constexpr char kBadItol[] = "Not a valid type of tolerance.  ";
inline constexpr char kBadPretype[] = "Not a valid SPGMR pretype.  ";
inline constexpr char kBadGsType[] = "Not a valid SPGMR gs_type.  ";
inline constexpr char kBadLinearAlgebra[] = "Not a valid linear algebra.  ";

// The error file could not be opened: the two halves of one line, no blank between.
inline constexpr char kErrfpOpenFailed[] = "Not able to open error file.";
inline constexpr char kErrfpFallback[] = "Errors will be written to standard output";

// Indexed setters.
inline constexpr char kNoLongIndexedProperty[] =
    "No corresponding property takes an index and long int";
inline constexpr char kNoIoptIndex[] = "No corresponding index for iopt";
inline constexpr char kNoDoubleIndexedProperty[] =
    "No corresponding property takes an index and double";
inline constexpr char kNoRoptIndex[] = "No corresponding index for ropt";

// File and array getters. The two array texts end in a blank.
inline constexpr char kNoFileProperty[] =
    "No corresponding property gives a value of type file pointer";
inline constexpr char kNoLongArrayProperty[] =
    "No corresponding property gives a value of type long int* ";
inline constexpr char kNoDoubleArrayProperty[] =
    "No corresponding property gives a value of type double* ";

// The array setter (PropArrays).
// Setter and getter alike.
inline constexpr char kNoArrayProperty[] = "No corresponding property takes an array of double";
inline constexpr char kConstraintsLength[] =
    "Not a valid constraints array: it needs one code for each of the N equations";
inline constexpr char kConstraintsCode[] =
    "Not a valid constraint code: each is 0, 1, -1, 2 or -2";

}  // namespace messages
}  // namespace properties
