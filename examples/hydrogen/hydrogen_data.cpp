#include "hydrogen_data.h"

namespace hydrogen {

// Molar masses from the elements' (H 1.00797, O 15.9994, N 14.0067 g/mol).
// The fits are those the mechanism's authors distribute with it (for OH the
// heat of formation of Ruscic et al., J. Phys. Chem. A 106 (2002) 2727).
const SpeciesData kSpeciesData[kSpecies] = {
    {"H2", 2.01594, {2, 0, 0},
     {3.29812431e+00, 8.24944174e-04, -8.14301529e-07, -9.47543433e-11, 4.13487224e-13,
      -1.01252087e+03, -3.29409409e+00},
     {2.99142337e+00, 7.00064411e-04, -5.63382869e-08, -9.23157818e-12, 1.58275179e-15,
      -8.35033997e+02, -1.35511017e+00}},
    {"O2", 31.9988, {0, 2, 0},
     {3.21293640e+00, 1.12748635e-03, -5.75615047e-07, 1.31387723e-09, -8.76855392e-13,
      -1.00524902e+03, 6.03473759e+00},
     {3.69757819e+00, 6.13519689e-04, -1.25884199e-07, 1.77528148e-11, -1.13643531e-15,
      -1.23393018e+03, 3.18916559e+00}},
    {"H2O", 18.01534, {2, 1, 0},
     {3.38684249e+00, 3.47498246e-03, -6.35469633e-06, 6.96858127e-09, -2.50658847e-12,
      -3.02081133e+04, 2.59023285e+00},
     {2.67214561e+00, 3.05629289e-03, -8.73026011e-07, 1.20099639e-10, -6.39161787e-15,
      -2.98992090e+04, 6.86281681e+00}},
    {"H", 1.00797, {1, 0, 0},
     {2.50000000e+00, 0.0, 0.0, 0.0, 0.0, 2.54716270e+04, -4.60117608e-01},
     {2.50000000e+00, 0.0, 0.0, 0.0, 0.0, 2.54716270e+04, -4.60117638e-01}},
    {"O", 15.9994, {0, 1, 0},
     {2.94642878e+00, -1.63816649e-03, 2.42103170e-06, -1.60284319e-09, 3.89069636e-13,
      2.91476445e+04, 2.96399498e+00},
     {2.54205966e+00, -2.75506191e-05, -3.10280335e-09, 4.55106742e-12, -4.36805150e-16,
      2.92308027e+04, 4.92030811e+00}},
    {"OH", 17.00737, {1, 1, 0},
     {4.12530561e+00, -3.22544939e-03, 6.52764691e-06, -5.79853643e-09, 2.06237379e-12,
      3.34630913e+03, -6.90432960e-01},
     {2.86472886e+00, 1.05650448e-03, -2.59082758e-07, 3.05218674e-11, -1.33195876e-15,
      3.68362875e+03, 5.70164073e+00}},
    {"HO2", 33.00677, {1, 2, 0},
     {4.30179801e+00, -4.74912051e-03, 2.11582891e-05, -2.42763894e-08, 9.29225124e-12,
      2.94808040e+02, 3.71666245e+00},
     {4.01721090e+00, 2.23982013e-03, -6.33658150e-07, 1.14246370e-10, -1.07908535e-14,
      1.11856713e+02, 3.78510215e+00}},
    {"H2O2", 34.01474, {2, 2, 0},
     {3.38875365e+00, 6.56922581e-03, -1.48501258e-07, -4.62580552e-09, 2.47151475e-12,
      -1.76631465e+04, 6.78536320e+00},
     {4.57316685e+00, 4.33613639e-03, -1.47468882e-06, 2.34890357e-10, -1.43165356e-14,
      -1.80069609e+04, 5.01136959e-01}},
    {"N2", 28.0134, {0, 0, 2},
     {3.29867700e+00, 1.40824000e-03, -3.96322200e-06, 5.64151500e-09, -2.44485500e-12,
      -1.02090000e+03, 3.95037200e+00},
     {2.92664000e+00, 1.48797700e-03, -5.68476100e-07, 1.00970400e-10, -6.75335100e-15,
      -9.22797700e+02, 5.98052800e+00}},
};

const double kElementMass[kElements] = {1.00797, 15.9994, 14.0067};

namespace {

struct Side {
  int species[3];
};

constexpr Reaction reaction(Kind kind, Side reactants, Side products, Arrhenius rate,
                            Arrhenius low = {0.0, 0.0, 0.0}, double troe_a = 0.0) {
  Reaction r{};
  for (int i = 0; i < 3; ++i) {
    r.reactants[i] = reactants.species[i];
    r.products[i] = products.species[i];
  }
  r.rate = rate;
  r.kind = kind;
  r.low = low;
  r.troe_a = troe_a;
  for (double& e : r.efficiency) e = 1.0;
  return r;
}

// The efficiencies the mechanism names: H2, H2O and O2 (the others are 1).
constexpr Reaction efficiencies(Reaction r, double h2, double h2o, double o2 = 1.0) {
  r.efficiency[H2] = h2;
  r.efficiency[H2O] = h2o;
  r.efficiency[O2] = o2;
  return r;
}

constexpr Reaction elementary(Side reactants, Side products, Arrhenius rate) {
  return reaction(Kind::Elementary, reactants, products, rate);
}

constexpr int none = -1;

}  // namespace

const Reaction kReactionData[kReactions] = {
    // Chain reactions.
    elementary({{H, O2, none}}, {{O, OH, none}}, {3.547e15, -0.406, 1.6599e4}),
    elementary({{O, H2, none}}, {{H, OH, none}}, {5.08e4, 2.67, 6.29e3}),
    elementary({{H2, OH, none}}, {{H2O, H, none}}, {2.16e8, 1.51, 3.43e3}),
    elementary({{O, H2O, none}}, {{OH, OH, none}}, {2.97e6, 2.02, 1.34e4}),
    // Dissociation and recombination, with a third body M.
    efficiencies(reaction(Kind::ThirdBody, {{H2, none, none}}, {{H, H, none}},
                          {4.577e19, -1.40, 1.0438e5}),
                 2.5, 12.0),
    efficiencies(reaction(Kind::ThirdBody, {{O, O, none}}, {{O2, none, none}},
                          {6.165e15, -0.50, 0.0}),
                 2.5, 12.0),
    efficiencies(reaction(Kind::ThirdBody, {{O, H, none}}, {{OH, none, none}},
                          {4.714e18, -1.00, 0.0}),
                 2.5, 12.0),
    efficiencies(reaction(Kind::ThirdBody, {{H, OH, none}}, {{H2O, none, none}},
                          {3.800e22, -2.00, 0.0}),
                 2.5, 12.0),
    // Formation and consumption of HO2.
    efficiencies(reaction(Kind::Falloff, {{H, O2, none}}, {{HO2, none, none}},
                          {1.475e12, 0.60, 0.0}, {6.366e20, -1.72, 5.248e2}, 0.8),
                 2.0, 11.0, 0.78),
    elementary({{HO2, H, none}}, {{H2, O2, none}}, {1.66e13, 0.0, 8.23e2}),
    elementary({{HO2, H, none}}, {{OH, OH, none}}, {7.079e13, 0.0, 2.95e2}),
    elementary({{HO2, O, none}}, {{O2, OH, none}}, {3.25e13, 0.0, 0.0}),
    elementary({{HO2, OH, none}}, {{H2O, O2, none}}, {2.89e13, 0.0, -4.97e2}),
    // Formation and consumption of H2O2; two reactions are sums of two rates.
    elementary({{HO2, HO2, none}}, {{H2O2, O2, none}}, {4.20e14, 0.0, 1.1982e4}),
    elementary({{HO2, HO2, none}}, {{H2O2, O2, none}}, {1.30e11, 0.0, -1.6293e3}),
    efficiencies(reaction(Kind::Falloff, {{H2O2, none, none}}, {{OH, OH, none}},
                          {2.951e14, 0.0, 4.843e4}, {1.202e17, 0.0, 4.55e4}, 0.5),
                 2.5, 12.0),
    elementary({{H2O2, H, none}}, {{H2O, OH, none}}, {2.41e13, 0.0, 3.97e3}),
    elementary({{H2O2, H, none}}, {{HO2, H2, none}}, {4.82e13, 0.0, 7.95e3}),
    elementary({{H2O2, O, none}}, {{OH, HO2, none}}, {9.55e6, 2.00, 3.97e3}),
    elementary({{H2O2, OH, none}}, {{HO2, H2O, none}}, {1.0e12, 0.0, 0.0}),
    elementary({{H2O2, OH, none}}, {{HO2, H2O, none}}, {5.8e14, 0.0, 9.557e3}),
};

}  // namespace hydrogen
