#include "host/outputs/Table.h"

#include <algorithm>
#include <cmath>

#include "host/messages.h"

namespace host {

namespace {
constexpr int kColumnWidth = 12;
}  // namespace

Table::Table(int n_components, int derivative_order)
    : n(n_components), derivative(derivative_order) {
  names.push_back("t");
  if (summarised()) {
    names.push_back("min(y)");
    names.push_back("max(y)");
  } else {
    for (int i = 1; i <= n; ++i) names.push_back("y" + std::to_string(i));
  }
  names.push_back("max|y|");
  if (derivative > 0) {
    if (summarised()) {
      names.push_back("max|" + derivative_name("y") + "|");
    } else {
      for (int i = 1; i <= n; ++i) names.push_back(derivative_name("y" + std::to_string(i)));
    }
  }
}

// dy1/dt, d2y1/dt2, ...
std::string Table::derivative_name(const std::string& of) const {
  if (derivative == 1) return "d" + of + "/dt";
  const std::string k = std::to_string(derivative);
  return "d" + k + of + "/dt" + k;
}

std::vector<double> Table::shown(double t, const double* y, double max_norm,
                                 const double* dky) const {
  std::vector<double> values;
  values.reserve(names.size());
  values.push_back(t);
  if (summarised()) {
    const auto [low, high] = std::minmax_element(y, y + n);
    values.push_back(*low);
    values.push_back(*high);
  } else {
    values.insert(values.end(), y, y + n);
  }
  values.push_back(max_norm);
  if (derivative > 0 && dky == nullptr) {
    values.resize(names.size(), std::nan(""));
  } else if (derivative > 0) {
    if (summarised()) {
      double largest = 0.0;
      for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(dky[i]));
      values.push_back(largest);
    } else {
      values.insert(values.end(), dky, dky + n);
    }
  }
  return values;
}

void Table::print_note(FILE* out) const {
  if (summarised())
    std::fprintf(out, "%s\n", format(messages::kSummaryNote, n, kFullWidth).c_str());
}

void Table::print_header(FILE* out) const {
  for (const std::string& name : names) std::fprintf(out, "%*s", kColumnWidth, name.c_str());
  std::fputc('\n', out);
}

void Table::print_row(FILE* out, const std::vector<double>& values) const {
  for (double value : values) {
    if (std::isnan(value))
      std::fprintf(out, "%*s", kColumnWidth, "-");
    else
      std::fprintf(out, "%*.4e", kColumnWidth, value);
  }
  std::fputc('\n', out);
}

void Table::write_csv_header(FILE* out) const {
  std::fputs("t", out);
  for (int i = 1; i <= n; ++i) std::fprintf(out, ",y%d", i);
  std::fputs(",max|y|", out);
  for (int i = 1; derivative > 0 && i <= n; ++i) {
    std::fprintf(out, ",%s", derivative_name("y" + std::to_string(i)).c_str());
  }
  for (const std::string& p : sensitivities) {
    for (int i = 1; i <= n; ++i) std::fprintf(out, ",dy%d/d%s", i, p.c_str());
  }
  if (event_column) std::fputs(",event", out);
  std::fputc('\n', out);
}

void Table::write_csv_row(FILE* out, double t, const double* y, double max_norm, const double* dky,
                          const double* dydp, int event) const {
  // 17 significant digits: the numbers read back exactly.
  std::fprintf(out, "%.17g", t);
  for (int i = 0; i < n; ++i) std::fprintf(out, ",%.17g", y[i]);
  std::fprintf(out, ",%.17g", max_norm);
  for (int i = 0; derivative > 0 && i < n; ++i) {
    if (dky != nullptr)
      std::fprintf(out, ",%.17g", dky[i]);
    else
      std::fputc(',', out);
  }
  const size_t values = sensitivities.size() * static_cast<size_t>(n);
  for (size_t k = 0; k < values; ++k) {
    if (dydp != nullptr)
      std::fprintf(out, ",%.17g", dydp[k]);
    else
      std::fputc(',', out);
  }
  if (event_column) {
    std::fputc(',', out);
    if (event > 0) std::fprintf(out, "%d", event);
  }
  std::fputc('\n', out);
}

}  // namespace host
