// Preloaded into halvane-host, it makes OpenBLAS look missing: a dlopen of a
// library whose name holds "openblas" fails; every other one is passed on.
#include <dlfcn.h>

#include <cstring>

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  using Open = void* (*)(const char*, int);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  if (file != nullptr && std::strstr(file, "openblas") != nullptr) return nullptr;
  return real(file, mode);
}
