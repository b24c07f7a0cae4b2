// Every line of the layer that depends on the SUNDIALS version. The layer is
// written against SUNDIALS 6.4 with the names SUNDIALS 7 keeps (sunrealtype,
// sunbooleantype, the SUNDIALS:: CMake targets); what still differs between
// the two majors is here, and nowhere else in the layer.
//
// A new major version needs, at least:
// - the context: how it is created and whom it reports to (make_context);
// - messages: which handler receives them and whether it names the
//   integrator (route_integrator_messages), where warnings go (the logger
//   under 7: flush_warnings), and the module and function names the lines
//   give (SUNDIALS 6's: module_of, function_as_named);
// - the return codes of matrix operations and direct solvers (kMatrix*,
//   kSolver*), which the layer's kernels give back;
// - the work-space getters behind LENRW/LENIW and the linear solvers' LRW/LIW,
//   deprecated in 7.3 and announced for removal in 8 (*_work_space below:
//   without them those positions need counts of their own, or 0);
// - the layout of a vector and its operations table (VectorHeader,
//   VectorOperations, SerialContent): the layer builds its vectors in one
//   block with its own operations, and the matrices and direct solvers keep
//   SUNDIALS' content but take the layer's kernels (see vector_kernels.cpp,
//   matrix_kernels.cpp);
// - the accepted range in the top CMakeLists.txt and cmake/HalvaneConfig.cmake.in.
#pragma once

#include <cvodes/cvodes.h>
#include <cvodes/cvodes_diag.h>
#include <cvodes/cvodes_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_config.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

#if SUNDIALS_VERSION_MAJOR >= 7
#include <sundials/sundials_logger.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

#if SUNDIALS_VERSION_MAJOR < 6 || SUNDIALS_VERSION_MAJOR > 7
#error "The integrator layer is written for SUNDIALS 6.x and 7.x; see sundials_compat.h"
#endif

namespace cvode_classic {
namespace detail {

struct IntegratorRecord;

// Defined in sundials_context.cpp: one message about an integrator (null when
// the version does not say which).
void write_sundials_message(const IntegratorRecord* record, bool warning, const char* module,
                            const char* function, const char* text);
// The integrator the layer's current call works on.
IntegratorRecord* active_integrator();

namespace compat {

// Return codes of the layer's matrix operations and direct solvers. SUNDIALS 7
// folds the SUNMAT_/SUNLS_ successes and argument failures into its own
// error codes; the recoverable SUNLS_ failures (SUNLS_LUFACT_FAIL) remain.
#if SUNDIALS_VERSION_MAJOR >= 7
inline constexpr int kMatrixSuccess = SUN_SUCCESS;
inline constexpr int kMatrixMismatch = SUN_ERR_ARG_DIMSMISMATCH;
inline constexpr int kSolverSuccess = SUN_SUCCESS;
inline constexpr int kSolverIllInput = SUN_ERR_ARG_WRONGTYPE;
inline constexpr int kSolverMemoryFailure = SUN_ERR_MEM_FAIL;
inline constexpr int kSolverStorageTooSmall = SUN_ERR_ARG_INCOMPATIBLE;
inline constexpr int kSolverPackageFailure = SUN_ERR_EXT_FAIL;
#else
inline constexpr int kMatrixSuccess = SUNMAT_SUCCESS;
inline constexpr int kMatrixMismatch = SUNMAT_ILL_INPUT;
inline constexpr int kSolverSuccess = SUNLS_SUCCESS;
inline constexpr int kSolverIllInput = SUNLS_ILL_INPUT;
inline constexpr int kSolverMemoryFailure = SUNLS_MEM_FAIL;
inline constexpr int kSolverStorageTooSmall = SUNLS_MEM_FAIL;
inline constexpr int kSolverPackageFailure = SUNLS_PACKAGE_FAIL_UNREC;
#endif

// One vector block: the generic header, the operations table and the serial
// content have the same fields in 6.x and 7.x.
using VectorHeader = _generic_N_Vector;
using VectorOperations = _generic_N_Vector_Ops;
using SerialContent = _N_VectorContent_Serial;
// The fields of SUNDIALS' parallel content that come before its communicator,
// for code that does not see MPI's headers (checked against the real one
// where MPI is seen: mpi_plugin.cpp).
struct ParallelContentPrefix {
  sunindextype local_length;
  sunindextype global_length;
  sunbooleantype own_data;
  sunrealtype* data;
};

#if SUNDIALS_VERSION_MAJOR >= 7

// SUNDIALS 6 named the module in each message, and in a few places a function
// other than the one reporting; SUNDIALS 7 gives the source file and the
// function. The layer's lines keep SUNDIALS 6's names.
inline const char* base_name(const char* file) {
  const char* base = file ? file : "";
  for (const char* c = base; *c; ++c) {
    if (*c == '/') base = c + 1;
  }
  return base;
}

inline const char* module_of(const char* file) {
  const char* base = base_name(file);
  // CVODES' files, named as CVODE's modules are (the error file's lines stay CVODE's).
  if (std::strcmp(base, "cvode_ls.c") == 0 || std::strcmp(base, "cvodes_ls.c") == 0) return "CVLS";
  if (std::strcmp(base, "cvode_diag.c") == 0 || std::strcmp(base, "cvodes_diag.c") == 0)
    return "CVDIAG";
  if (std::strcmp(base, "cvode_bandpre.c") == 0 || std::strcmp(base, "cvodes_bandpre.c") == 0)
    return "CVBANDPRE";
  if (std::strcmp(base, "cvode_bbdpre.c") == 0 || std::strcmp(base, "cvodes_bbdpre.c") == 0)
    return "CVBBDPRE";
  return "CVODE";
}

inline const char* function_as_named(const char* function, const char* file, int line) {
  if (!function) return "";
  if (std::strcmp(function, "cvHandleFailure") == 0) return "CVode";
  if (std::strcmp(function, "cvLsLinSys") == 0) return "cvLsSetup";
  if (std::strcmp(function, "CVodeSetPreconditioner") == 0) return "CVLsSetPreconditioner";
#if SUNDIALS_VERSION_MINOR == 1
  // CVode's failed root functions, which SUNDIALS 6 named after the root
  // check that called them: told apart by the line, read in 7.1.1's cvode.c
  // and cvodes.c (the layer runs on CVODES).
  if (std::strcmp(function, "CVode") == 0 && std::strcmp(base_name(file), "cvode.c") == 0) {
    if (line == 1216) return "cvRcheck1";
    if (line == 1263) return "cvRcheck2";
    if (line == 1301 || line == 1506) return "cvRcheck3";
  }
  if (std::strcmp(function, "CVode") == 0 && std::strcmp(base_name(file), "cvodes.c") == 0) {
    if (line == 3188) return "cvRcheck1";
    if (line == 3235) return "cvRcheck2";
    if (line == 3273 || line == 3531) return "cvRcheck3";
  }
#else
  (void)file;
  (void)line;
#endif
  return function;
}

// Warnings do not reach the error handlers: CVODE hands them to the
// context's logger, which can only write them to a named file. While any
// integrator lives, the context's logger is the layer's, writing to an
// anonymous file whose lines the layer passes on before each error and at the
// end of each of its calls; with none, there is no logger and no descriptor.
struct WarningChannel {
  long users = 0;
  SUNLogger logger = nullptr;
  int fd = -1;
  off_t read = 0;
  char path[48] = {};  // the logger keeps the name
};

inline WarningChannel& warning_channel() {
  static WarningChannel channel;
  return channel;
}

// Where it cannot be had (no descriptor left), warnings are not written.
inline void open_warning_channel(SUNContext ctx) {
  WarningChannel& c = warning_channel();
  if (c.users++ > 0) return;
  const int fd = memfd_create("sundials-warnings", MFD_CLOEXEC);
  if (fd < 0) return;
  std::snprintf(c.path, sizeof c.path, "/proc/self/fd/%d", fd);
  SUNLogger logger = nullptr;
  if (SUNLogger_Create(SUN_COMM_NULL, 0, &logger) != SUN_SUCCESS) {
    close(fd);
    return;
  }
  if (SUNLogger_SetWarningFilename(logger, c.path) != SUN_SUCCESS ||
      SUNContext_SetLogger(ctx, logger) != SUN_SUCCESS) {
    SUNLogger_Destroy(&logger);
    close(fd);
    return;
  }
  c.logger = logger;
  c.fd = fd;
  c.read = 0;
}

// One logged line: "[WARNING][rank R][FILE:LINE][FUNCTION] TEXT".
inline void pass_on_warning(char* line) {
  char* fields[4] = {};
  char* at = line;
  for (char*& field : fields) {
    if (*at != '[') return;
    field = ++at;
    while (*at && *at != ']') ++at;
    if (!*at) return;
    *at++ = '\0';
  }
  if (*at == ' ') ++at;
  char* colon = std::strrchr(fields[2], ':');
  if (colon) *colon = '\0';
  write_sundials_message(active_integrator(), true, module_of(fields[2]), fields[3], at);
}

inline void flush_warnings() {
  WarningChannel& c = warning_channel();
  if (c.fd < 0) return;
  SUNLogger_Flush(c.logger, SUN_LOGLEVEL_WARNING);
  static char text[8192];
  for (;;) {
    const ssize_t got = pread(c.fd, text, sizeof text - 1, c.read);
    if (got <= 0) return;
    text[got] = '\0';
    char* line = text;
    for (char* end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
      *end = '\0';
      pass_on_warning(line);
    }
    const off_t used = line - text;
    // A line longer than the buffer is dropped rather than read forever.
    c.read += used > 0 ? used : got;
    if (used < got && used > 0) continue;
    if (got < static_cast<ssize_t>(sizeof text - 1)) return;
  }
}

inline void close_warning_channel(SUNContext ctx) {
  WarningChannel& c = warning_channel();
  if (c.users == 0 || --c.users > 0) return;
  if (c.fd < 0) return;
  flush_warnings();
  SUNContext_SetLogger(ctx, nullptr);
  SUNLogger_Destroy(&c.logger);
  close(c.fd);
  c.fd = -1;
}

// Messages go to the context and do not name the integrator: the one the
// layer's current call works on is meant.
// SUNDIALS 6's vectors, matrices and solvers reported nothing; SUNDIALS 7's
// argument checks in them do, and the CVODE call that meets their failure
// reports it as before. Only CVODE's own messages become lines.
inline void context_error_handler(int line, const char* function, const char* file,
                                  const char* text, SUNErrCode, void*, SUNContext) {
  if (std::strncmp(base_name(file), "cvode", 5) != 0) return;
  flush_warnings();
  write_sundials_message(active_integrator(), false, module_of(file),
                         function_as_named(function, file, line), text);
}

// The context, reporting through the layer; false when it cannot be had.
inline bool make_context(SUNContext* ctx) {
  if (SUNContext_Create(SUN_COMM_NULL, ctx) != 0) return false;
  SUNContext_ClearErrHandlers(*ctx);
  SUNContext_PushErrHandler(*ctx, context_error_handler, nullptr);
  // Its own logger would print warnings on standard output.
  SUNContext_SetLogger(*ctx, nullptr);
  return true;
}

// The context already reports every integrator's errors; its warnings need
// the channel while the integrator lives.
inline bool route_integrator_messages(SUNContext ctx, void*, IntegratorRecord*) {
  open_warning_channel(ctx);
  return true;
}
inline void release_integrator_messages(SUNContext ctx) { close_warning_channel(ctx); }
// A backward (adjoint) integrator reports through the same context, and its
// warnings through the forward integrator's channel.
inline bool route_backward_messages(void*, IntegratorRecord*) { return true; }

// A context of its own for a batch's integrator on one thread, which reports
// nothing: the batch reports each cell's failure by its result.
inline bool make_quiet_context(SUNContext* ctx) {
  if (SUNContext_Create(SUN_COMM_NULL, ctx) != 0) return false;
  SUNContext_ClearErrHandlers(*ctx);
  return true;
}
inline bool quiet_integrator(void*) { return true; }

#else

// Each integrator has a handler of its own.
inline void integrator_error_handler(int error_code, const char* module, const char* function,
                                     char* text, void* record) {
  write_sundials_message(static_cast<const IntegratorRecord*>(record), error_code == CV_WARNING,
                         module, function, text);
}

inline bool make_context(SUNContext* ctx) { return SUNContext_Create(nullptr, ctx) == 0; }

inline bool route_integrator_messages(SUNContext, void* cvode, IntegratorRecord* record) {
  return CVodeSetErrHandlerFn(cvode, integrator_error_handler, record) == CV_SUCCESS;
}
inline void release_integrator_messages(SUNContext) {}
// A backward (adjoint) integrator reports where its forward one does.
inline bool route_backward_messages(void* cvode, IntegratorRecord* record) {
  return CVodeSetErrHandlerFn(cvode, integrator_error_handler, record) == CV_SUCCESS;
}

// Warnings reach the integrator's handler as they come.
inline void flush_warnings() {}

inline void silent_error_handler(int, const char*, const char*, char*, void*) {}
inline bool make_quiet_context(SUNContext* ctx) { return SUNContext_Create(nullptr, ctx) == 0; }
inline bool quiet_integrator(void* cvode) {
  return CVodeSetErrHandlerFn(cvode, silent_error_handler, nullptr) == CV_SUCCESS;
}

#endif

// Work spaces in reals and integers; 0 where SUNDIALS reports none.
#if SUNDIALS_VERSION_MAJOR >= 7
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
inline void integrator_work_space(void* cvode, long* lrw, long* liw) {
  *lrw = *liw = 0;
  CVodeGetWorkSpace(cvode, lrw, liw);
}
inline void linear_solver_work_space(void* cvode, long* lrw, long* liw) {
  *lrw = *liw = 0;
  CVodeGetLinWorkSpace(cvode, lrw, liw);
}
inline void diag_work_space(void* cvode, long* lrw, long* liw) {
  *lrw = *liw = 0;
  CVDiagGetWorkSpace(cvode, lrw, liw);
}
#if SUNDIALS_VERSION_MAJOR >= 7
#pragma GCC diagnostic pop
#endif

}  // namespace compat
}  // namespace detail
}  // namespace cvode_classic
