// The offset between the integrator's time and the caller's time: the bridge
// adds it to every time it hands to a problem port. One process-wide value,
// so components integrate one after another, never at the same time.
#pragma once

// Defined and exported by the component library, beside its entry points.
extern "C" __attribute__((visibility("default"))) double start_time;
