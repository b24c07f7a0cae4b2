#include "Settings.h"

#include <climits>

#include "host/messages.h"
#include "host/runfile/NearestName.h"
#include "host/runfile/RunPlan.h"
#include "host/runfile/SolverKeys.h"

namespace py = pybind11;

namespace halvane_python {

namespace {

constexpr const char* kFile = "halvane.solve";

[[noreturn]] void fail(const std::string& path, const std::string& text, bool type = false) {
  const std::string line = host::format(host::messages::kInFile, kFile, path.c_str(), text.c_str());
  if (type) throw py::type_error(line);
  throw py::value_error(line);
}

[[noreturn]] void unknown(const std::string& given, const std::string& path,
                          const std::vector<std::string>& known) {
  const std::string near = host::nearest_name(given, known);
  fail(path, near.empty() ? std::string(host::messages::kUnknownKey)
                          : host::format(host::messages::kUnknownKeyNear, near.c_str()));
}

[[noreturn]] void wrong_type(py::handle value, const std::string& path, const char* expected) {
  const std::string got = py::str(py::type::of(value).attr("__name__"));
  fail(path, host::format(host::messages::kWrongType, expected, got.c_str()), true);
}

bool is_int(py::handle value) {
  return py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value);
}

long whole(py::handle value, const std::string& path) {
  if (!is_int(value)) wrong_type(value, path, host::messages::kinds::kInteger);
  const long long number = value.cast<long long>();
  if (number < INT_MIN || number > INT_MAX) fail(path, host::messages::kIntRange);
  return static_cast<long>(number);
}

double real(py::handle value, const std::string& path) {
  if (!py::isinstance<py::float_>(value) && !is_int(value)) {
    wrong_type(value, path, host::messages::kinds::kFloat);
  }
  return value.cast<double>();
}

}  // namespace

void add_setting(std::vector<Setting>& settings, const std::string& key, py::handle value,
                 const std::string& path) {
  Setting s;
  s.key = key;
  s.path = path;
  switch (host::solver_key_type(key)) {
    case host::KeyType::Unknown:
      unknown(key, path, host::solver_key_names());
    case host::KeyType::Table: {
      if (!py::isinstance<py::dict>(value)) wrong_type(value, path, "a dict");
      const bool integers = key == "iopt";
      for (const auto& [index_handle, entry] : value.cast<py::dict>()) {
        const std::string index = py::str(index_handle);
        Setting e = s;
        e.index = index;
        e.path = path + "." + index;
        if (!host::known_index(key, index)) unknown(index, e.path, host::index_names(key));
        if (integers) {
          e.kind = static_cast<int>(host::SettingKind::IndexedInteger);
          e.integer = whole(entry, e.path);
        } else {
          e.kind = static_cast<int>(host::SettingKind::IndexedReal);
          e.real = real(entry, e.path);
        }
        settings.push_back(e);
      }
      return;
    }
    case host::KeyType::Word:
      if (!py::isinstance<py::str>(value)) wrong_type(value, path, host::messages::kinds::kString);
      s.kind = static_cast<int>(host::SettingKind::Word);
      s.word = value.cast<std::string>();
      break;
    case host::KeyType::Flag:
      s.kind = static_cast<int>(host::SettingKind::Integer);
      if (py::isinstance<py::bool_>(value)) {
        s.integer = value.cast<bool>() ? 1 : 0;
        break;
      }
      if (!is_int(value)) wrong_type(value, path, host::messages::kinds::kBooleanOrInteger);
      s.integer = whole(value, path);
      break;
    case host::KeyType::Integer:
      s.kind = static_cast<int>(host::SettingKind::Integer);
      s.integer = whole(value, path);
      break;
    case host::KeyType::Real:
      s.kind = static_cast<int>(host::SettingKind::Real);
      s.real = real(value, path);
      break;
    case host::KeyType::Array: {
      // A list, a tuple or a NumPy array of numbers; empty stands for none.
      if (py::isinstance<py::str>(value) || !py::isinstance<py::sequence>(value))
        wrong_type(value, path, host::messages::kinds::kArray);
      s.kind = static_cast<int>(host::SettingKind::Reals);
      long k = 0;
      for (py::handle element : value.cast<py::sequence>())
        s.reals.push_back(real(element, path + "[" + std::to_string(k++) + "]"));
      break;
    }
  }
  settings.push_back(s);
}

}  // namespace halvane_python
