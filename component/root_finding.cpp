// Root finding: declaring its optional uses port, holding the problem's root
// functions from setup to free, and the roots found by the last solve.
#include <algorithm>
#include <cstdio>

#include "bridge/callbacks.h"
#include "component/Halvane.h"
#include "component/component_messages.h"

int Halvane::use_root_functions() {
  // A driver that never asks for roots sees only the ports it always saw.
  roots.port.declare(services);
  prop->setProp("RootFinding", 1);
  return 0;
}

void Halvane::get_root_info(int*& values, int& length) {
  values = roots.found.empty() ? nullptr : roots.found.data();
  length = static_cast<int>(roots.found.size());
}

bool Halvane::acquire_root_port() {
  release_root_port();
  // Until a driver asks for roots, setup reads what it always read.
  if (!roots.port.declared() || prop->getProp("RootFinding") == 0) return true;
  return roots.port.acquire(services, component::messages::kRootPortMissing);
}

bool Halvane::attach_root_functions(const CallbackData& f_record) {
  if (roots.port.held() == nullptr) return true;
  roots.g_data = f_record;
  roots.g_data.port = roots.port.held();
  const int nrtfn = roots.port.held()->nrtfn();
  // The integrator refuses a negative count with a line on its error file.
  if (cvode_classic::CVodeRootInit(cvode_mem, nrtfn, my_g, &roots.g_data) != 0) return false;
  roots.found.assign(static_cast<size_t>(nrtfn), 0);
  if (roots.directions.empty()) return true;
  if (static_cast<int>(roots.directions.size()) != nrtfn) {
    std::fprintf(stderr, component::messages::kRootDirectionsCountAtSetup,
                 static_cast<int>(roots.directions.size()), nrtfn);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return false;
  }
  return cvode_classic::CVodeSetRootDirection(cvode_mem, roots.directions.data()) == 0;
}

void Halvane::note_roots(int result) {
  std::fill(roots.found.begin(), roots.found.end(), 0);
  if (result == cvode_classic::ROOT_RETURN && !roots.found.empty()) {
    cvode_classic::CVodeGetRootInfo(cvode_mem, roots.found.data());
  }
}

void Halvane::release_root_port() {
  roots.found.clear();
  roots.g_data.port = nullptr;
  roots.port.release(services);
}
