// The sensitivity callback shows the integrator's vectors through views made
// at setup: on the hot path nothing is allocated and nothing copied.
#include "bridge/sensitivity_callbacks.h"

#include <new>
#include <type_traits>

#include "bridge/start_time.h"
#include "neo/BadCastMessage.h"
#include "ports/SensitivityPort.h"

static_assert(std::is_same<decltype(&my_fS), cvode_classic::CVSensRhsFn>::value, "my_fS");

bool SensitivityCallbackData::make_views(int count) {
  Ns = 0;
  views.reset(new (std::nothrow) my_cca_vec[2 * static_cast<size_t>(count)]);
  shown.reset(new (std::nothrow) cca_vec*[2 * static_cast<size_t>(count)]);
  if (!views || !shown) return false;
  for (int k = 0; k < 2 * count; ++k) {
    shown[k] = dynamic_cast<cca_vec*>(&views[k]);
    jcpp::BadCastMessage::checkDynamicCast(shown[k], __FILE__, __LINE__);
  }
  Ns = count;
  return true;
}

namespace {

void show(my_cca_vec& view, N_Vector v) {
  const int n = static_cast<int>(cvode_classic::N_VLength(v));
  view.set_size(n);
  view.put_data(cvode_classic::N_VData(v), n);
}

}  // namespace

int my_fS(int N, int Ns, double t, N_Vector y, N_Vector ydot, N_Vector* yS, N_Vector* ySdot,
          void* fS_data, N_Vector, N_Vector) {
  SensitivityCallbackData* data = static_cast<SensitivityCallbackData*>(fS_data);
  my_cca_vec y_view, ydot_view;
  show(y_view, y);
  show(ydot_view, ydot);
  for (int i = 0; i < Ns; ++i) {
    show(data->views[i], yS[i]);
    show(data->views[Ns + i], ySdot[i]);
  }
  cca_vec* y_vec = dynamic_cast<cca_vec*>(&y_view);
  cca_vec* ydot_vec = dynamic_cast<cca_vec*>(&ydot_view);
  return static_cast<SensitivityPort*>(data->f_record.port)
      ->sens_rhs(N, Ns, t + start_time, y_vec, ydot_vec, data->shown.get(),
                 data->shown.get() + Ns, data->plist, data->f_record.user_data);
}
