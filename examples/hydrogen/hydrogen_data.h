// The hydrogen-air mechanism as data: nine species with their NASA
// seven-coefficient thermodynamic fits and the 19 reactions (21 rate
// expressions: two reactions are written as sums of two) of
//
//   J. Li, Z. Zhao, A. Kazakov, F. L. Dryer, "An updated comprehensive kinetic
//   model of hydrogen combustion", Int. J. Chem. Kinet. 36 (2004) 566-575,
//
// with N2 as the main bath gas (the authors' choice of low-pressure limit and
// broadening for H + O2 (+M) = HO2 (+M)), third-body efficiencies and
// fall-off as published; argon, helium, CO and CO2 are not among the species,
// so their efficiencies are left out. Units are the mechanism's own: cm, mol,
// s, K, and cal/mol for activation energies. Every reaction is reversible,
// its reverse rate from the equilibrium constant of the thermodynamic data.
#pragma once

namespace hydrogen {

// R in erg/(mol K) and in cal/(mol K); one standard atmosphere in dyn/cm^2.
constexpr double kGasConstant = 8.314462618e7;
constexpr double kGasConstantCalories = 8.314462618 / 4.184;
constexpr double kAtmosphere = 1.01325e6;

constexpr int kSpecies = 9;
enum Species { H2, O2, H2O, H, O, OH, HO2, H2O2, N2 };
constexpr int kElements = 3;  // H, O, N

struct SpeciesData {
  const char* name;
  double molar_mass;          // g/mol
  int atoms[kElements];       // H, O, N
  // cp/R = a1 + a2 T + a3 T^2 + a4 T^3 + a5 T^4, h/RT = a1 + a2 T/2 + ...
  // + a5 T^4/5 + a6/T, s/R = a1 ln T + a2 T + ... + a5 T^4/4 + a7: below and
  // above 1000 K.
  double low[7];
  double high[7];
};

constexpr double kCommonTemperature = 1000.0;  // K, where the two fits meet
extern const SpeciesData kSpeciesData[kSpecies];
extern const double kElementMass[kElements];  // g/mol

enum class Kind { Elementary, ThirdBody, Falloff };

// k = A T^n exp(-E / (R T)), E in cal/mol.
struct Arrhenius {
  double A, n, E;
};

struct Reaction {
  // Species consumed and formed, one entry per molecule (a species twice
  // for a square), -1 past the end.
  int reactants[3];
  int products[3];
  Arrhenius rate;  // the high-pressure limit of a fall-off reaction
  Kind kind;
  // Fall-off only: the low-pressure limit and Troe's broadening, whose
  // centre is Fcent = (1 - a) exp(-T / T3) + a exp(-T / T1). The mechanism
  // gives every fall-off reaction T3 = 1e-30 and T1 = 1e30 (and no T2), for
  // which Fcent is a in double precision: a is all that is kept.
  Arrhenius low;
  double troe_a;
  // Third-body and fall-off reactions: the efficiency of each species in M
  // (1 for those the mechanism does not name).
  double efficiency[kSpecies];
};

constexpr int kReactions = 21;
extern const Reaction kReactionData[kReactions];

}  // namespace hydrogen
