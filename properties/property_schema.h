// Every property of the solver, once: its key, its type, its default, the
// parameter record that holds the default, the range the solver accepts and
// what it does with a value outside it, the option words and their codes,
// whether every rank of a distributed run must agree on it, whether a run
// file may set it, and a one-line description. The store, the component's
// defaults, the ranks' agreement, the host's run-file keys and messages, the
// fuzzers and docs/properties.md all read this table.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ports/linear_solver_names.h"
#include "ports/option_word.h"
#include "properties/store_messages.h"

namespace properties {

enum class ValueType {
  Integer,          // the integer setter
  Flag,             // the integer setter, 0 or 1 (a parameter record of type bool)
  Real,             // the real setter
  Word,             // the string setter: an option word, stored as its code
  FileName,         // the string setter: the error file
  IndexedIntegers,  // the indexed integer setter: "iopt"
  IndexedReals,     // the indexed real setter: "ropt"
  Reals,            // the array setter (PropArrays): one value per equation
};

// Whether a converter takes the empty word without a line.
enum class EmptyWord { rejected, accepted };

// An optional input at the head of an option array, set by its index name.
struct OptionIndex {
  const char* name;
  int position;
  double value;  // the store's start value
  const char* meaning;
};

inline constexpr OptionIndex kIoptIndices[] = {
    {"MAXORD", 0, 5,
     "maximum method order; outside 1 to the method's own maximum (12 for ADAMS, 5 for BDF) the "
     "method's maximum stands. With the default 5, ADAMS runs at order 5 at most"},
    {"MXSTEP", 1, 500, "maximum internal steps in one `solve`; 0 or less means 500"},
    {"MXHNIL", 2, 10, "maximum warnings that t + h = t; 0 or less means 10"},
};
inline constexpr OptionIndex kRoptIndices[] = {
    {"H0", 0, 0.0, "first step size; 0 lets the integrator estimate one"},
    {"HMAX", 1, 1.0e200, "largest step size; 0 or less means no limit"},
    {"HMIN", 2, 0.0,
     "smallest step size; 0 or less means no limit. A positive `HMIN` above a positive `HMAX`: "
     "`setup` returns -1 (\"CVodeMalloc: HMIN > HMAX illegal.\")"},
};

// The codes of "constraints", CVODE's own: none, y >= 0, y <= 0, y > 0, y < 0.
inline constexpr double kConstraintCodes[] = {0.0, 1.0, -1.0, 2.0, -2.0};

inline constexpr OptionWord kItaskWords[] = {
    {"NORMAL", 0}, {"ONE_STEP", 1}, {"NORMAL_TSTOP", 2}, {"ONE_STEP_TSTOP", 3}};
inline constexpr OptionWord kLmmWords[] = {{"ADAMS", 0}, {"BDF", 1}};
inline constexpr OptionWord kIterWords[] = {{"FUNCTIONAL", 0}, {"NEWTON", 1}};
inline constexpr OptionWord kItolWords[] = {{"SS", 0}, {"SV", 1}};
inline constexpr OptionWord kPretypeWords[] = {{"NONE", 0}, {"LEFT", 1}, {"RIGHT", 2}, {"BOTH", 3}};
inline constexpr OptionWord kGsTypeWords[] = {{"MODIFIED_GS", 0}, {"CLASSICAL_GS", 1}};
inline constexpr OptionWord kLinearAlgebraWords[] = {{"BUILTIN", 0}, {"LAPACK", 1}};

struct PropertyKey {
  const char* key = nullptr;
  ValueType type = ValueType::Integer;
  // The default: `integer` for Integer and Flag, `real` for Real, `text` for
  // Word and FileName. A key without a record has no default in the store: it
  // reads as 0 until set, and the default says what 0 means.
  int integer = 0;
  double real = 0.0;
  const char* text = nullptr;
  // The parameter record that holds the default, created by the component:
  // description and label (null: no record), and its bounds.
  const char* record_description = nullptr;
  const char* record_label = nullptr;
  double lower = 0.0;
  double upper = 0.0;
  // Option words (Word keys): the converter's table, whether it takes the
  // empty word, and the first sentence of its rejection line.
  const OptionWord* words = nullptr;
  int word_count = 0;
  EmptyWord empty = EmptyWord::rejected;
  const char* rejection = nullptr;
  // Index names (IndexedIntegers, IndexedReals).
  const OptionIndex* indices = nullptr;
  int index_count = 0;
  // Every rank of a distributed run must hold the same value.
  bool ranks_agree = false;
  // A run file may set it in [solver]; the others are set by the solver itself.
  bool run_file = true;
  // For the documentation: the range the solver accepts (for Word keys, after
  // the list of words), what it does with a value outside, what the key means.
  const char* range = "";
  const char* outside = "";
  const char* description = "";

  constexpr bool has_record() const { return record_description != nullptr; }
  constexpr bool takes_words() const { return type == ValueType::Word; }
  // The code of an option word, or -1. Comparison is exact: std::string's
  // operator== also tells "DENSE" from a word with a NUL after it.
  int code_of(const std::string& word) const {
    for (int i = 0; i < word_count; ++i)
      if (word == words[i].word) return words[i].code;
    return -1;
  }
  // The word of a code; null for a code no word has.
  const char* word_of(int code) const {
    for (int i = 0; i < word_count; ++i)
      if (words[i].code == code) return words[i].word;
    return nullptr;
  }

  // The table below is written with these.
  constexpr PropertyKey with_integer(int value) const {
    PropertyKey k = *this;
    k.integer = value;
    return k;
  }
  constexpr PropertyKey with_real(double value) const {
    PropertyKey k = *this;
    k.real = value;
    return k;
  }
  constexpr PropertyKey with_text(const char* value) const {
    PropertyKey k = *this;
    k.text = value;
    return k;
  }
  constexpr PropertyKey with_record(const char* description, const char* label,
                                    double lower_bound = 0.0, double upper_bound = 0.0) const {
    PropertyKey k = *this;
    k.record_description = description;
    k.record_label = label;
    k.lower = lower_bound;
    k.upper = upper_bound;
    return k;
  }
  template <std::size_t N>
  constexpr PropertyKey with_words(const OptionWord (&table)[N], EmptyWord empty_word,
                                   const char* rejection_line) const {
    PropertyKey k = *this;
    k.words = table;
    k.word_count = static_cast<int>(N);
    k.empty = empty_word;
    k.rejection = rejection_line;
    return k;
  }
  template <std::size_t N>
  constexpr PropertyKey with_indices(const OptionIndex (&table)[N]) const {
    PropertyKey k = *this;
    k.indices = table;
    k.index_count = static_cast<int>(N);
    return k;
  }
  constexpr PropertyKey agreed_by_ranks() const {
    PropertyKey k = *this;
    k.ranks_agree = true;
    return k;
  }
  constexpr PropertyKey set_by_solver() const {
    PropertyKey k = *this;
    k.run_file = false;
    return k;
  }
  constexpr PropertyKey with_range(const char* accepted, const char* beyond) const {
    PropertyKey k = *this;
    k.range = accepted;
    k.outside = beyond;
    return k;
  }
};

constexpr PropertyKey property(const char* name, ValueType type, const char* description) {
  PropertyKey k;
  k.key = name;
  k.type = type;
  k.description = description;
  return k;
}

// The record bound of counts: the largest problem the records declare.
inline constexpr double kLargestCount = 300000000;

// In the order of the documentation.
inline constexpr PropertyKey kPropertySchema[] = {
    property("N", ValueType::Integer,
             "number of equations, the length of every state vector (over MPI ranks: this "
             "rank's share)")
        .with_integer(9)
        .with_record("No. Eq", "NEQ", 1, kLargestCount)
        .with_range("1 and up",
                    "below 1: `setup` returns -1 (\"Cannot create the state vectors for N = 0: "
                    "the solver was not set up.\" on standard error). The host refuses `N < 1` in "
                    "a run file itself, and a value that disagrees with the problem's own N"),
    property("LinearSolver", ValueType::Word, "linear solver, and with it the problem port")
        .with_text("DENSE")
        .with_record("Linear Solver Type", "type")
        .with_words(linear_solvers::Rows::words, EmptyWord::rejected, messages::kBadLinearSolver)
        .agreed_by_ranks()
        .with_range("",
                    "rejected: a line on standard error, -1 stored in place of the code; `setup` "
                    "then returns -1 (\"Linear solver code -1 is not one of …: the solver was not "
                    "set up.\" on standard error)"),
    property("lmm", ValueType::Word, "linear multistep method")
        .with_text("BDF")
        .with_record("Linear Multistep Method", "LMM")
        .with_words(kLmmWords, EmptyWord::rejected, messages::kBadLmm)
        .agreed_by_ranks()
        .with_range("", "rejected as above; `setup` returns -1"),
    property("iter", ValueType::Word, "nonlinear iteration")
        .with_text("NEWTON")
        .with_record("Type of Iteration", "ITER")
        .with_words(kIterWords, EmptyWord::accepted, messages::kBadIter)
        .agreed_by_ranks()
        .with_range("",
                    "rejected as above; `setup` returns -1. The empty word is taken without a "
                    "line and stored as code -2, which `setup` refuses"),
    property("itol", ValueType::Word, "kind of absolute tolerance")
        .with_text("SV")
        .with_record("Type of Tolerances", "ITOL")
        .with_words(kItolWords, EmptyWord::rejected, messages::kBadItol)
        .agreed_by_ranks()
        .with_range("`SS`: one scalar `abstol`; `SV`: one tolerance per equation",
                    "rejected as above; `setup` returns -1"),
    property("itask", ValueType::Word,
             "integration mode: to the output time, or one step; the `_TSTOP` tasks never step "
             "past `tstop`")
        .with_text("NORMAL")
        .with_record("Job of the Solver", "ITASK")
        .with_words(kItaskWords, EmptyWord::rejected, messages::kBadItask)
        .agreed_by_ranks()
        .with_range("", "rejected as above; every `solve` then returns -2 `ILL_INPUT`"),
    property("pretype", ValueType::Word, "preconditioning side")
        .with_text("NONE")
        .with_record("Type of Preconditioning", "PRETYPE")
        .with_words(kPretypeWords, EmptyWord::accepted, messages::kBadPretype)
        .agreed_by_ranks()
        .with_range("(Krylov solvers only)",
                    "rejected as above. The empty word is taken without a line (code -2); the "
                    "Krylov solver is then not attached and the first `solve` fails"),
    property("gs_type", ValueType::Word, "Gram-Schmidt orthogonalisation")
        .with_text("CLASSICAL_GS")
        .with_record("GS Type", "GS_TYPE")
        .with_words(kGsTypeWords, EmptyWord::accepted, messages::kBadGsType)
        .agreed_by_ranks()
        .with_range("(SPGMR and SPFGMR only)", "as for `pretype`"),
    property("LinearAlgebra", ValueType::Word, "the dense and band solvers' kernels")
        .with_text("BUILTIN")
        .with_words(kLinearAlgebraWords, EmptyWord::rejected, messages::kBadLinearAlgebra)
        .with_range("`BUILTIN` (also when never set): the component's kernels, SUNDIALS' "
                    "results to the last bit; `LAPACK`: OpenBLAS' LU, loaded on first use (DENSE "
                    "and BAND only)",
                    "rejected as above, the empty word too; the dense or band solver is then not "
                    "attached (\"CVSetDirectKernels: kernels must be BUILTIN_KERNELS or "
                    "LAPACK_KERNELS.\" on the error file) and the first `solve` fails. When "
                    "OpenBLAS cannot be loaded: `setup` returns -1 (\"CVSetDirectKernels: LAPACK "
                    "cannot be loaded from libopenblas.so.0\" on the error file)"),
    property("t0", ValueType::Real, "initial value of the independent variable")
        .with_real(0.0)
        .with_record("Initial t value", "T0", 0.0, 1073741000.0)
        .agreed_by_ranks()
        .with_range("any finite number", "—"),
    property("reltol", ValueType::Real, "relative tolerance")
        .with_real(1e-8)
        .with_record("Relative Tol.", "RTOL", 0.0, 1e25)
        .agreed_by_ranks()
        .with_range("0 and up",
                    "negative: `setup` returns -1 (\"CVodeMalloc: reltol < 0 illegal.\"); not a "
                    "number or infinite: -1 (\"CVodeMalloc: reltol is not a finite number.\")"),
    property("abstol", ValueType::Real, "scalar absolute tolerance")
        .with_real(1e-20)
        .with_record("Absolute Tol.", "ATOL", 0.0, 1e25)
        .agreed_by_ranks()
        .with_range("0 and up; used only with `itol = \"SS\"` (only then must the ranks agree)",
                    "negative: `setup` returns -1 (\"CVodeMalloc: abstol has a negative "
                    "component.\"); not a number or infinite: -1 (\"CVodeMalloc: abstol has a "
                    "component that is not a finite number.\")"),
    property("maxl", ValueType::Integer, "maximum Krylov subspace dimension")
        .with_integer(0)
        .with_record("Max Krylov dim.", "MAXL", 0, kLargestCount)
        .agreed_by_ranks()
        .with_range("1 and up (Krylov solvers only)", "0 or less means the default dimension 5"),
    property("maxrs", ValueType::Integer, "number of restarts of SPFGMR")
        .with_integer(0)
        .agreed_by_ranks()
        .with_range("0 and up (SPFGMR only)",
                    "negative: SPFGMR is not attached (\"CVSpfgmr: maxrs < 0 illegal.\" on the "
                    "error file) and the first `solve` fails"),
    property("delta", ValueType::Real, "tolerance factor of the linear iteration")
        .with_real(0.0)
        .with_record("Tol. factor", "dt", 0.0, 1.0)
        .agreed_by_ranks()
        .with_range("0 and up (Krylov solvers only)",
                    "0 means the default factor 0.05; negative: the solver is not attached "
                    "(\"CVSpgmr: delta < 0 illegal.\" on the error file) and the first `solve` "
                    "fails"),
    property("mupper", ValueType::Integer, "upper half-bandwidth")
        .with_integer(1)
        .with_record("BANDED mupper", "upper", 1, kLargestCount)
        .with_range("0 to N - 1 (BAND only)",
                    "outside: the band solver is not attached (\"CVBand: mupper and mlower must "
                    "lie in 0..N-1.\") and the first `solve` fails. The host takes it from the "
                    "problem's `ProblemSetup` port when it gives it; a `[solver]` entry overrides "
                    "it"),
    property("mlower", ValueType::Integer, "lower half-bandwidth")
        .with_integer(1)
        .with_record("BANDED mlower", "lower", 1, kLargestCount)
        .with_range("0 to N - 1 (BAND only)", "as for `mupper`"),
    property("optIn", ValueType::Flag,
             "whether the integrator reads the optional inputs in `iopt` and `ropt`")
        .with_integer(1)
        .with_record("Flag for optional inputs", "OPTIN")
        .agreed_by_ranks()
        .with_range("0, 1",
                    "any other value: `setup` returns -1 (\"CVodeMalloc: optIn must be 0 or 1.\"). "
                    "0 ignores every `iopt`/`ropt` input"),
    property("PrintStats", ValueType::Flag,
             "nonzero: the final statistics are printed when the solver is freed")
        .with_integer(1)
        .with_record("Print Final Stats", "print")
        .agreed_by_ranks()
        .with_range("any", "—"),
    property("UseDefaultJac", ValueType::Flag,
             "nonzero: CVODE's own difference-quotient Jacobian (DENSE, BAND); 0: the problem's "
             "`Dense_Jac` or `Band_Jac`")
        .with_integer(1)
        .with_record("Do you want to use the default Jac?", "useDJ")
        .agreed_by_ranks()
        .with_range("any", "—"),
    property("errfp", ValueType::FileName,
             "the file the integrator's messages are appended to (created when missing)")
        .with_text("")
        .with_record("Error File", "Errfp")
        .with_range("a writable path; none by default",
                    "the empty name keeps the current file; one that cannot be opened gives a "
                    "line on standard error, and the messages go to standard output"),
    property("tstop", ValueType::Real,
             "the stop time, in the caller's time, read by `solve` only with `itask` "
             "`NORMAL_TSTOP` or `ONE_STEP_TSTOP`")
        .with_real(0.0)
        .agreed_by_ranks()
        .with_range("ahead of the time reached",
                    "behind the time reached or at the start, not a number or infinite: `solve` "
                    "returns -2 and one line on the error file"),
    property("RootFinding", ValueType::Flag,
             "root finding on or off, once `use_root_functions()` has set it to 1")
        .with_integer(0)
        .set_by_solver()
        .with_range("0, 1", "nonzero is on"),
    property("UseJacTimes", ValueType::Flag,
             "the problem's Jacobian-times-vector on or off, once `use_jac_times()` has set it "
             "to 1")
        .with_integer(0)
        .agreed_by_ranks()
        .set_by_solver()
        .with_range("0, 1 (Krylov solvers only)",
                    "nonzero is on; with a direct solver `setup` returns -1"),
    property("BatchThreads", ValueType::Integer,
             "threads of a batch of cells (`CvodeBatchPort`), read by `batch_setup`")
        .with_integer(0)
        .set_by_solver()
        .with_range("0 and up; 0: as many as the cores the process may run on",
                    "negative: `batch_setup` returns -1 (\"batch_setup: BatchThreads must be 0 "
                    "or more: the batch was not set up.\" on standard error). A problem whose `thread_safe()` is 0 runs on "
                    "one thread. The host sets it from `threads` in `[ensemble]`"),
    property("BatchBalance", ValueType::Flag,
             "nonzero: a batch spread over MPI ranks sends cells from costly ranks to cheap ones "
             "for each advance, by each cell's cost in the previous one")
        .with_integer(0)
        .set_by_solver()
        .with_range("0, 1",
                    "nonzero is on; results are the same either way. The host sets it from "
                    "`balance` in `[ensemble]`"),
    property("constraints", ValueType::Reals,
             "sign constraints on the solution, one code per equation: 0 none, 1 y >= 0, -1 "
             "y <= 0, 2 y > 0, -2 y < 0. A step that breaks one is taken again, shorter")
        .with_range("0, 1, -1, 2, -2, N of them (over MPI ranks: this rank's share); none by "
                    "default, and an empty array or all 0 means none",
                    "another code, or a length other than N: the array setter returns -1, with "
                    "a line on standard error, and keeps what it held. An array whose length "
                    "differs from N at `setup` (N changed since): `setup` returns -1. An "
                    "initial state that breaks one: the first `solve` returns -2 (\"y0 fails to "
                    "satisfy constraints.\"); a step that cannot keep them: -6 (\"unable to "
                    "satisfy inequality constraints\")"),
    property("iopt", ValueType::IndexedIntegers,
             "integer optional inputs (indices 0 to 2) and integer statistics (from 3)")
        .with_indices(kIoptIndices),
    property("ropt", ValueType::IndexedReals,
             "real optional inputs (indices 0 to 2) and real statistics (from 3)")
        .with_indices(kRoptIndices),
};

// The row of a key, or null. Comparison is exact: a key with a NUL inside
// names no row.
inline const PropertyKey* property_key(const std::string& key) {
  for (const PropertyKey& row : kPropertySchema) {
    if (key == row.key) return &row;
  }
  return nullptr;
}

// Reached only by a key the table lacks, which is a fault of the code asking.
[[noreturn]] inline void no_such_property_key(const char* key) {
  std::fprintf(stderr, "property schema: no key \"%s\"\n", key);
  std::abort();
}

// The row of a key the table holds; in a constant expression, a key it lacks
// does not compile.
constexpr const PropertyKey& schema_row(const char* key) {
  for (const PropertyKey& row : kPropertySchema) {
    const char* a = row.key;
    const char* b = key;
    while (*a != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    if (*a == *b) return row;
  }
  no_such_property_key(key);
}

}  // namespace properties
