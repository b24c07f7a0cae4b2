// The offset between the integrator's time and the caller's time: the bridge
// adds it to every time it hands to a problem port. One process-wide value,
// so components integrate one after another, never at the same time.
#pragma once

#include "component/export.h"

extern "C" HALVANE_EXPORT double start_time;
