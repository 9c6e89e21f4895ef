#pragma once
/// The second-order interaction kernels of the wave field in its complex normal variables.
///
/// A free wave of wave vector k has the normal amplitude a(k) = sqrt(g/2w) eta_hat + i sqrt(w/2g)
/// psi_hat (see `wave_model::amplitudes_to_spectral`). To second order in steepness the field is
/// the free waves plus bound waves forced by every pair of them (the canonical transformation of
/// Zakharov's equation, Krasitskii 1994):
///   at k1 + k2:     K a1 a2,         K = -V(k1+k2, k1, k2) / (w(k1+k2) - w1 - w2),
///   at -(k1 + k2):  J conj(a1 a2),   J = -W(-(k1+k2), k1, k2) / (w(k1+k2) + w1 + w2),
///   at k2 - k1:     D conj(a1) a2,   D = -2 V(k2, k1, k2-k1) / (w(k2-k1) - w2 + w1),
/// all scaled by g^(-1/4). Frequencies enter through sqrt(q) = w/sqrt(g), with q = |k| tanh(|k| h)
/// (|k| in deep water, h <= 0), so the kernels only need wavenumbers.
///
/// V and W are written with c = 1/(4 sqrt 2) and the fourth-root weights
/// (q3/(q1 q2))^(1/4) = r3/(r1 r2), r = q^(1/4):
///   V(k1,k2,k3) = c [(k1.k2 - q1 q2) r3/(r1 r2) + (k1.k3 - q1 q3) r2/(r1 r3) + (k2.k3 + q2 q3) r1/(r2 r3)]
///   W(k1,k2,k3) = c [(k1.k2 + q1 q2) r3/(r1 r2) + (k1.k3 + q1 q3) r2/(r1 r3) + (k2.k3 + q2 q3) r1/(r2 r3)]
/// Over the common denominator r1 r2 r3 the weights become sqrt(q3), sqrt(q2), sqrt(q1), so a
/// wavenumber is carried with q, sqrt(q) and q^(1/4) worked out once (`wavenumber`), and the pair
/// loops evaluate the kernels without transcendental functions. None of the kernels is defined
/// for a zero wavenumber; the pair enumeration never passes one.
#include <cmath>

namespace nerix::second_order_kernels {

/// 1/(4 sqrt 2), the constant of the interaction coefficients V and W.
inline constexpr double c_vw = 0.1767766952966369;

/// A wave vector with its depth-dependent quantities.
struct wavenumber {
  double kx = 0.0;
  double ky = 0.0;
  double q = 0.0;       ///< |k| tanh(|k| h), or |k| for h <= 0
  double sqrt_q = 0.0;  ///< sqrt(q) = omega/sqrt(g)
  double r = 0.0;       ///< q^(1/4)
};

/// q of a wave vector: |k| tanh(h |k|), or |k| at infinite depth (h <= 0).
inline double qk(double kx, double ky, double h) {
  const double k = std::sqrt(kx * kx + ky * ky);
  return h > 0.0 ? k * std::tanh(h * k) : k;
}

inline wavenumber make_wavenumber(double kx, double ky, double h) {
  wavenumber w;
  w.kx = kx;
  w.ky = ky;
  w.q = qk(kx, ky, h);
  w.sqrt_q = std::sqrt(w.q);
  w.r = std::sqrt(w.sqrt_q);
  return w;
}

inline double dot(const wavenumber& a, const wavenumber& b) { return a.kx * b.kx + a.ky * b.ky; }

/// V(k1, k2, k3).
inline double interaction_v(const wavenumber& k1, const wavenumber& k2, const wavenumber& k3) {
  const double t12 = (dot(k1, k2) - k1.q * k2.q) * k3.sqrt_q;
  const double t13 = (dot(k1, k3) - k1.q * k3.q) * k2.sqrt_q;
  const double t23 = (dot(k2, k3) + k2.q * k3.q) * k1.sqrt_q;
  return c_vw * ((t12 + t13) + t23) / (k1.r * k2.r * k3.r);
}

/// W(k1, k2, k3).
inline double interaction_w(const wavenumber& k1, const wavenumber& k2, const wavenumber& k3) {
  const double t12 = (dot(k1, k2) + k1.q * k2.q) * k3.sqrt_q;
  const double t13 = (dot(k1, k3) + k1.q * k3.q) * k2.sqrt_q;
  const double t23 = (dot(k2, k3) + k2.q * k3.q) * k1.sqrt_q;
  return c_vw * ((t12 + t13) + t23) / (k1.r * k2.r * k3.r);
}

/// Kernel of the sum term at ka = kb + kc: -V(ka, kb, kc) / ((sqrt qa - sqrt qc) - sqrt qb).
inline double kernel_super_diff(const wavenumber& ka, const wavenumber& kb, const wavenumber& kc) {
  return -interaction_v(ka, kb, kc) / ((ka.sqrt_q - kc.sqrt_q) - kb.sqrt_q);
}

/// Kernel of the difference term at ka = kc - kb: -2 V(kc, kb, ka) / ((sqrt qa - sqrt qc) + sqrt qb).
inline double kernel_sub(const wavenumber& ka, const wavenumber& kb, const wavenumber& kc) {
  return -2.0 * interaction_v(kc, kb, ka) / ((ka.sqrt_q - kc.sqrt_q) + kb.sqrt_q);
}

/// Kernel of the conjugate sum term at ka = -(kb + kc): -W(ka, kb, kc) / ((sqrt qa + sqrt qc) + sqrt qb).
inline double kernel_super_sum(const wavenumber& ka, const wavenumber& kb, const wavenumber& kc) {
  return -interaction_w(ka, kb, kc) / ((ka.sqrt_q + kc.sqrt_q) + kb.sqrt_q);
}

}  // namespace nerix::second_order_kernels
