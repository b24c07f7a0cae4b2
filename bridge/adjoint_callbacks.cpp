// The adjoint callbacks: views on the stack over the integrator's storage,
// nothing allocated and nothing copied.
#include "bridge/adjoint_callbacks.h"

#include <type_traits>

#include "bridge/my_cca_vec.h"
#include "bridge/start_time.h"
#include "neo/BadCastMessage.h"
#include "ports/AdjointPort.h"
#include "ports/CallbackData.h"

static_assert(std::is_same<decltype(&my_fB), cvode_classic::CVAdjRhsFn>::value, "my_fB");
static_assert(std::is_same<decltype(&my_fQB), cvode_classic::CVAdjQuadRhsFn>::value, "my_fQB");

namespace {

cca_vec* show(my_cca_vec& view, N_Vector v) {
  cca_vec* as_vec = dynamic_cast<cca_vec*>(&view);
  jcpp::BadCastMessage::checkDynamicCast(as_vec, __FILE__, __LINE__);
  const int n = static_cast<int>(cvode_classic::N_VLength(v));
  view.set_size(n);
  view.put_data(cvode_classic::N_VData(v), n);
  return as_vec;
}

AdjointPort* port_of(const CallbackData* data) { return static_cast<AdjointPort*>(data->port); }

}  // namespace

int my_fB(int N, double t, N_Vector y, N_Vector yB, N_Vector yBdot, void* data) {
  const CallbackData* record = static_cast<const CallbackData*>(data);
  my_cca_vec y_view, yB_view, yBdot_view;
  return port_of(record)->adjoint_rhs(N, t + start_time, show(y_view, y), show(yB_view, yB),
                                      show(yBdot_view, yBdot), record->user_data);
}

int my_fQB(int N, int NqB, double t, N_Vector y, N_Vector yB, N_Vector qBdot, void* data) {
  const CallbackData* record = static_cast<const CallbackData*>(data);
  my_cca_vec y_view, yB_view, qBdot_view;
  return port_of(record)->gradient_integrand(N, NqB, t + start_time, show(y_view, y),
                                             show(yB_view, yB), show(qBdot_view, qBdot),
                                             record->user_data);
}
