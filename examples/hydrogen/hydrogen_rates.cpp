#include "hydrogen_rates.h"

#include <cmath>

namespace hydrogen {

void thermo(double T, Thermo& out) {
  const double lnT = std::log(T);
  for (int k = 0; k < kSpecies; ++k) {
    const double* a =
        T < kCommonTemperature ? kSpeciesData[k].low : kSpeciesData[k].high;
    out.cp[k] = a[0] + T * (a[1] + T * (a[2] + T * (a[3] + T * a[4])));
    out.h[k] = a[0] + T * (a[1] / 2 + T * (a[2] / 3 + T * (a[3] / 4 + T * a[4] / 5))) + a[5] / T;
    out.s[k] = a[0] * lnT + T * (a[1] + T * (a[2] / 2 + T * (a[3] / 3 + T * a[4] / 4))) + a[6];
    out.dcp[k] = a[1] + T * (2 * a[2] + T * (3 * a[3] + T * 4 * a[4]));
  }
}

namespace {

// k and d ln k / dT of an Arrhenius expression (no exponential for the
// constant ones).
struct Rate {
  double value, dln_dT;
};

Rate rate_of(const Arrhenius& k, double inverse_T, double lnT) {
  constexpr double kInverseR = 1.0 / kGasConstantCalories;
  const double activation = k.E * kInverseR;  // K
  if (k.n == 0.0 && activation == 0.0) return {k.A, 0.0};
  return {k.A * std::exp(k.n * lnT - activation * inverse_T),
          (k.n + activation * inverse_T) * inverse_T};
}

// Troe's broadening with a constant centre: ln F and d ln F / d ln Pr.
void troe(double a, double Pr, double& lnF, double& dlnF_dlnPr) {
  constexpr double kSmallest = 1e-300;  // M may be zero (or below, in a trial state)
  if (!(Pr > kSmallest)) {
    Pr = kSmallest;
  }
  const double log_fc = std::log10(a);
  const double c = -0.4 - 0.67 * log_fc;
  const double n = 0.75 - 1.27 * log_fc;
  const double u = std::log10(Pr) + c;
  const double denominator = n - 0.14 * u;
  const double x = u / denominator;
  const double spread = 1.0 + x * x;
  lnF = std::log(10.0) * log_fc / spread;
  const double dx_du = n / (denominator * denominator);
  dlnF_dlnPr = -log_fc * 2.0 * x / (spread * spread) * dx_du;
  if (Pr == kSmallest) dlnF_dlnPr = 0.0;
}

template <bool kDerivatives>
void rates(double T, const Thermo& th, const double* C, double* omega, double (*d_dC)[kSpecies],
           double* d_dT) {
  const double lnT = std::log(T);
  // exp(G_k / RT) of each species, whose ratios give the equilibrium
  // constants: nine exponentials instead of one per reaction.
  double exp_g[kSpecies], exp_minus_g[kSpecies];
  for (int k = 0; k < kSpecies; ++k) {
    exp_g[k] = std::exp(th.h[k] - th.s[k]);
    exp_minus_g[k] = 1.0 / exp_g[k];
  }
  const double inverse_T = 1.0 / T;
  const double standard = kAtmosphere / kGasConstant * inverse_T;  // mol/cm^3 at 1 atm
  const double inverse_standard = kGasConstant / kAtmosphere * T;
  for (int k = 0; k < kSpecies; ++k) {
    omega[k] = 0.0;
    if (kDerivatives) {
      d_dT[k] = 0.0;
      for (int j = 0; j < kSpecies; ++j) d_dC[k][j] = 0.0;
    }
  }
  for (const Reaction& r : kReactionData) {
    // 1 / Kc in concentration units, from the Gibbs energies.
    double forward = 1.0, reverse = 1.0, inverse_kc = 1.0, delta_h = 0.0;
    int order = 0;
    for (int s : r.reactants) {
      if (s < 0) break;
      forward *= C[s];
      inverse_kc *= exp_minus_g[s];
      delta_h -= th.h[s];
      --order;
    }
    for (int s : r.products) {
      if (s < 0) break;
      reverse *= C[s];
      inverse_kc *= exp_g[s];
      delta_h += th.h[s];
      ++order;
    }
    if (order == 1) inverse_kc *= inverse_standard;
    if (order == -1) inverse_kc *= standard;
    const Rate kf = rate_of(r.rate, inverse_T, lnT);
    double k = kf.value;  // the rate constant with M folded in
    double dlnk_dT = kf.dln_dT;
    double dk_dM = 0.0;
    if (r.kind != Kind::Elementary) {
      double M = 0.0;
      for (int j = 0; j < kSpecies; ++j) M += r.efficiency[j] * C[j];
      if (r.kind == Kind::ThirdBody) {
        dk_dM = k;
        k *= M;
      } else {
        const Rate k0 = rate_of(r.low, inverse_T, lnT);
        const double Pr = k0.value * M / k;
        double lnF, dlnF_dlnPr;
        troe(r.troe_a, Pr, lnF, dlnF_dlnPr);
        const double F = std::exp(lnF);
        const double dlnPr_dT = k0.dln_dT - kf.dln_dT;
        dk_dM = k0.value * F / (1.0 + Pr) * (1.0 / (1.0 + Pr) + dlnF_dlnPr);
        dlnk_dT = kf.dln_dT + dlnPr_dT / (1.0 + Pr) + dlnF_dlnPr * dlnPr_dT;
        k *= Pr / (1.0 + Pr) * F;
      }
    }
    const double kr = k * inverse_kc;
    const double q = k * forward - kr * reverse;
    for (int s : r.reactants) {
      if (s < 0) break;
      omega[s] -= q;
    }
    for (int s : r.products) {
      if (s < 0) break;
      omega[s] += q;
    }
    if (!kDerivatives) continue;

    // dq/dC_j: the mass-action products, then M through the rate constant.
    double dq[kSpecies] = {};
    for (int p = 0; p < 3 && r.reactants[p] >= 0; ++p) {
      double others = k;
      for (int o = 0; o < 3 && r.reactants[o] >= 0; ++o) {
        if (o != p) others *= C[r.reactants[o]];
      }
      dq[r.reactants[p]] += others;
    }
    for (int p = 0; p < 3 && r.products[p] >= 0; ++p) {
      double others = kr;
      for (int o = 0; o < 3 && r.products[o] >= 0; ++o) {
        if (o != p) others *= C[r.products[o]];
      }
      dq[r.products[p]] -= others;
    }
    if (r.kind != Kind::Elementary) {
      const double net = (forward - reverse * inverse_kc) * dk_dM;
      for (int j = 0; j < kSpecies; ++j) dq[j] += net * r.efficiency[j];
    }
    // d ln Kc / dT = (sum of nu h/(RT)) / T - (change in moles) / T.
    const double dlnkc_dT = (delta_h - order) * inverse_T;
    const double dq_dT = q * dlnk_dT + kr * reverse * dlnkc_dT;
    for (int s : r.reactants) {
      if (s < 0) break;
      d_dT[s] -= dq_dT;
      for (int j = 0; j < kSpecies; ++j) d_dC[s][j] -= dq[j];
    }
    for (int s : r.products) {
      if (s < 0) break;
      d_dT[s] += dq_dT;
      for (int j = 0; j < kSpecies; ++j) d_dC[s][j] += dq[j];
    }
  }
}

}  // namespace

void production_rates(double T, const Thermo& th, const double* C, double* omega) {
  rates<false>(T, th, C, omega, nullptr, nullptr);
}

void production_rates(double T, const Thermo& th, const double* C, double* omega,
                      double (*d_dC)[kSpecies], double* d_dT) {
  rates<true>(T, th, C, omega, d_dC, d_dT);
}

}  // namespace hydrogen
