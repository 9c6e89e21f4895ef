#pragma once
/// Parametric wave spectra: JONSWAP (and TMA) in wavenumber form, cos^n directional spreading,
/// the level alpha that gives a wanted significant wave height, and the empirical relations
/// between the zero-crossing period, the peak period and the peak enhancement.
///
/// Units: wavenumbers in rad/m, angular frequencies in rad/s, angles in radians, periods in s,
/// heights in m. Depth h <= 0 means infinite depth. All functions are pure.
///
/// JONSWAP formulation `fmt` (for h > 0; with h <= 0 every fmt is the deep-water form):
///   1  finite depth: omega = sqrt(g k tanh(k h)), the frequency spectrum carried to wavenumbers by
///      the group velocity d omega/dk;
///   2  deep water: omega = sqrt(g k), Jacobian 0.5 sqrt(g/k);
///   3  TMA: omega as for 1, Jacobian omega^5/(2 g^2 k^3);
///   anything else: a spectrum that is 0 everywhere.
namespace nerix {

/// Generalised JONSWAP wavenumber spectrum S(k) (m^3/rad):
///   S(k) = alpha g^2 omega^-n exp(-(n/p)(omega_p/omega)^p) gamma^r J(k),
///   r = exp(-(omega/omega_p - 1)^2/(2 sigma^2)), sigma = 0.07 for omega <= omega_p, else 0.09.
/// n = 5, p = 4 is the JONSWAP spectrum (Hasselmann et al. 1973). k <= 0 gives 0.
double jonswap_k_general(int fmt, double k, double kp, double alpha, double gamma, double g, double h,
                         double n = 5.0, double p = 4.0);

/// `jonswap_k_general` with n = 5, p = 4.
double jonswap_k(int fmt, double k, double kp, double alpha, double gamma, double g, double h);

/// Directional spectrum per unit area of the wavenumber plane, S(|k|) D(theta)/|k|, with the peak
/// vector (kpx, kpy) giving the peak wavenumber and the mean direction; 0 at k = 0.
double jonswap_kxky(int fmt, double kx, double ky, double kpx, double kpy, double alpha, double gamma, int n,
                    double g, double h);

/// The same in polar arguments: S(k) D(theta - theta0)/k; 0 for k <= 0.
double jonswap_polar(int fmt, double k, double theta, double kp, double theta0, double alpha, double gamma,
                     int n, double g, double h);

/// Normalised cos^n spreading: D = cos(d)^n Gamma(1 + n/2)/(sqrt(pi) Gamma(1/2 + n/2)) for
/// |d| < pi/2, d = theta - theta0 wrapped to [-pi, pi], else 0. Integrates to 1 over d.
double spreading_function(double theta, double theta0, int n);

/// Level alpha for which the spectrum (fmt, kp, gamma, n, p) has variance hs^2/16: the variance
/// at alpha = 1 by Simpson's rule on 0 <= k <= 1000 kp with 200000 intervals.
double jonswap_alpha(int fmt, double hs, double kp, double gamma, double g, double h, double n = 5.0,
                     double p = 4.0);

/// Peak period Tp (s) that goes with zero-crossing period tz under the default peak enhancement
/// (fixed point of Tz/Tp = 0.6673 + 0.05037 gamma - 0.00623 gamma^2 + 0.0003341 gamma^3 with
/// gamma = jonswap_gamma_default(hs, Tp); at most 100 passes).
double tp_from_tz(double hs, double tz);

/// Default peak enhancement from x = tp/sqrt(hs): 5 for x <= 3.6, 1 for x >= 5, otherwise
/// exp(5.75 - 1.15 x) (DNV recommended practice).
double jonswap_gamma_default(double hs, double tp);

/// omega^5/(2 g^2 k^3), the TMA Jacobian; 0 for k <= 0.
double jacobian_fmt3(double k, double h, double g);

/// Group velocity d omega/dk of linear waves; 0 for k <= 0.
double group_velocity(double k, double h, double g);

/// JONSWAP frequency spectrum S(omega) (m^2 s/rad) with peak omega wp; 0 for w <= 0.
double jonswap_omega(double w, double wp, double alpha, double gamma, double g, double n = 5.0,
                     double p = 4.0);

}  // namespace nerix
