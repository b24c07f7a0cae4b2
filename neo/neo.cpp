// Key functions of the framework interfaces, the cast check and the parameter
// records: compiled once, into the shared interface library.
#include <cstdio>
#include <cstdlib>

#include "neo/BadCastMessage.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Parameters.h"
#include "neo/Port.h"
#include "neo/Services.h"

namespace neo {
namespace cca {
Port::~Port() = default;
Component::~Component() = default;
ComponentRelease::~ComponentRelease() = default;
Services::~Services() = default;
}  // namespace cca
}  // namespace neo

namespace jcpp {
void BadCastMessage::reportBadCast(const char* file, int line) {
  std::fprintf(stderr, "Bad dynamic cast at %s:%d\n", file ? file : "(unknown)", line);
  std::fflush(stderr);
  std::abort();
}
}  // namespace jcpp

namespace {
std::string copy_of(const char* s) { return s ? std::string(s) : std::string(); }
}  // namespace

IntParameter::IntParameter(const char* n, const char* d, const char* l, int v, int lo, int hi)
    : name(copy_of(n)),
      description(copy_of(d)),
      label(copy_of(l)),
      value(v),
      lower(lo),
      upper(hi) {}
IntParameter::~IntParameter() = default;

DoubleParameter::DoubleParameter(const char* n, const char* d, const char* l, double v, double lo,
                                 double hi)
    : name(copy_of(n)),
      description(copy_of(d)),
      label(copy_of(l)),
      value(v),
      lower(lo),
      upper(hi) {}
DoubleParameter::~DoubleParameter() = default;

BoolParameter::BoolParameter(const char* n, const char* d, const char* l, bool v)
    : name(copy_of(n)), description(copy_of(d)), label(copy_of(l)), value(v) {}
BoolParameter::~BoolParameter() = default;

StringParameter::StringParameter(const char* n, const char* d, const char* l, const char* v)
    : name(copy_of(n)),
      description(copy_of(d)),
      label(copy_of(l)),
      text(copy_of(v)),
      value(text.c_str()) {}
StringParameter::~StringParameter() = default;
