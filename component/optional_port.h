// A uses port the component declares only when a driver asks for its feature,
// so that setServices declares what it always declared, and holds from a
// setup to the next free: root functions, Jacobian-times-vector, the MPI
// service and KLU's sparse port.
#pragma once

#include <cstdio>

#include "neo/Services.h"

template <class Port>
class OptionalPort {
 public:
  constexpr OptionalPort(const char* name, const char* type) : name_(name), type_(type) {}

  const char* name() const { return name_; }
  // Whether a driver asked for it.
  bool declared() const { return declared_; }
  Port* held() const { return held_; }
  // The held port, for a reader that keeps it in a record of its own.
  Port*& slot() { return held_; }

  // The first call registers the uses port with the framework; later ones
  // change nothing.
  void declare(neo::cca::Services* services) {
    if (!declared_ && services != nullptr) services->registerUsesPort(name_, type_);
    declared_ = true;
  }

  // The connected port, narrowed: true when it is there and of its type.
  // Otherwise what getPort gave goes back, the line `missing` is written on
  // standard error, nothing is held and the result is false.
  bool acquire(neo::cca::Services* services, const char* missing) {
    release(services);
    neo::cca::Port* port = services != nullptr ? services->getPort(name_) : nullptr;
    held_ = port != nullptr ? dynamic_cast<Port*>(port) : nullptr;
    if (held_ != nullptr) return true;
    // A port of another type was taken, so it goes back.
    if (port != nullptr) services->releasePort(name_);
    std::fprintf(stderr, "%s\n", missing);
    std::fflush(stderr);
    return false;
  }

  // The held port, if any, goes back to the framework, once, and is forgotten.
  void release(neo::cca::Services* services) {
    if (held_ == nullptr) return;
    if (services != nullptr) services->releasePort(name_);
    held_ = nullptr;
  }

 private:
  const char* name_;
  const char* type_;
  bool declared_ = false;
  Port* held_ = nullptr;
};
