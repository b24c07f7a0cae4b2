// Every line of the layer that depends on the SUNDIALS version. The layer is
// written against SUNDIALS 6.4 with the names SUNDIALS 7 keeps (sunrealtype,
// sunbooleantype, the SUNDIALS:: CMake targets); what still differs between
// the two majors is here, and nowhere else in the layer.
//
// A new major version needs, at least:
// - the context: how it is created and whom it reports to (make_context);
// - messages: which handler receives them and whether it names the
//   integrator (route_integrator_messages);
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

#include <cvode/cvode.h>
#include <cvode/cvode_diag.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_config.h>
#include <sundials/sundials_context.h>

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

// Messages go to the context and do not name the integrator: the one the
// layer's current call works on is meant.
inline void context_error_handler(int, const char* function, const char*, const char* text,
                                  SUNErrCode, void*, SUNContext) {
  write_sundials_message(active_integrator(), false, "CVODE", function, text);
}

// The context, reporting through the layer; false when it cannot be had.
inline bool make_context(SUNContext* ctx) {
  if (SUNContext_Create(SUN_COMM_NULL, ctx) != 0) return false;
  SUNContext_ClearErrHandlers(*ctx);
  SUNContext_PushErrHandler(*ctx, context_error_handler, nullptr);
  return true;
}

// The context already reports every integrator's messages.
inline bool route_integrator_messages(void*, IntegratorRecord*) { return true; }

#else

// Each integrator has a handler of its own.
inline void integrator_error_handler(int error_code, const char* module, const char* function,
                                     char* text, void* record) {
  write_sundials_message(static_cast<const IntegratorRecord*>(record), error_code == CV_WARNING,
                         module, function, text);
}

inline bool make_context(SUNContext* ctx) { return SUNContext_Create(nullptr, ctx) == 0; }

inline bool route_integrator_messages(void* cvode, IntegratorRecord* record) {
  return CVodeSetErrHandlerFn(cvode, integrator_error_handler, record) == CV_SUCCESS;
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
