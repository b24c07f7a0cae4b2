// One benchmark case: a model, its two sides built on demand, and what the
// report needs to know about it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/Integration.h"

namespace bench {

// The two sides of one case, sharing one model. A side is built only when
// first asked for, so that a child measuring the direct side's memory never
// loads the component.
class CaseSides {
 public:
  virtual ~CaseSides() = default;
  virtual Side& direct() = 0;
  virtual Side& component() = 0;  // check component_error() first
  virtual std::string component_error() = 0;
  virtual int size() const = 0;
  // Before either side is built: every tolerance times `factor`.
  virtual void scale_tolerances(double factor) = 0;
};

template <class Model, template <class> class Direct, template <class> class Component>
class ModelSides : public CaseSides {
 public:
  template <class... Args>
  explicit ModelSides(Args&&... args) : model(std::forward<Args>(args)...) {}
  Side& direct() override {
    if (!direct_side) direct_side = std::make_unique<Direct<Model>>(model);
    return *direct_side;
  }
  Side& component() override {
    if (!component_side) component_side = std::make_unique<Component<Model>>(model);
    return *component_side;
  }
  std::string component_error() override {
    component();
    return component_side->ok() ? std::string() : component_side->error();
  }
  int size() const override { return model.size(); }
  void scale_tolerances(double factor) override { model.scale_tolerances(factor); }

 protected:
  Model model;

 private:
  std::unique_ptr<Direct<Model>> direct_side;
  std::unique_ptr<Component<Model>> component_side;
};

struct Case {
  std::string id;                   // command-line name
  std::string label;                // shown in the tables
  double time_target = 0;           // at most this ratio, component to direct
  int integrations_per_sample = 0;  // 0: as many as fill the sample time
  int pairs = 5;
  int instruction_integrations = 0;  // integrations counted under callgrind; 0: none
  std::function<std::unique_ptr<CaseSides>()> make;
  // False for cases run only on demand (the peers' problems, whose direct
  // side would take minutes): a run without case names leaves them out.
  bool in_full_run = true;
};

const std::vector<Case>& all_cases();

}  // namespace bench
