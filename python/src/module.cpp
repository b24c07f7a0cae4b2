// The extension module halvane._halvane: the drivers of halvane.solve and
// halvane.run, and, as a component library the framework loads like any
// other, the problem component of Python callables.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <new>

#include "CallableProblem.h"
#include "Integration.h"
#include "OneAtATime.h"
#include "RunFile.h"
#include "Settings.h"
#include "ports/linear_solver_names.h"

namespace py = pybind11;
using namespace halvane_python;

namespace {

// Rows of n values as an (rows, n) array.
py::array_t<double> rows_of(const std::vector<double>& values, int n) {
  const py::ssize_t columns = n;
  const py::ssize_t rows = columns > 0 ? static_cast<py::ssize_t>(values.size()) / columns : 0;
  py::array_t<double> array({rows, columns});
  if (!values.empty())
    std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(double));
  return array;
}

py::array_t<double> vector_of(const std::vector<double>& values) {
  return rows_of(values, 1).attr("reshape")(-1);
}

template <typename T>
T item(const py::dict& d, const char* key, T otherwise) {
  return d.contains(key) && !d[key].is_none() ? d[key].cast<T>() : otherwise;
}

SolveRequest request_of(const py::dict& d) {
  SolveRequest r;
  r.library = item<std::string>(d, "library", "");
  r.class_name = item<std::string>(d, "class_name", "");
  r.entries = item<std::vector<std::pair<std::string, double>>>(d, "entries", {});
  r.component_roots = item<bool>(d, "component_roots", false);
  r.roots_terminal = item<bool>(d, "roots_terminal", false);
  if (r.library.empty()) {
    Callables& c = r.callables;
    c.f = d["f"];
    c.jac = d.contains("jac") ? py::object(d["jac"]) : py::object(py::none());
    c.events = item<std::vector<py::object>>(d, "events", {});
    c.y0 = item<std::vector<double>>(d, "y0", {});
    c.atol = item<std::vector<double>>(d, "atol_values", {});
    c.banded = d.contains("band") && !d["band"].is_none();
    if (c.banded) {
      const auto band = d["band"].cast<std::pair<int, int>>();
      c.mupper = band.first;
      c.mlower = band.second;
    }
    c.row_starts = item<std::vector<long>>(d, "row_starts", {});
    c.columns = item<std::vector<long>>(d, "columns", {});
  }
  r.event_directions = item<std::vector<int>>(d, "event_directions", {});
  r.event_terminal = item<std::vector<bool>>(d, "event_terminal", {});
  r.linear_solver = item<std::string>(d, "linear_solver", "");
  r.has_y0 = d.contains("y0") && !d["y0"].is_none();
  if (r.has_y0) r.y0 = d["y0"].cast<std::vector<double>>();
  r.has_atol = d.contains("atol") && !d["atol"].is_none();
  if (r.has_atol) {
    r.atol = d["atol"].cast<std::vector<double>>();
    r.atol_scalar = item<bool>(d, "atol_scalar", false);
  }
  r.t0 = d["t0"].cast<double>();
  r.t_end = d["t_end"].cast<double>();
  r.t_eval = item<std::vector<double>>(d, "t_eval", {});
  r.t0_in_output = item<bool>(d, "t0_in_output", false);
  r.derivative = item<int>(d, "derivative", 0);
  // (path, key, value): each property as a driver names it.
  for (const py::handle s : d["settings"]) {
    const auto t = s.cast<py::tuple>();
    add_setting(r.settings, t[1].cast<std::string>(), t[2], t[0].cast<std::string>());
  }
  r.lib_dirs = item<std::vector<std::string>>(d, "lib_dirs", {});
  r.working_directory = item<std::string>(d, "working_directory", ".");
  return r;
}

py::dict solve(const py::dict& given) {
  SolveRequest request = request_of(given);
  const auto lock = one_at_a_time();
  const SolveOutcome outcome = integrate(request);
  py::dict out;
  out["status"] = outcome.status;
  out["message"] = outcome.message;
  out["t"] = vector_of(outcome.t);
  out["y"] = rows_of(outcome.y, outcome.n);
  if (request.derivative > 0) out["dky"] = rows_of(outcome.dky, outcome.n);
  py::list t_events, y_events;
  for (size_t i = 0; i < outcome.t_events.size(); ++i) {
    t_events.append(vector_of(outcome.t_events[i]));
    y_events.append(rows_of(outcome.y_events[i], outcome.n));
  }
  out["t_events"] = t_events;
  out["y_events"] = y_events;
  py::dict stats;
  for (const auto& [name, value] : outcome.counters) stats[py::str(name)] = value;
  for (const auto& [name, value] : outcome.reals) stats[py::str(name)] = value;
  out["stats"] = stats;
  return out;
}

py::dict read_results(const std::string& path) {
  Hdf5Contents contents;
  std::string error;
  if (!read_hdf5(path, contents, error)) throw std::runtime_error(error);
  py::dict out;
  out["t"] = vector_of(contents.t);
  out["y"] = rows_of(contents.y, contents.n);
  out["max_norm"] = vector_of(contents.max_norm);
  if (contents.derivative > 0) {
    out["dky"] = rows_of(contents.dky, contents.n);
    out["derivative"] = contents.derivative;
  }
  py::dict stats, texts;
  for (const auto& [name, value] : contents.counters) stats[py::str(name)] = value;
  for (const auto& [name, value] : contents.reals) stats[py::str(name)] = value;
  for (const auto& [name, value] : contents.texts) texts[py::str(name)] = value;
  out["stats"] = stats;
  out["texts"] = texts;
  return out;
}

py::tuple run(const std::string& run_file, const std::string& h5_path, const std::string& csv_path,
              const std::vector<std::string>& lib_dirs) {
  RunRequest request{run_file, h5_path, csv_path, lib_dirs};
  RunStatus status;
  const auto lock = one_at_a_time();
  {
    py::gil_scoped_release released;
    status = run_host(request);
  }
  return py::make_tuple(status.status, status.failure, status.rank);
}

// Each linear solver's word and the type of the problem port it takes, in
// the solver's own table order.
py::list linear_solvers_table() {
  py::list rows;
  linear_solvers::Rows::for_each([&](auto row) {
    rows.append(py::make_tuple(decltype(row)::word, decltype(row)::port_type));
  });
  return rows;
}

}  // namespace

PYBIND11_MODULE(_halvane, m) {
  m.doc() = "The drivers behind halvane.solve and halvane.run.";
  m.def("solve", &solve, py::arg("request"));
  m.def("run", &run, py::arg("run_file"), py::arg("h5_path"), py::arg("csv_path"),
        py::arg("lib_dirs"));
  m.def("is_ensemble", &is_ensemble, py::arg("run_file"));
  m.def("read_results", &read_results, py::arg("path"));
  m.def("linear_solvers", &linear_solvers_table);
}

// What the framework's loader looks for in a component library.
extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[] = {"create_CallableProblem CallableProblem", nullptr};
  return list;
}

extern "C" __attribute__((visibility("default"))) neo::cca::Component* create_CallableProblem() {
  return new (std::nothrow) CallableProblem();
}
