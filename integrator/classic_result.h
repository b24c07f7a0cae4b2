// SUNDIALS' results of CVode as classic ones (integrator/classic_codes.h).
#pragma once

namespace cvode_classic {

// The right-hand-side failures cannot come from a classic f, which has no
// result: there they follow a callback's exception, which the caller
// receives instead; a batch cell's f reports them itself.
int classic_result(int flag);

}  // namespace cvode_classic
