// Reading a run file: TOML, checked key by key against what the host knows,
// so that a misspelt key or a value of the wrong type stops the run with the
// file, the line and the key instead of being ignored.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

// The parser reports errors as results, not exceptions; header-only, so that
// this setting cannot disagree with a compiled copy of the library.
#define TOML_EXCEPTIONS 0
#define TOML_HEADER_ONLY 1
#include <toml++/toml.h>

#include "host/messages.h"
#include "host/runfile/NearestName.h"
#include "host/runfile/RunPlan.h"
#include "host/runfile/SolverKeys.h"

namespace host {

namespace {

// Output times are held in memory; a mistyped count must not exhaust it.
constexpr long kMaxOutputs = 10000000;
// A grid's plot has one row of panels per time: more would not be readable.
constexpr int kMaxPlotTimes = 8;
// Nor may a file that is no run file (a device, a log) be read without end.
constexpr int kMaxRunFileMiB = 64;
constexpr size_t kMaxRunFileBytes = static_cast<size_t>(kMaxRunFileMiB) << 20;

int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
int line_of(const toml::key& key) { return static_cast<int>(key.source().begin.line); }

// A table's entries in the order of the file (toml++ keeps them sorted by
// key), so that the first fault reported is the first one in the file.
std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& t) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (auto&& [key, value] : t) entries.emplace_back(&key, &value);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position& pa = a.first->source().begin;
    const toml::source_position& pb = b.first->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

const char* kind_of(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return messages::kinds::kTable;
    case toml::node_type::array:
      return messages::kinds::kArray;
    case toml::node_type::string:
      return messages::kinds::kString;
    case toml::node_type::integer:
      return messages::kinds::kInteger;
    case toml::node_type::floating_point:
      return messages::kinds::kFloat;
    case toml::node_type::boolean:
      return messages::kinds::kBoolean;
    case toml::node_type::date:
      return messages::kinds::kDate;
    case toml::node_type::time:
      return messages::kinds::kTime;
    case toml::node_type::date_time:
      return messages::kinds::kDateTime;
    default:
      return messages::kinds::kNothing;
  }
}

// Reports against one run file.
class Checker {
 public:
  Checker(RunPlan& plan, std::string& error) : plan(plan), error(error) {}

  bool fail(int line, const std::string& key, const std::string& text) {
    error = at(plan, line, key, text);
    return false;
  }
  bool wrong_type(const toml::node& node, const std::string& key, const char* expected) {
    return fail(line_of(node), key, format(messages::kWrongType, expected, kind_of(node)));
  }
  // An unknown key, with the known one nearest it when there is one.
  bool unknown(const toml::key& key, const std::string& path,
               const std::vector<std::string>& known) {
    const std::string near = nearest_name(std::string(key.str()), known);
    return fail(line_of(key), path,
                near.empty() ? std::string(messages::kUnknownKey)
                             : format(messages::kUnknownKeyNear, near.c_str()));
  }

  const toml::table* table(const toml::node& node, const std::string& key) {
    const toml::table* t = node.as_table();
    if (t == nullptr) wrong_type(node, key, messages::kinds::kTable);
    return t;
  }

  bool number(const toml::node& node, const std::string& key, double& out) {
    if (const auto* i = node.as_integer()) {
      out = static_cast<double>(i->get());
      return true;
    }
    if (const auto* f = node.as_floating_point()) {
      out = f->get();
      return true;
    }
    return wrong_type(node, key, messages::kinds::kNumber);
  }

  bool finite(const toml::node& node, const std::string& key, double& out) {
    if (!number(node, key, out)) return false;
    if (!std::isfinite(out)) return fail(line_of(node), key, messages::kNotFinite);
    return true;
  }

  bool numbers(const toml::node& node, const std::string& key, NumberList& out,
               bool scalar_allowed) {
    out.given = true;
    out.line = line_of(node);
    if (scalar_allowed && !node.is_array()) {
      out.scalar = true;
      out.values.resize(1);
      return finite(node, key, out.values[0]);
    }
    const toml::array* array = node.as_array();
    if (array == nullptr) {
      return wrong_type(node, key,
                        scalar_allowed ? messages::kinds::kNumberOrArray : messages::kinds::kArray);
    }
    if (array->empty()) return fail(line_of(node), key, messages::kEmptyList);
    for (const toml::node& element : *array) {
      double value = 0.0;
      if (!finite(element, key, value)) return false;
      out.values.push_back(value);
    }
    return true;
  }

  bool whole(const toml::node& node, const std::string& key, long& out) {
    const auto* i = node.as_integer();
    if (i == nullptr) return wrong_type(node, key, messages::kinds::kInteger);
    out = static_cast<long>(i->get());
    return true;
  }

  bool libraries(const toml::node& node) {
    const toml::array* array = node.as_array();
    if (array == nullptr) return wrong_type(node, "libraries", messages::kinds::kArray);
    if (array->empty()) return fail(line_of(node), "libraries", messages::kEmptyList);
    for (const toml::node& element : *array) {
      const auto* name = element.as_string();
      if (name == nullptr) return wrong_type(element, "libraries", messages::kinds::kString);
      // The loader takes a C string: the name would end at the NUL.
      if (name->get().find('\0') != std::string::npos)
        return fail(line_of(element), "libraries", messages::kNulInName);
      plan.libraries.push_back({name->get(), line_of(element)});
    }
    return true;
  }

  bool instances(const toml::node& node) {
    const toml::table* t = table(node, "instances");
    if (t == nullptr) return false;
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      const std::string path = "instances." + name;
      if (name.empty() || name.find('.') != std::string::npos) {
        return fail(line_of(key), path, messages::kNotInstanceName);
      }
      if (name == "host") return fail(line_of(key), path, messages::kReservedInstance);
      const auto* class_name = value.as_string();
      if (class_name == nullptr) return wrong_type(value, path, messages::kinds::kString);
      plan.instances.push_back({name, class_name->get(), line_of(key)});
    }
    return true;
  }

  static bool split(const std::string& text, PortName& out) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
    out.instance = text.substr(0, dot);
    out.port = text.substr(dot + 1);
    return true;
  }

  bool connections(const toml::node& node) {
    const toml::table* t = table(node, "connections");
    if (t == nullptr) return false;
    plan.connections_line = line_of(node);
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      ConnectionEntry entry;
      entry.key = "connections.\"" + std::string(key.str()) + "\"";
      entry.line = line_of(key);
      if (!split(std::string(key.str()), entry.uses)) {
        return fail(entry.line, entry.key, messages::kNotPortName);
      }
      const auto* provides = value.as_string();
      if (provides == nullptr) return wrong_type(value, entry.key, messages::kinds::kString);
      if (!split(provides->get(), entry.provides)) {
        return fail(line_of(value), entry.key, messages::kNotPortName);
      }
      plan.connections.push_back(entry);
    }
    return true;
  }

  bool indexed(const std::string& key, const toml::node& node) {
    const std::string path = "solver." + key;
    const toml::table* t = table(node, path);
    if (t == nullptr) return false;
    for (const auto& [index_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& index = *index_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(index.str());
      const std::string entry_path = path + "." + name;
      if (!known_index(key, name)) return unknown(index, entry_path, index_names(key));
      SolverSetting setting;
      setting.key = key;
      setting.index = name;
      setting.path = entry_path;
      setting.line = line_of(index);
      if (key == "iopt") {
        setting.kind = SettingKind::IndexedInteger;
        if (!whole(value, entry_path, setting.integer)) return false;
      } else {
        setting.kind = SettingKind::IndexedReal;
        const auto* real = value.as_floating_point();
        if (real == nullptr) return wrong_type(value, entry_path, messages::kinds::kFloat);
        setting.real = real->get();
      }
      plan.solver.push_back(setting);
    }
    return true;
  }

  bool solver(const toml::node& node) {
    const toml::table* t = table(node, "solver");
    if (t == nullptr) return false;
    plan.solver_line = line_of(node);
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      SolverSetting setting;
      setting.key = name;
      setting.path = "solver." + name;
      setting.line = line_of(key);
      switch (solver_key_type(name)) {
        case KeyType::Unknown:
          return unknown(key, setting.path, solver_key_names());
        case KeyType::Table:
          if (!indexed(name, value)) return false;
          continue;
        case KeyType::Array: {
          // An empty array stands for none, as in the store.
          setting.kind = SettingKind::Reals;
          const toml::array* array = value.as_array();
          if (array == nullptr) return wrong_type(value, setting.path, messages::kinds::kArray);
          for (const toml::node& element : *array) {
            double entry = 0.0;
            if (!finite(element, setting.path, entry)) return false;
            setting.reals.push_back(entry);
          }
          break;
        }
        case KeyType::Word: {
          const auto* word = value.as_string();
          if (word == nullptr) return wrong_type(value, setting.path, messages::kinds::kString);
          setting.kind = SettingKind::Word;
          setting.word = word->get();
          break;
        }
        case KeyType::Flag:
          if (const auto* flag = value.as_boolean()) {
            setting.kind = SettingKind::Integer;
            setting.integer = flag->get() ? 1 : 0;
            break;
          }
          if (!value.is_integer()) {
            return wrong_type(value, setting.path, messages::kinds::kBooleanOrInteger);
          }
          [[fallthrough]];
        case KeyType::Integer:
          setting.kind = SettingKind::Integer;
          if (!whole(value, setting.path, setting.integer)) return false;
          if (setting.integer < INT_MIN || setting.integer > INT_MAX) {
            return fail(setting.line, setting.path, messages::kIntRange);
          }
          break;
        case KeyType::Real: {
          const auto* real = value.as_floating_point();
          if (real == nullptr) return wrong_type(value, setting.path, messages::kinds::kFloat);
          setting.kind = SettingKind::Real;
          setting.real = real->get();
          // The output times are checked against t0, which must be a number.
          if (setting.key == "t0" && !std::isfinite(setting.real)) {
            return fail(line_of(value), setting.path, messages::kNotFinite);
          }
          break;
        }
      }
      plan.solver.push_back(setting);
    }
    return true;
  }

  bool problem(const toml::node& node) {
    const toml::table* t = table(node, "problem");
    if (t == nullptr) return false;
    plan.problem_line = line_of(node);
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      ProblemEntry entry;
      entry.key = std::string(key.str());
      entry.line = line_of(key);
      if (!number(value, "problem." + entry.key, entry.value)) return false;
      plan.problem.push_back(entry);
    }
    return true;
  }

  bool initial(const toml::node& node) {
    const toml::table* t = table(node, "initial");
    if (t == nullptr) return false;
    plan.initial_line = line_of(node);
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      if (name == "y") {
        if (!numbers(value, "initial.y", plan.y0, false)) return false;
      } else if (name == "atol") {
        if (!numbers(value, "initial.atol", plan.atol, true)) return false;
      } else {
        return unknown(key, "initial." + name, {"y", "atol"});
      }
    }
    return true;
  }

  // geometric = { first, factor, count } or linear = { first, step, count }.
  bool series(const std::string& name, const toml::node& node) {
    const std::string path = "output." + name;
    const toml::table* t = table(node, path);
    if (t == nullptr) return false;
    const char* ratio_key = name == "geometric" ? "factor" : "step";
    for (const auto& entry : in_file_order(*t)) {
      const toml::key& key = *entry.first;
      if (key.str() != "first" && key.str() != "count" && key.str() != ratio_key) {
        return unknown(key, path + "." + std::string(key.str()), {"first", ratio_key, "count"});
      }
    }
    double first = 0.0, ratio = 0.0;
    long count = 0;
    const int line = line_of(node);
    for (const char* key : {"first", ratio_key, "count"}) {
      if (!t->contains(key)) return fail(line, path + "." + key, messages::kMissingValue);
    }
    const toml::node& ratio_node = *t->get(ratio_key);
    if (!finite(*t->get("first"), path + ".first", first)) return false;
    if (!finite(ratio_node, path + "." + ratio_key, ratio)) return false;
    if (!whole(*t->get("count"), path + ".count", count)) return false;
    if (count < 1)
      return fail(line_of(*t->get("count")), path + ".count", messages::kCountTooSmall);
    if (count > kMaxOutputs) {
      return fail(line_of(*t->get("count")), path + ".count",
                  format(messages::kCountTooLarge, kMaxOutputs));
    }
    if (name == "geometric" && !(ratio > 0.0)) {
      return fail(line_of(ratio_node), path + ".factor", messages::kNotPositive);
    }
    if (name == "linear" && ratio == 0.0) {
      return fail(line_of(ratio_node), path + ".step", messages::kZeroStep);
    }
    // Each time from its own power or product, so that errors do not accumulate.
    for (long k = 0; k < count; ++k) {
      const double kd = static_cast<double>(k);
      plan.times.push_back(name == "geometric" ? first * std::pow(ratio, kd) : first + kd * ratio);
    }
    plan.log_time = name == "geometric";
    return true;
  }

  bool output(const toml::node& node) {
    const toml::table* t = table(node, "output");
    if (t == nullptr) return false;
    plan.output_line = line_of(node);
    bool series_given = false;
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      const std::string path = "output." + name;
      if (name == "times" || name == "geometric" || name == "linear") {
        if (series_given) return fail(line_of(key), path, messages::kOneSeries);
        series_given = true;
        plan.times_key = path;
        plan.times_line = line_of(key);
        if (name == "times") {
          NumberList list;
          if (!numbers(value, path, list, false)) return false;
          plan.times = list.values;
        } else if (!series(name, value)) {
          return false;
        }
      } else if (name == "window_start") {
        plan.has_window = true;
        if (!finite(value, path, plan.window_start)) return false;
      } else if (name == "plot_times") {
        NumberList list;
        if (!numbers(value, path, list, false)) return false;
        if (list.values.size() > static_cast<size_t>(kMaxPlotTimes)) {
          return fail(line_of(value), path, format(messages::kTooManyPlotTimes, kMaxPlotTimes));
        }
        plan.plot_times = list.values;
        plan.plot_times_line = line_of(key);
      } else if (name == "derivative") {
        long order = 0;
        if (!whole(value, path, order)) return false;
        if (order < 1 || order > INT_MAX) {
          return fail(line_of(value), path, messages::kDerivativeOrder);
        }
        plan.derivative = static_cast<int>(order);
      } else {
        return unknown(
            key, path,
            {"times", "geometric", "linear", "window_start", "derivative", "plot_times"});
      }
    }
    if (!series_given) return fail(plan.output_line, "output", messages::kNeedSeries);
    return true;
  }

  // [ensemble]: cells, a positive integer; threads, an integer 0 or more, and
  // balance, a boolean, which make it a batch.
  bool ensemble(const toml::node& node) {
    const toml::table* t = table(node, "ensemble");
    if (t == nullptr) return false;
    plan.ensemble_line = line_of(node);
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const std::string path = "ensemble." + std::string(key.str());
      if (key.str() == "threads") {
        const auto* threads = value_ptr->as_integer();
        if (threads == nullptr) return wrong_type(*value_ptr, path, messages::kinds::kInteger);
        if (threads->get() < 0) return fail(line_of(key), path, messages::kNegativeCount);
        if (threads->get() > INT_MAX) return fail(line_of(key), path, messages::kIntRange);
        plan.ensemble_threads = static_cast<int>(threads->get());
        plan.ensemble_batch = true;
        continue;
      }
      if (key.str() == "balance") {
        const auto* balance = value_ptr->as_boolean();
        if (balance == nullptr) return wrong_type(*value_ptr, path, messages::kinds::kBoolean);
        plan.ensemble_balance = balance->get();
        plan.ensemble_batch = true;
        continue;
      }
      if (key.str() != "cells") return unknown(key, path, {"cells", "threads", "balance"});
      const auto* cells = value_ptr->as_integer();
      if (cells == nullptr)
        return wrong_type(*value_ptr, "ensemble.cells", messages::kinds::kInteger);
      if (cells->get() < 1) return fail(line_of(key), "ensemble.cells", messages::kCountTooSmall);
      if (cells->get() > INT_MAX) return fail(line_of(key), "ensemble.cells", messages::kIntRange);
      plan.ensemble_cells = cells->get();
    }
    if (plan.ensemble_cells == 0)
      return fail(plan.ensemble_line, "ensemble.cells", messages::kMissingValue);
    return true;
  }

  bool events(const toml::node& node) {
    const toml::table* t = table(node, "events");
    if (t == nullptr) return false;
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      const std::string path = "events." + name;
      if (name == "roots") {
        const auto* port = value.as_string();
        if (port == nullptr) return wrong_type(value, path, messages::kinds::kString);
        if (!split(port->get(), plan.events.roots)) {
          return fail(line_of(value), path, messages::kNotPortName);
        }
        plan.events.has_roots = true;
        plan.events.roots_line = line_of(key);
      } else if (name == "terminal") {
        const auto* flag = value.as_boolean();
        if (flag == nullptr) return wrong_type(value, path, messages::kinds::kBoolean);
        plan.events.terminal = flag->get();
        plan.events.terminal_line = line_of(key);
      } else if (name == "directions") {
        if (!directions(value, path)) return false;
        plan.events.directions_line = line_of(key);
      } else if (name == "action") {
        const toml::array* list = value.as_array();
        if (list == nullptr) return wrong_type(value, path, messages::kinds::kArray);
        plan.events.actions_line = line_of(key);
        for (const toml::node& element : *list) {
          if (!action(element, path)) return false;
        }
      } else {
        return unknown(key, path, {"roots", "terminal", "directions", "action"});
      }
    }
    if (!plan.events.actions.empty() && !plan.events.has_roots) {
      return fail(plan.events.actions_line, "events.action", messages::kActionsNeedRoots);
    }
    if (!plan.events.actions.empty() && plan.events.terminal) {
      return fail(plan.events.terminal_line, "events.terminal", messages::kTerminalWithActions);
    }
    return true;
  }

  bool directions(const toml::node& value, const std::string& path) {
    const toml::array* list = value.as_array();
    if (list == nullptr) return wrong_type(value, path, messages::kinds::kArray);
    for (const toml::node& element : *list) {
      const auto* word = element.as_string();
      if (word == nullptr) return wrong_type(element, path, messages::kinds::kString);
      const std::string& w = word->get();
      const int direction = w == "rising" ? 1 : w == "falling" ? -1 : w == "both" ? 0 : 2;
      if (direction == 2) return fail(line_of(element), path, messages::kDirectionWord);
      plan.events.directions.push_back(direction);
    }
    return true;
  }

  // A count from 1 under `key` of an action.
  bool ordinal(const toml::node& value, const std::string& path, int& out) {
    long number = 0;
    if (!whole(value, path, number)) return false;
    if (number < 1) return fail(line_of(value), path, messages::kNumberTooSmall);
    if (number > INT_MAX) return fail(line_of(value), path, messages::kIntRange);
    out = static_cast<int>(number);
    return true;
  }

  bool action(const toml::node& node, const std::string& path) {
    const toml::table* t = table(node, path);
    if (t == nullptr) return false;
    EventAction action;
    action.line = line_of(node);
    int effects = 0;
    bool root_given = false, component_given = false;
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      const std::string at_key = path + "." + name;
      if (name == "root") {
        if (!ordinal(value, at_key, action.root)) return false;
        root_given = true;
      } else if (name == "component") {
        if (!ordinal(value, at_key, action.component)) return false;
        component_given = true;
      } else if (name == "set" || name == "scale") {
        if (!finite(value, at_key, action.value)) return false;
        action.kind = name == "set" ? EventAction::Kind::Set : EventAction::Kind::Scale;
        ++effects;
      } else if (name == "stop") {
        const auto* flag = value.as_boolean();
        if (flag == nullptr) return wrong_type(value, at_key, messages::kinds::kBoolean);
        if (!flag->get()) return fail(line_of(value), at_key, messages::kStopIsTrue);
        action.kind = EventAction::Kind::Stop;
        ++effects;
      } else {
        return unknown(key, at_key, {"root", "component", "set", "scale", "stop"});
      }
    }
    if (!root_given) return fail(action.line, path + ".root", messages::kMissingValue);
    if (effects != 1) return fail(action.line, path, messages::kOneEffect);
    if (action.kind == EventAction::Kind::Stop && component_given) {
      return fail(action.line, path + ".component", messages::kStopWithComponent);
    }
    if (action.kind != EventAction::Kind::Stop && !component_given) {
      return fail(action.line, path + ".component", messages::kMissingValue);
    }
    plan.events.actions.push_back(action);
    return true;
  }

  bool sensitivity(const toml::node& node) {
    const toml::table* t = table(node, "sensitivity");
    if (t == nullptr) return false;
    SensitivityPlan& out = plan.sensitivity;
    out.given = true;
    out.line = line_of(node);
    for (const auto& [key_ptr, value_ptr] : in_file_order(*t)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      const std::string path = "sensitivity." + name;
      if (name == "port") {
        const auto* port = value.as_string();
        if (port == nullptr) return wrong_type(value, path, messages::kinds::kString);
        if (!split(port->get(), out.port)) return fail(line_of(value), path, messages::kNotPortName);
        out.port_line = line_of(key);
      } else if (name == "parameters") {
        const toml::array* array = value.as_array();
        if (array == nullptr) return wrong_type(value, path, messages::kinds::kArray);
        if (array->empty()) return fail(line_of(value), path, messages::kEmptyList);
        for (const toml::node& element : *array) {
          const auto* parameter = element.as_string();
          if (parameter == nullptr) return wrong_type(element, path, messages::kinds::kString);
          out.parameters.push_back(parameter->get());
        }
        out.parameters_line = line_of(key);
      } else if (name == "corrector") {
        const auto* word = value.as_string();
        if (word == nullptr) return wrong_type(value, path, messages::kinds::kString);
        if (word->get() == "SIMULTANEOUS") {
          out.corrector = 1;
        } else if (word->get() == "STAGGERED") {
          out.corrector = 2;
        } else {
          return fail(line_of(value), path, format(messages::kCorrectorWord, word->get().c_str()));
        }
      } else if (name == "error_control") {
        const auto* flag = value.as_boolean();
        if (flag == nullptr) return wrong_type(value, path, messages::kinds::kBoolean);
        out.error_control = flag->get();
      } else {
        return unknown(key, path, {"port", "parameters", "corrector", "error_control"});
      }
    }
    if (out.port_line == 0) return fail(out.line, "sensitivity.port", messages::kMissingValue);
    return true;
  }

  bool root(const toml::table& root) {
    for (const auto& [key_ptr, value_ptr] : in_file_order(root)) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      const std::string name(key.str());
      bool ok = true;
      if (name == "libraries")
        ok = libraries(value);
      else if (name == "instances")
        ok = instances(value);
      else if (name == "connections")
        ok = connections(value);
      else if (name == "solver")
        ok = solver(value);
      else if (name == "problem")
        ok = problem(value);
      else if (name == "initial")
        ok = initial(value);
      else if (name == "output")
        ok = output(value);
      else if (name == "ensemble")
        ok = ensemble(value);
      else if (name == "events")
        ok = events(value);
      else if (name == "sensitivity")
        ok = sensitivity(value);
      else
        return unknown(key, name,
                       {"libraries", "instances", "connections", "solver", "problem", "initial",
                        "output", "ensemble", "events", "sensitivity"});
      if (!ok) return false;
    }
    for (const char* required : {"libraries", "instances", "connections", "output"}) {
      if (!root.contains(required)) return fail(0, required, messages::kMissingValue);
    }
    return true;
  }

 private:
  RunPlan& plan;
  std::string& error;
};

bool read_text(const std::string& path, std::string& text, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = format(messages::kCannotRead, path.c_str(), std::strerror(errno));
    return false;
  }
  char buffer[65536];
  size_t got = 0;
  while (text.size() <= kMaxRunFileBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int reason = errno;
  std::fclose(file);
  if (text.size() > kMaxRunFileBytes) {
    error = format(messages::kRunFileTooLarge, path.c_str(), kMaxRunFileMiB);
    return false;
  }
  if (failed) {
    error = format(messages::kCannotRead, path.c_str(), std::strerror(reason));
    return false;
  }
  return true;
}

}  // namespace

std::string at(const RunPlan& plan, int line, const std::string& key, const std::string& text) {
  if (line > 0)
    return format(messages::kAtLine, plan.file.c_str(), line, key.c_str(), text.c_str());
  return format(messages::kInFile, plan.file.c_str(), key.c_str(), text.c_str());
}

bool read_run_file(const std::string& path, RunPlan& plan, std::string& error) {
  plan = RunPlan();
  plan.file = path;
  const size_t slash = path.rfind('/');
  plan.directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);

  std::string text;
  if (!read_text(path, text, error)) return false;
  toml::parse_result parsed = toml::parse(text, path);
  if (!parsed) {
    const toml::parse_error& failure = parsed.error();
    std::string description(failure.description());
    std::replace(description.begin(), description.end(), '\n', ' ');
    error = format(messages::kSyntax, path.c_str(), static_cast<int>(failure.source().begin.line),
                   static_cast<int>(failure.source().begin.column), description.c_str());
    return false;
  }
  Checker checker(plan, error);
  if (!checker.root(parsed.table())) return false;
  plan.text = std::move(text);
  return true;
}

}  // namespace host
