// The check of method 2's blend: the dip of the blend below zero over the points and the plain
// grid's wavenumbers, the search of its linear model for a growing wave (against the eigenvalues
// of the dense operator), and what the run is told.
#include "physics/blend_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/fatal_capture.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "physics/depth.hpp"
#include "physics/growth_search.hpp"
#include "physics/influx.hpp"
#include "physics/series_check.hpp"
#include "physics_setup.hpp"

// LAPACK: all eigenvalues (and optionally eigenvectors) of a real symmetric matrix.
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info);

namespace nerix {
namespace {

using test::gravity;
using test::physics_setup;
using test::pi;
using test::table_at;

// ---- Dips and growing waves ---------------------------------------------------------------------

// The sandbank of examples/sandbank.dat: 30 m, rising as a raised cosine to 12 m over the middle
// kilometre of 2048 m.
std::string sandbank_table() {
  std::vector<double> x;
  for (int i = 0; i <= 64; ++i) x.push_back(32.0 * i);
  return table_at(x, [](double xi) {
    return xi < 512.0 || xi > 1536.0 ? 30.0 : 30.0 - 9.0 * (1.0 - std::cos(2.0 * pi * (xi - 512.0) / 1024.0));
  });
}

// The weights are fitted at the peak wavenumber alone. At another wavenumber the blend
// b = sum_j a_j tanh(h_j k) gives omega^2 = g k b, and over the sandbank with a peak period of
// 4 s it is negative for the long waves on the bank's flanks: the run is refused, naming the
// lowest b over the points and the plain grid's wavenumbers (found here from the weights), the
// three depths, and the choices that its own checks pass on the same bed and grid: a reference
// depth nearer the shallowest, and method 1; each runs when it is taken. With 9 s (the example) b
// stays positive and nothing is printed.
TEST(DepthBlend, ABlendUnderWhichWavesGrowEndsTheRunNamingWhereItDips) {
  physics_setup s(256, 2048.0);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", sandbank_table());
  s.in.NML.VARDEPTH = 2;
  {
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    listing_capture listing;
    d.setup(2.0 * pi / 9.0);
    EXPECT_EQ(listing.text(), "");
  }
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  const std::string listing = test::listing_of_error_stop([&] { d.setup(2.0 * pi / 4.0); });
  // The lowest blend, over every point of the dealiased grid and every wavenumber of the plain one.
  const double depths[3] = {30.0, 21.0, 12.0};
  double lowest = 0.0, x_at = 0.0, k_at = 0.0, h_at = 0.0;
  for (int i = 0; i < s.dealiased.nx; ++i)
    for (int n = 1; n <= s.plain.nx / 2; ++n) {
      const double k = n * s.plain.dkx;
      const double a[3] = {d.coef_hmax()(i, 0), d.coef_href()(i, 0), d.coef_hmin()(i, 0)};
      double b = 0.0;
      for (int j = 0; j < 3; ++j) b += a[j] * std::tanh(depths[j] * k);
      if (b < lowest) {
        lowest = b;
        x_at = s.dealiased.x_vector[static_cast<std::size_t>(i)];
        k_at = k;
        h_at = d.depth_dealiased()(i, 0);
      }
    }
  ASSERT_LT(lowest, -0.5);  // -0.65 at k = 0.025 rad/m, a tenth of the peak wavenumber
  // The numbers the refusal names, as printed (to 8, 6, 6 and 4 digits).
  auto number_after = [&](const std::string& label) {
    const std::size_t at = listing.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(listing.substr(at + label.size()));
  };
  EXPECT_NEAR(number_after("At x = "), x_at, 1e-7 * x_at) << listing;
  EXPECT_NEAR(number_after("m (depth "), h_at, 1e-5 * h_at) << listing;
  EXPECT_NEAR(number_after("the wavenumber k = "), k_at, 1e-5 * k_at) << listing;
  EXPECT_NEAR(number_after("omega^2 = g k ("), lowest, 1e-3 * -lowest) << listing;
  EXPECT_NEAR(number_after("where the depth itself gives g k ("), std::tanh(h_at * k_at), 1e-3) << listing;
  const std::string expected_start =
      " Error: vardepth = 2 cannot carry waves over the bathymetry of bathymetry_file = " +
      s.in.NML.BATHYMETRY_FILE +
      ".\n"
      "        It blends the flat-bottom responses of the depths 30.0 m (deepest), 21.0 m (reference)\n"
      "        and 12.0 m (shallowest), fitted at every x to the local peak wave of period 4.0 s.\n";
  EXPECT_EQ(listing.substr(0, expected_start.size()), expected_start) << listing;
  EXPECT_NE(listing.find("waves grow there instead of travelling, e-folding every "), std::string::npos)
      << listing;
  const std::string advice =
      "        alpha_depth = 0.8 carries this bathymetry on this grid; so does vardepth = 1 with mb = 1.\n"
      "        (Each tried on this bed and grid: it lets no wave grow over tmax, and its waves of the peak\n"
      "        period keep within 5.0 % of their length in linear theory.)\n";
  EXPECT_EQ(listing.substr(listing.size() - advice.size()), advice) << listing;
  // The advice holds: each choice named sets up without a word.
  struct choice {
    int vardepth;
    double alpha;
  };
  for (const choice c : {choice{2, 0.8}, choice{1, 0.5}}) {
    SCOPED_TRACE(c.vardepth);
    input_parameters in = s.in;
    in.NML.VARDEPTH = c.vardepth;
    in.NML.ALPHA_DEPTH = c.alpha;
    in.NML.MB = 1;
    depth advised(in, s.plain, s.dealiased, *s.fft);
    listing_capture quiet;
    EXPECT_NO_THROW(advised.setup(2.0 * pi / 4.0));
    EXPECT_EQ(quiet.text(), "");
  }
}

// A series of three terms or more is never advised: its operator is not symmetric, and its waves
// may gain energy where no eigenvalue grows, which no search at set-up confirms. The run's own MB,
// which method 2 does not read, gives way to one term: the sandbank with a peak period of 4 s and
// MB 5 (which carries it, as examples/vardepth_1.inp does at 9 s) is advised method 1 with one
// term, as with MB 1.
TEST(DepthBlend, TheAdviceNamesASeriesOfOneOrTwoTermsOnly) {
  physics_setup s(256, 2048.0);
  s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", sandbank_table());
  s.in.NML.VARDEPTH = 2;
  s.in.NML.MB = 5;
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  const std::string listing = test::listing_of_error_stop([&] { d.setup(2.0 * pi / 4.0); });
  EXPECT_NE(listing.find("        alpha_depth = 0.8 carries this bathymetry on this grid; so does vardepth = 1 "
                         "with mb = 1.\n"),
            std::string::npos)
      << listing;
}

// The damping of a wave maker at `position` with zones of `length` [m] on the plain grid of `s`
// (a signal of 4 s over TMAX 4 s, its nonlinear terms faded in over 100 m).
std::vector<double> wave_maker_damping(physics_setup& s, const depth& d, double position, double length) {
  s.in.NML.INFLUXING = 1;
  s.in.NML.INFLUX_FILE = s.write("influx.dat", "0 0\n1 0.01\n2 0\n3 -0.01\n4 0\n");
  s.in.NML.TMAX = 4.0;
  s.in.NML.INFLUX_POS = position;
  s.in.NML.DAMPING_LENGTH = length;
  s.in.NML.NLADJUST_LENGTH = 100.0;
  listing_capture quiet;  // the wave maker's lines on its positions
  influx maker(s.in, s.plain, d.depth_x());
  return {maker.damping().data(), maker.damping().data() + s.plain.nx};
}

// The search's verdict on `model` and the eigenvalues of its matrix (of the state (eta, psi) with
// damping), found by the search of a non-symmetric model.
struct search_and_matrix {
  growth_verdict search, dense;
};
search_and_matrix searched_and_formed(linear_wave_model model, physics_setup& s) {
  search_and_matrix out;
  out.search = search_growing_wave(model, s.plain, *s.fft);
  model.symmetric = false;
  out.dense = search_growing_wave(model, s.plain, *s.fft);
  return out;
}

// Sets up method 2 for the peak period tp [s]; whether the set-up ended the run.
bool set_up_refused(depth& d, double tp) {
  try {
    d.setup(2.0 * pi / tp);
  } catch (const fatal_stop&) {
    return true;
  }
  return false;
}

// The smallest eigenvalue of the symmetric part of the linear operator of method 2 on the plain
// grid, psi -> P[vardepth2_term(pad psi_hat)], from the dense matrix (the mean, which the
// operator ignores, is lifted out of the way by adding 1 to it, and so is the Nyquist mode
// where `nyquist_unseen`: without dealiasing the operator maps it to zero too).
double smallest_eigenvalue(physics_setup& s, depth& d, bool nyquist_unseen = false) {
  const int n = s.plain.nx;
  std::vector<double> a(static_cast<std::size_t>(n * n));
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i * n + j)]; };
  field2d unit = s.fft->make_field(), column = s.fft->make_field(), w = s.dealiased_field();
  spectrum2d hat = s.fft->make_spectrum(), padded = s.fft->make_spectrum_ext();
  for (int j = 0; j < n; ++j) {
    unit.fill(0.0);
    unit(j, 0) = 1.0;
    s.fft->fft_forward_into(unit, hat);
    s.fft->fft_pad_spectrum_into(hat, padded);
    d.vardepth2_term(padded, w);
    s.fft->fft_ext_to_plain_into(w, column);
    for (int i = 0; i < n; ++i) at(i, j) = column(i, 0);
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) at(i, j) = at(j, i) = 0.5 * (at(i, j) + at(j, i));
  for (double& v : a) v += 1.0 / n;
  if (nyquist_unseen)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) at(i, j) += ((i + j) % 2 == 0 ? 1.0 : -1.0) / n;
  // All eigenvalues, in ascending order, by LAPACK's dense symmetric solver (Householder
  // tridiagonalisation and QR): a way to them that shares nothing with the search.
  std::vector<double> eigenvalues(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(3 * n));
  const int lwork = 3 * n;
  int info = 0;
  dsyev_("N", "U", &n, a.data(), &n, eigenvalues.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  return eigenvalues.front();
}

// A dip of the blend below zero is a local picture; the run is refused only when the operator has
// a negative eigenvalue, a wave that grows as exp(sigma t) with sigma^2 = -g lambda. On a shelf
// from 10 m to 1 m over 512 m (64 points), a peak period of 4.5 s gives a growing wave, 5 s a
// dip without one (the run goes on, with an information block), 6 s no dip at all. Nor does a
// blend that stays positive everywhere rule a growing wave out: over a step from 48 m to 28 m in
// 8 m (64 points over 256 m) the weights grow to about 100 with a peak period of 4.1 s and change
// abruptly at the step, and the operator has a negative eigenvalue; with 4.2 s it has none. The
// set-up's verdict and growth rate agree with the eigenvalues of the dense operator. So they do
// on a grid without dealiasing (fx 1, as for M 1), where the operator maps the Nyquist mode to
// zero as well as the mean: the search keeps both out (with only the mean kept out, the shelf with
// 5 and 6 s ended undecided, its smallest Ritz value converging to that zero).
TEST(DepthBlend, TheRunIsRefusedExactlyWhenTheOperatorHasAGrowingWave) {
  const std::string shelf = "0 10\n153.6 10\n281.6 1\n358.4 1\n460.8 10\n512 10\n";
  const std::string step = "0 48\n40 48\n48 28\n120 28\n128 48\n256 48\n";
  struct blend_case {
    double lx;
    const std::string& table;
    double tp;
    const char* printed;  // the first words on the listing ("" for none)
    const char* why;      // words the refusal must hold ("" for none)
    bool refused;
    bool dips;   // the blend is negative at some point and wavenumber
    int fx = 3;  // the dealiasing factor
  };
  const blend_case cases[] = {
      {512.0, shelf, 4.5, " Error: vardepth = 2 cannot carry waves", "the blend gives\n", true, true},
      {512.0, shelf, 5.0, " Info: vardepth = 2 blends the flat-bottom responses", "", false, true},
      {512.0, shelf, 6.0, "", "", false, false},
      {256.0, step, 4.1, " Error: vardepth = 2 cannot carry waves",
       "The blend gives omega^2 > 0 at every point and wavenumber, but its weights", true, false},
      {256.0, step, 4.2, "", "", false, false},
      {512.0, shelf, 4.5, " Error: vardepth = 2 cannot carry waves", "the blend gives\n", true, true, 1},
      {512.0, shelf, 5.0, " Info: vardepth = 2 blends the flat-bottom responses", "", false, true, 1},
      {512.0, shelf, 6.0, "", "", false, false, 1},
  };
  for (const blend_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lx) + " m, Tp " + std::to_string(c.tp) + " s, fx " + std::to_string(c.fx));
    physics_setup s(64, c.lx, c.fx);
    s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", c.table);
    s.in.NML.VARDEPTH = 2;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    listing_capture listing;
    const bool refused = set_up_refused(d, c.tp);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(listing.text().substr(0, std::string(c.printed).size()), c.printed) << listing.text();
    if (std::string(c.printed).empty()) {
      EXPECT_EQ(listing.text(), "");
    }
    EXPECT_NE(listing.text().find(c.why), std::string::npos) << listing.text();

    // The lowest blend over the points and the plain grid's wavenumbers, from the weights.
    const double hmax = c.table == step ? 48.0 : 10.0, hmin = c.table == step ? 28.0 : 1.0;
    const double depths[3] = {hmax, 0.5 * (hmax + hmin), hmin};
    double lowest = 0.0;
    for (int i = 0; i < s.dealiased.nx; ++i)
      for (int n = 1; n <= s.plain.nx / 2; ++n) {
        const double a[3] = {d.coef_hmax()(i, 0), d.coef_href()(i, 0), d.coef_hmin()(i, 0)};
        double b = 0.0;
        for (int j = 0; j < 3; ++j) b += a[j] * std::tanh(depths[j] * n * s.plain.dkx);
        lowest = std::min(lowest, b);
      }
    EXPECT_EQ(lowest < -1e-9, c.dips) << lowest;

    const double lambda = smallest_eigenvalue(s, d, c.fx == 1);
    const std::optional<growing_wave> wave =
        search_growing_wave(blend_wave_model(d, *s.fft), s.plain, *s.fft).wave;
    ASSERT_EQ(wave.has_value(), c.refused) << lambda;
    if (c.refused) {
      ASSERT_LT(lambda, 0.0);
      // The mode found is a Rayleigh quotient: it grows no faster than the fastest one.
      EXPECT_GT(wave->rate, 0.5 * std::sqrt(-gravity * lambda));
      EXPECT_LE(wave->rate, std::sqrt(-gravity * lambda) * (1.0 + 1e-9));
    } else {
      EXPECT_GT(lambda, 0.0);
    }
  }
}

// Near the threshold of growth the negative eigenvalue is small beside the others and the search
// converges slowly to it: a Ritz value taken before it has converged names a growth far slower
// than the operator's (a Lanczos search once named 137 s here). The sandbank of the examples
// (examples/vardepth_2.inp: 256 points over 2048 m, M 3) with a peak period of 4.67 s has a wave
// that e-folds in about 128 s; the time the refusal prints is that of the dense operator's
// smallest eigenvalue lambda, 1/sqrt(-g lambda), to the three digits printed. At 4.8 s the
// operator has no negative eigenvalue and nothing is refused.
TEST(DepthBlend, NearTheThresholdTheGrowthNamedIsTheOperators) {
  struct threshold_case {
    double tp;
    bool grows;
  };
  for (const threshold_case c : {threshold_case{4.67, true}, threshold_case{4.8, false}}) {
    SCOPED_TRACE(c.tp);
    physics_setup s(256, 2048.0);
    s.in.NML.BATHYMETRY_FILE = NERIX_EXAMPLES "/sandbank.dat";
    s.in.NML.VARDEPTH = 2;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    listing_capture listing;
    const bool refused = set_up_refused(d, c.tp);
    const double lambda = smallest_eigenvalue(s, d);
    EXPECT_EQ(lambda < 0.0, c.grows) << lambda;
    ASSERT_EQ(refused, c.grows) << listing.text();
    if (!c.grows) continue;
    const double efold = 1.0 / std::sqrt(-gravity * lambda);
    EXPECT_NEAR(efold, 128.0, 1.0);
    const std::string label = "e-folding every ";
    const std::size_t at = listing.text().find(label);
    ASSERT_NE(at, std::string::npos) << listing.text();
    EXPECT_NEAR(std::stod(listing.text().substr(at + label.size())), efold, 0.005 * efold) << listing.text();
  }
}

// The spectrum of B = S Q S the search iterates on lies near 1 .. hmax/hmin: a notch from 1000 m
// of water to 0.2 m in the middle of 16384 m (2048 points, the reference depth at alpha_depth
// 0.999, a peak period of 100 s) spreads it over more than three decades, beyond which a Lanczos
// search with a fixed count of steps once ended undecided. ARPACK's restarts decide it: nothing
// grows (the smallest eigenvalue of the dense operator beyond the mean is 6.6e-5), and the set-up
// says nothing.
TEST(DepthBlend, ASpectrumSpreadOverDecadesIsDecided) {
  physics_setup s(2048, 16384.0);
  const std::string file = s.write("bathymetry.dat", "0 1000\n7000 1000\n8192 0.2\n9384 1000\n16384 1000\n");
  s.in.NML.BATHYMETRY_FILE = file;
  s.in.NML.VARDEPTH = 2;
  s.in.NML.ALPHA_DEPTH = 0.999;
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  listing_capture listing;
  EXPECT_NO_THROW(d.setup(2.0 * pi / 100.0));
  EXPECT_EQ(listing.text(), "");
  const growth_verdict verdict = search_growing_wave(blend_wave_model(d, *s.fft), s.plain, *s.fft);
  EXPECT_TRUE(verdict.decided);
  EXPECT_FALSE(verdict.wave.has_value());
}

// The blend is scanned at the plain grid's wavenumbers, those the model's state carries; the
// dealiased grid's higher ones appear only inside the products and are cut off on the way back.
// In a flume of 1.04 m with a shoal of 0.026 m (64 points over 8 m, kxmax = 25 rad/m, the
// reference depth at alpha_depth 0.9) and a peak period of 4 s the blend dips below -0.2 at the
// dealiased grid's wavenumbers above kxmax and nowhere below; nothing grows, and nothing is said.
TEST(DepthBlend, ADipAboveKxmaxAloneIsNoDipOfTheModel) {
  physics_setup s(64, 8.0);
  s.in.NML.BATHYMETRY_FILE =
      s.write("bathymetry.dat", "0 1.04\n2.5 1.04\n3.75 0.026\n4.25 0.026\n5.5 1.04\n8 1.04\n");
  s.in.NML.VARDEPTH = 2;
  s.in.NML.ALPHA_DEPTH = 0.9;
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  listing_capture listing;
  EXPECT_NO_THROW(d.setup(2.0 * pi / 4.0));
  EXPECT_EQ(listing.text(), "");

  // The lowest blend from the weights, at the plain grid's wavenumbers and above them.
  const double hmax = 1.04, hmin = 0.026;
  const double depths[3] = {hmax, (hmin - hmax) * 0.9 + hmax, hmin};
  double lowest_plain = 0.0, lowest_above = 0.0;
  for (int i = 0; i < s.dealiased.nx; ++i)
    for (int n = 1; n <= s.dealiased.nx / 2; ++n) {
      const double a[3] = {d.coef_hmax()(i, 0), d.coef_href()(i, 0), d.coef_hmin()(i, 0)};
      double b = 0.0;
      for (int j = 0; j < 3; ++j) b += a[j] * std::tanh(depths[j] * n * s.plain.dkx);
      double& lowest = n <= s.plain.nx / 2 ? lowest_plain : lowest_above;
      lowest = std::min(lowest, b);
    }
  EXPECT_EQ(lowest_plain, 0.0);
  EXPECT_LT(lowest_above, -0.2);
  EXPECT_GT(smallest_eigenvalue(s, d), 0.0);
}

}  // namespace
}  // namespace nerix

namespace nerix {
namespace {

// A wave maker's damping zones (damping rate d(x), 1/s at the seam) take energy from every wave
// that reaches them: the damped system psi_tt + 2 d psi_t + (d^2 + g L) psi = 0 grows only where
// d^2 + g L has a negative eigenvalue, and then at the largest real root s of
// det(s^2 + 2 s d + d^2 + g L) = 0. A bank centred on the periodic seam (12 m there, 30 m in the
// middle of 2048 m) with a blend tuned to 4.5 s has a wave that e-folds in about 15 s at the seam
// without damping; damping zones of 400 m there absorb it, zones of 50 and 150 m do not, though
// they slow it down to e-folding in 44 and 48 s. The search's verdict and rate (the smallest
// eigenpair of d^2 + g L, then the root) agree with the eigenvalues of the damped system of the
// elevation and the potential, found by the search of a non-symmetric model, to 1e-6. Lanczos'
// method on d^2/g + L, which the search once made, settles positive with the zones of 150 m.
TEST(DepthBlend, AGrowingWaveThatTheDampingZonesAbsorbIsNoGrowth) {
  const std::string bank =
      "0 12.000\n64 12.685\n128 14.636\n192 17.556\n256 21.000\n320 24.444\n384 27.364\n448 29.315\n"
      "512 30.000\n1536 30.000\n1600 29.315\n1664 27.364\n1728 24.444\n1792 21.000\n1856 17.556\n"
      "1920 14.636\n1984 12.685\n2048 12.000\n";
  struct damping_case {
    double length;  // of the damping zones [m] (0: no wave maker)
    bool grows;
    double efold_below;  // [s]
  };
  for (const damping_case c : {damping_case{0.0, true, 16.0}, damping_case{400.0, false, 0.0},
                               damping_case{50.0, true, 45.0}, damping_case{150.0, true, 49.0}}) {
    SCOPED_TRACE(c.length);
    physics_setup s(256, 2048.0, 1);
    s.in.NML.BATHYMETRY_FILE = s.write("bathymetry.dat", bank);
    s.in.NML.VARDEPTH = 2;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    ASSERT_TRUE(d.fit_blend_quietly(2.0 * pi / 4.5));
    const std::vector<double> damping =
        c.length > 0.0 ? wave_maker_damping(s, d, 1024.0, c.length) : std::vector<double>{};
    const auto [search, dense] = searched_and_formed(blend_wave_model(d, *s.fft, damping), s);
    ASSERT_TRUE(search.decided);
    ASSERT_TRUE(dense.decided);
    EXPECT_EQ(search.wave.has_value(), c.grows);
    // The damped system decays where nothing grows: its fastest eigenvalue is rounding (e-folding
    // beyond 1e5 s) or none.
    const bool dense_grows = dense.wave && dense.wave->rate > 1e-5;
    ASSERT_EQ(dense_grows, c.grows) << (dense.wave ? dense.wave->rate : 0.0);
    if (!c.grows) continue;
    EXPECT_LT(1.0 / dense.wave->rate, c.efold_below);
    EXPECT_NEAR(search.wave->rate, dense.wave->rate, 1e-6 * dense.wave->rate);
  }
}

// On a grid of an even number of points whose products are formed on the finer dealiased grid,
// the operator weighs the plain Nyquist wave twice on its way back (the padding splits it into two
// halves, the truncation samples it): its matrix is not symmetric there, 2 % of its size over a
// step from 20 m to 1 m, though its eigenvalues are those of a symmetric one. Over that step (3000
// m, 256 points, M 3) with a wave maker's zones of 200 m, the damped system of the elevation and
// the potential, formed as a matrix, has no growing wave for the blend tuned to 8 s at
// alpha_depth 0.5 and 0.8, and one that e-folds in 4.7 s for the series of two terms: the
// search's verdict and rate are the matrix's, and the blends set up without a word (a search that
// took the matrix for symmetric named a wave e-folding in 591 and 565 s, and refused both).
TEST(DepthBlend, AnEvenGridFormedOnAFinerOneIsSearchedAsTheMatrixIs) {
  struct model_case {
    int vardepth;
    double alpha;  // method 2
    int mb;        // method 1
    bool grows;
  };
  for (const model_case c : {model_case{2, 0.5, 0, false}, model_case{2, 0.8, 0, false},
                             model_case{1, 0.5, 2, true}}) {
    SCOPED_TRACE(c.vardepth == 2 ? c.alpha : c.mb);
    physics_setup s(256, 3000.0, 3);
    s.in.NML.BATHYMETRY_FILE =
        s.write("bathymetry.dat", "0 20\n750 20\n751 1\n2250 1\n2251 20\n3000 20\n");
    s.in.NML.VARDEPTH = c.vardepth;
    s.in.NML.ALPHA_DEPTH = c.alpha;
    s.in.NML.MB = c.mb;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    const std::vector<double> damping = wave_maker_damping(s, d, 500.0, 200.0);
    const double omegap = 2.0 * pi / 8.0;
    if (c.vardepth == 2) {
      ASSERT_TRUE(d.fit_blend_quietly(omegap));
    }
    const auto [search, dense] = searched_and_formed(
        c.vardepth == 2 ? blend_wave_model(d, *s.fft, damping) : series_wave_model(d, *s.fft, damping), s);
    ASSERT_TRUE(search.decided);
    ASSERT_TRUE(dense.decided);
    ASSERT_EQ(dense.wave.has_value(), c.grows);
    EXPECT_EQ(search.wave.has_value(), c.grows) << (search.wave ? 1.0 / search.wave->rate : 0.0);
    if (search.wave && dense.wave) {
      EXPECT_NEAR(search.wave->rate, dense.wave->rate, 1e-5 * dense.wave->rate);
    }
    if (c.vardepth != 2) continue;
    listing_capture listing;
    EXPECT_NO_THROW(d.setup(omegap, damping));
    EXPECT_EQ(listing.text().find("Error"), std::string::npos) << listing.text();
  }
}

// The damped system is searched on every grid: on 4096 points (beyond the 2048 on which it was
// once formed as a matrix, where a wave that grew without the damping was refused all the same)
// the zones of 400 m at the bank's seam absorb its wave and the set-up passes, while zones of
// 50 m do not and the run is refused.
TEST(DepthBlend, TheDampedSystemIsSearchedOnEveryGrid) {
  for (const double length : {400.0, 50.0}) {
    SCOPED_TRACE(length);
    physics_setup s(4096, 2048.0);
    s.in.NML.BATHYMETRY_FILE = s.write(
        "bathymetry.dat",
        "0 12.000\n64 12.685\n128 14.636\n192 17.556\n256 21.000\n320 24.444\n384 27.364\n448 29.315\n"
        "512 30.000\n1536 30.000\n1600 29.315\n1664 27.364\n1728 24.444\n1792 21.000\n1856 17.556\n"
        "1920 14.636\n1984 12.685\n2048 12.000\n");
    s.in.NML.VARDEPTH = 2;
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    const std::vector<double> damping = wave_maker_damping(s, d, 1024.0, length);
    if (length == 400.0) {
      listing_capture listing;
      EXPECT_NO_THROW(d.setup(2.0 * pi / 4.5, damping));
      EXPECT_EQ(listing.text().find("Error"), std::string::npos) << listing.text();
      continue;
    }
    const std::string listing = test::listing_of_error_stop([&] { d.setup(2.0 * pi / 4.5, damping); });
    EXPECT_NE(listing.find(" Error: vardepth = 2 cannot carry waves over the bathymetry"), std::string::npos)
        << listing;
  }
}

}  // namespace
}  // namespace nerix
