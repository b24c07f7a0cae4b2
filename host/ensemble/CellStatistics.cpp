#include "host/ensemble/CellStatistics.h"

#include "integrator/classic_codes.h"

namespace host {

void read_cell_statistics(PropObj& prop, double* out) {
  long* iopt = nullptr;
  int length = 0;
  const bool counted =
      prop.getProp("iopt", iopt, &length) == 0 && iopt != nullptr && length > cvode_classic::NETF;
  const int entries[kCellStatistics] = {cvode_classic::NST, cvode_classic::NETF,
                                        cvode_classic::NCFN};
  for (int k = 0; k < kCellStatistics; ++k) {
    out[k] = counted ? static_cast<double>(iopt[entries[k]]) : 0.0;
  }
}

bool gather_cell_statistics(Parallel* parallel, long cells, long first, std::vector<double>& local,
                            std::vector<double>& whole, std::string& error) {
  if (parallel == nullptr) {
    whole.swap(local);
    return true;
  }
  std::vector<long> indices(local.size());
  for (size_t k = 0; k < indices.size(); ++k) {
    indices[k] = first * kCellStatistics + static_cast<long>(k);
  }
  if (!parallel->set_shares(cells * kCellStatistics, indices, error)) return false;
  parallel->gather(local.data(), whole);
  return true;
}

}  // namespace host
