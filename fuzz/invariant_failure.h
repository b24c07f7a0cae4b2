// Reporting a broken invariant, and tracing the calls made, from a fuzz target: one line on the
// stream that was standard error when the target started (the runs close their own standard
// streams, since the code under test writes a line for every rejected input), then abort, which the
// fuzzer records as a crash.
#pragma once

#include <string>

namespace halvane_fuzz {

// Keeps a copy of standard error; call from LLVMFuzzerInitialize.
void keep_report_stream();
[[noreturn]] void invariant_broken(const std::string& what, const std::string& detail);
// With HALVANE_FUZZ_TRACE set, one line per call made, for replaying a
// reported input by hand; otherwise nothing.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace halvane_fuzz
