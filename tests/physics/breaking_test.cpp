// The breaking component: its detectors on constructed surfaces, the kinematic breaking test
// against the phase speed of a regular wave, the geometry of hand-made crests against the
// breaking fits, and the two treatments' terms.
#include "physics/breaking.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/transforms.hpp"
#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "physics_setup.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::physics_setup;
using test::pi;

// The dealiased grid's field holding `values` (its nx must match).
field2d row_field(const std::vector<double>& values) {
  field2d f(static_cast<int>(values.size()), 1);
  for (std::size_t i = 0; i < values.size(); ++i) f[i] = values[i];
  return f;
}

std::vector<int> entries(const std::vector<int>& count, const array2d<int>& a) {
  return std::vector<int>(a.data(), a.data() + count[0]);
}

// A run whose dealiased grid has nx points: plain nx, dealiasing factor 1.
struct breaking_setup {
  physics_setup s;
  breaking b;
  breaking_setup(int nx, double lx, double h = -1.0, double ucratio = 0.85)
      : s(nx, lx, 1, h), b(with_ucratio(s, ucratio), s.dealiased, *s.fft) {}
  static const input_parameters& with_ucratio(physics_setup& s, double ucratio) {
    s.in.NML.UCRATIO = ucratio;
    s.in.NML.ALPHA_BR5 = 0.025;
    s.in.NML.BR_THRESH_BR4 = 0.2;
    return s.in;
  }
};

// ---- Detectors ----------------------------------------------------------------------------------

TEST(BreakingDetectors, LocalPeaksAreStrictMaximaAboveOneMillimetreAcrossTheSeam) {
  struct peak_case {
    const char* name;
    std::vector<double> eta;
    std::vector<int> peaks;
  };
  const peak_case cases[] = {
      {"below 1 mm", {0.0009, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, {}},
      {"first sample against the last", {0.5, 0.1, 0.0, 0.0, 0.0, 0.0, 0.1, 0.4}, {0}},
      {"last sample against the first", {0.2, 0.1, 0.0, 0.3, 0.0, 0.0, 0.1, 0.6}, {3, 7}},
      {"two equal neighbours are no peak", {0.0, 0.5, 0.5, 0.0, 0.0, 0.3, 0.0, 0.0}, {5}},
  };
  breaking_setup bs(8, 8.0);
  for (const peak_case& c : cases) {
    SCOPED_TRACE(c.name);
    row_lists peaks(8, 1);
    bs.b.find_local_peaks(row_field(c.eta), peaks);
    EXPECT_EQ(entries(peaks.count, peaks.entry), c.peaks);
  }
}

TEST(BreakingDetectors, ZeroCrossingCrestsWithTheirEndsAndMaxima) {
  struct crest_case {
    const char* name;
    std::vector<double> eta;
    std::vector<int> up, down, crest;
  };
  const crest_case cases[] = {
      {"nowhere negative", {1, 2, 0, 1, 3, 1, 0, 1}, {}, {}, {}},
      {"nowhere positive", {-1, -2, 0, -1, -3, -1, 0, -1}, {}, {}, {}},
      {"a sample at exactly zero makes no crossing", {-1, 0, 1, 1, -1, -1, -1, -1}, {}, {}, {}},
      {"one crest inside the row", {-1, 1, 2, 1, -1, -2, -1, -1}, {0}, {3}, {2}},
      {"across the end, higher before the end", {1, -1, -1, -1, -1, 1, 3, 2}, {4}, {0}, {6}},
      {"across the end, a tie goes to the start", {2, 1, -1, -1, -1, 1, 2, 1}, {4}, {1}, {0}},
      {"first sample negative, last crest ends at the end",
       {-1, -1, 1, -1, -1, 1, 2, 1},
       {1, 4},
       {2, 7},
       {2, 6}},
      {"crossing from the last sample to the first", {1, 2, 1, -1, -1, -1, -1, -1}, {7}, {2}, {1}},
  };
  breaking_setup bs(8, 8.0);
  for (const crest_case& c : cases) {
    SCOPED_TRACE(c.name);
    crest_lists crests(8, 1);
    bs.b.find_crests(row_field(c.eta), crests);
    EXPECT_EQ(entries(crests.count, crests.up), c.up);
    EXPECT_EQ(entries(crests.count, crests.down), c.down);
    EXPECT_EQ(entries(crests.count, crests.crest), c.crest);
  }
}

// eta = a cos(k x): the local wavenumber is k everywhere, so the crest at x = 0 breaks exactly
// when the surface velocity there exceeds UCRATIO times the linear phase speed.
TEST(BreakingDetectors, RegularWaveBreaksWhenTheSurfaceVelocityExceedsTheScaledPhaseSpeed) {
  for (const double h : {-1.0, 0.3}) {
    SCOPED_TRACE(h);
    breaking_setup bs(32, 2.0 * pi, h, 0.85);
    const grid& g = bs.s.dealiased;
    const double k = 3.0, a = 0.05;
    const field2d eta = test::sample(g, [&](double x) { return a * std::cos(k * x); });
    const field2d eta_x = test::sample(g, [&](double x) { return -a * k * std::sin(k * x); });
    const spectrum2d eta_hat =
        test::into(bs.s.fft->make_spectrum_ext(), *bs.s.fft, &fft_layer::fft_forward_ext_into, eta);
    const double c = h > 0.0 ? std::sqrt(gravity * std::tanh(k * h) / k) : std::sqrt(gravity / k);
    const std::vector<int> count = {1};
    const array2d<int> positions(g.nx, 1, 0);  // the crest at x = 0
    for (const double factor : {0.999, 1.001}) {
      field2d psi_x(g.nx, 1, factor * 0.85 * c);
      row_lists list(g.nx, 1);
      bs.b.crest_kinematics(eta, eta_hat, eta_x, psi_x, count, positions, list);
      EXPECT_EQ(list.count[0], factor > 1.0 ? 1 : 0) << "factor " << factor;
    }
  }
}

// A linear wave group focused at x0 in deep water: one crest far steeper than the rest.
struct focused_group {
  double x0, a;  // focus and amplitude of each of the components k = 8..16
  double eta(double x) const {
    return sum(x, [](double, double t) { return std::cos(t); });
  }
  double eta_x(double x) const {
    return sum(x, [](double k, double t) { return -k * std::sin(t); });
  }
  // Surface velocity and vertical velocity of the linear potential (g/omega) a sin(theta).
  double psi_x(double x) const {
    return sum(x, [](double k, double t) { return std::sqrt(gravity * k) * std::cos(t); });
  }
  double eta_t(double x) const {
    return sum(x, [](double k, double t) { return std::sqrt(gravity * k) * std::sin(t); });
  }
  template <class F>
  double sum(double x, F f) const {
    double s = 0.0;
    for (int k = 8; k <= 16; ++k) s += a * f(k, k * (x - x0));
    return s;
  }
};

struct sea_fields {
  field2d eta, eta_x, psi_x, eta_t;
  spectrum2d eta_hat;
};

sea_fields make_fields(physics_setup& s, const focused_group& f) {
  const grid& g = s.dealiased;
  sea_fields r;
  r.eta = test::sample(g, [&](double x) { return f.eta(x); });
  r.eta_x = test::sample(g, [&](double x) { return f.eta_x(x); });
  r.psi_x = test::sample(g, [&](double x) { return f.psi_x(x); });
  r.eta_t = test::sample(g, [&](double x) { return f.eta_t(x); });
  r.eta_hat = test::into(s.fft->make_spectrum_ext(), *s.fft, &fft_layer::fft_forward_ext_into, r.eta);
  return r;
}

TEST(BreakingDetectors, OnlyTheFocusedCrestOfASteepGroupBreaksAndAGentleSeaDoesNot) {
  breaking_setup bs(128, 2.0 * pi);
  const double x0 = pi;  // grid point 64
  for (const double a : {0.012, 0.0012}) {
    SCOPED_TRACE(a);
    const sea_fields f = make_fields(bs.s, focused_group{x0, a});
    crest_lists crests(128, 1);
    bs.b.find_crests(f.eta, crests);
    ASSERT_GT(crests.count[0], 5);
    row_lists list(128, 1);
    bs.b.crest_kinematics(f.eta, f.eta_hat, f.eta_x, f.psi_x, crests.count, crests.crest, list);
    if (a > 0.01) {
      ASSERT_EQ(list.count[0], 1);
      EXPECT_EQ(crests.crest(list.entry(0, 0), 0), 64);
    } else {
      EXPECT_EQ(list.count[0], 0);
    }
  }
}

// ---- Geometry -----------------------------------------------------------------------------------

// The breaking fits for a crest of steepness eps, wavenumber k_c (deep water), crest position
// relative to its up-crossing r = (x_c - x_u)/o.
crest_scales fits(double eps, double k_c, double r) {
  crest_scales s;
  s.length = std::max(0.0, (24.3 * eps - 1.5) / k_c);
  s.duration = (18.4 * eps + 1.4f) / std::sqrt(gravity * k_c);
  s.height = std::max(0.0, (0.87 * r - 0.3f) / k_c);
  s.viscosity = 0.025 * s.length * s.height / s.duration;
  return s;
}

TEST(BreakingGeometry, HandMadeCrestsGiveTheirTroughsCrossingsAndScales) {
  breaking_setup bs(16, 16.0);  // dx = 1
  {
    SCOPED_TRACE("crest inside the row, trough before it across the seam");
    // Up-crossing between 1 and 2 (at 1.5), crest 3 at 4, down-crossing at 5.5; trough after it
    // 2 deep; the trough before it, across the end of the row, 3 deep.
    const std::vector<double> row = {-1, -1, 1, 2, 3, 1, -1, -2, -1, 1, 1, -1, -1, -3, -1, -1};
    crest_lists crests(16, 1);
    bs.b.find_crests(row_field(row), crests);
    ASSERT_EQ(crests.count[0], 2);
    const crest_scales s = bs.b.crest_geometry(row.data(), crests.down(1, 0), crests.up(0, 0),
                                               crests.down(0, 0), crests.up(1, 0));
    const double o = 5.5 - 1.5;
    const double k_c = pi / o;
    const crest_scales e = fits(k_c * (3.0 + 2.0 + 2.0 * 3.0) / 4.0, k_c, (4.0 - 1.5) / o);
    EXPECT_NEAR(s.length, e.length, 1e-12);
    EXPECT_NEAR(s.duration, e.duration, 1e-12);
    EXPECT_NEAR(s.height, e.height, 1e-12);
    EXPECT_NEAR(s.viscosity, e.viscosity, 1e-12);
    EXPECT_GT(s.viscosity, 0.0);
  }
  {
    SCOPED_TRACE("crest across the seam with its maximum after it");
    // Up-crossing at 12.5, maximum 3 at x = 0 (after the seam), down-crossing at 1.5: distances
    // along the row are periodic, the maximum 3.5 after the up-crossing.
    const std::vector<double> row = {3, 1, -1, -1, -1, -1, -2, -1, -1, -1, -1, -1, -1, 1, 1, 2};
    crest_lists crests(16, 1);
    bs.b.find_crests(row_field(row), crests);
    ASSERT_EQ(crests.count[0], 1);
    EXPECT_EQ(crests.crest(0, 0), 0);
    const crest_scales s = bs.b.crest_geometry(row.data(), crests.down(0, 0), crests.up(0, 0),
                                               crests.down(0, 0), crests.up(0, 0));
    const double o = 1.5 + 16.0 - 12.5;
    const double k_c = pi / o;
    const crest_scales e = fits(k_c * (2.0 + 2.0 + 2.0 * 3.0) / 4.0, k_c, 3.5 / o);
    EXPECT_NEAR(s.length, e.length, 1e-12);
    EXPECT_NEAR(s.duration, e.duration, 1e-12);
    EXPECT_NEAR(s.height, e.height, 1e-12);
    EXPECT_NEAR(s.viscosity, e.viscosity, 1e-12);
    EXPECT_GT(s.viscosity, 0.0);
  }
  {
    SCOPED_TRACE("a gentle crest has no breaking length");
    const std::vector<double> row = {-0.01, 0.01,  0.02,  0.01,  -0.01, -0.02, -0.01, -0.01,
                                     -0.01, -0.01, -0.01, -0.01, -0.01, -0.01, -0.01, -0.01};
    crest_lists crests(16, 1);
    bs.b.find_crests(row_field(row), crests);
    ASSERT_EQ(crests.count[0], 1);
    const crest_scales s = bs.b.crest_geometry(row.data(), crests.down(0, 0), crests.up(0, 0),
                                               crests.down(0, 0), crests.up(0, 0));
    EXPECT_EQ(s.length, 0.0);
    EXPECT_EQ(s.viscosity, 0.0);
  }
}

// ---- Peak treatment -----------------------------------------------------------------------------

TEST(BreakingPeaks, DeepWaterTermDampsTheRegionAheadOfTheBreakingPeak) {
  breaking_setup bs(128, 2.0 * pi);
  const sea_fields f = make_fields(bs.s, focused_group{pi, 0.012});
  bs.b.breaking_from_peaks(f.eta, f.eta_hat, f.eta_x, f.psi_x, f.eta_t);
  // The region starts at the breaking peak (64) and runs in +x while the surface velocity stays
  // at or above 0.2 times its value at the peak.
  const int p = 64;
  int end = p;
  while (end + 1 < 128 && f.psi_x[static_cast<std::size_t>(end + 1)] >= 0.2 * f.psi_x[p]) ++end;
  ASSERT_GT(end, p);
  const const_field_view term = bs.b.rhs_term();
  for (int i = 0; i < 128; ++i) {
    const double expected = (i >= p && i <= end) ? -1.44 * f.eta_t[static_cast<std::size_t>(i)] : 0.0;
    EXPECT_EQ(term(i, 0), expected) << "at " << i;
  }
}

// In water much deeper than the waves, (eta + h) is nearly constant and the finite-depth term
// tends to the deep-water one without its mean (and its Nyquist mode, which the spectral
// derivative cannot carry).
TEST(BreakingPeaks, FiniteDepthTermTendsToTheDeepWaterTermInVeryDeepWater) {
  breaking_setup deep(128, 2.0 * pi, -1.0);
  breaking_setup finite(128, 2.0 * pi, 1.0e5);
  const sea_fields f = make_fields(deep.s, focused_group{pi, 0.012});
  deep.b.breaking_from_peaks(f.eta, f.eta_hat, f.eta_x, f.psi_x, f.eta_t);
  finite.b.breaking_from_peaks(f.eta, f.eta_hat, f.eta_x, f.psi_x, f.eta_t);
  field2d deep_term(128, 1);
  for (std::size_t p = 0; p < deep_term.size(); ++p) deep_term[p] = deep.b.rhs_term()[p];
  spectrum2d spectrum =
      test::into(deep.s.fft->make_spectrum_ext(), *deep.s.fft, &fft_layer::fft_forward_ext_into, deep_term);
  spectrum[0] = 0.0;
  spectrum[64] = 0.0;
  const field2d expected =
      test::into(deep.s.fft->make_field_ext(), *deep.s.fft, &fft_layer::fft_backward_ext_into, spectrum);
  field2d finite_term(128, 1);
  for (std::size_t p = 0; p < finite_term.size(); ++p) finite_term[p] = finite.b.rhs_term()[p];
  ASSERT_GT(test::max_abs(expected), 0.1);
  EXPECT_LT(test::max_abs_difference(finite_term, expected), 1e-5 * test::max_abs(expected));
  double mean = 0.0;
  for (double v : finite_term) mean += v / 128.0;
  EXPECT_NEAR(mean, 0.0, 1e-12);
}

TEST(BreakingPeaks, ARowWithoutPeaksWarnsAndClearsTheTerm) {
  breaking_setup bs(128, 2.0 * pi);
  const sea_fields f = make_fields(bs.s, focused_group{pi, 0.012});
  bs.b.breaking_from_peaks(f.eta, f.eta_hat, f.eta_x, f.psi_x, f.eta_t);
  double largest = 0.0;
  for (std::size_t p = 0; p < 128; ++p) largest = std::max(largest, std::abs(bs.b.rhs_term()[p]));
  ASSERT_GT(largest, 0.0);
  const field2d flat = bs.s.dealiased_field();
  const spectrum2d flat_hat =
      test::into(bs.s.fft->make_spectrum_ext(), *bs.s.fft, &fft_layer::fft_forward_ext_into, flat);
  listing_capture listing;
  bs.b.breaking_from_peaks(flat, flat_hat, flat, flat, f.eta_t);
  EXPECT_EQ(listing.text(),
            " Warning: No local peaks are found in surface elevation. Something is likely wrong!\n");
  for (std::size_t p = 0; p < 128; ++p) EXPECT_EQ(bs.b.rhs_term()[p], 0.0);
}

// ---- Crest treatment ----------------------------------------------------------------------------

// The steep group focused at several places (the region or its taper crossing the seam): one
// event of 2 nu over the breaking length ahead of the crest, a taper on both sides, lasting T_br;
// the same time again changes nothing; a later gentle sea ends it.
TEST(BreakingCrests, ABreakingCrestStartsOneEventThatLastsItsDuration) {
  for (const int focus : {64, 124, 2}) {
    SCOPED_TRACE(focus);
    breaking_setup bs(128, 2.0 * pi);
    const grid& g = bs.s.dealiased;
    const double dx = g.dx;
    const sea_fields f = make_fields(bs.s, focused_group{focus * dx, 0.012});

    bs.b.breaking_from_crests(0.0, f.eta, f.eta_hat, f.eta_x, f.psi_x);  // not after the last search
    for (std::size_t p = 0; p < 128; ++p) ASSERT_EQ(bs.b.rhs_term()[p], 0.0);

    const double t = 1.0;
    bs.b.breaking_from_crests(t, f.eta, f.eta_hat, f.eta_x, f.psi_x);
    EXPECT_EQ(bs.b.last_time(), t);

    // The breaking crest and its scales.
    crest_lists crests(128, 1);
    bs.b.find_crests(f.eta, crests);
    int w = -1;
    for (int k = 0; k < crests.count[0]; ++k)
      if (crests.crest(k, 0) == focus) w = k;
    ASSERT_GE(w, 0);
    const int n = crests.count[0];
    const crest_scales s =
        bs.b.crest_geometry(f.eta.data(), crests.down(w == 0 ? n - 1 : w - 1, 0), crests.up(w, 0),
                            crests.down(w, 0), crests.up(w == n - 1 ? 0 : w + 1, 0));
    ASSERT_GT(s.viscosity, 0.0);
    const int offset = static_cast<int>(std::lround(s.length / dx)) + 1;
    const int taper = static_cast<int>(std::lround(s.length / 4.0 / dx)) + 1;
    ASSERT_GT(taper, 1);
    ASSERT_LT(offset + 2 * taper, 128);

    auto at = [](int i) { return static_cast<std::size_t>((i % 128 + 128) % 128); };
    std::vector<double> expected(128, 0.0);
    for (int i = focus; i <= focus + offset; ++i) expected[at(i)] = 2.0 * s.viscosity;
    for (int m = 1; m <= taper; ++m) {
      const double v = (1.0 - std::cos((static_cast<double>(m) / taper - 1.0) * pi)) * s.viscosity;
      expected[at(focus + offset + m)] = v;
      expected[at(focus - m)] = v;
    }
    EXPECT_NEAR(expected[at(focus - 1)], (1.0 + std::cos(pi / taper)) * s.viscosity, 1e-15);
    for (std::size_t p = 0; p < 128; ++p) {
      EXPECT_NEAR(bs.b.rhs_term()[p], expected[p], 1e-15) << "at " << p;
      const bool covered = (static_cast<int>(p) - (focus - taper) + 128) % 128 <= offset + 2 * taper;
      EXPECT_EQ(bs.b.end_time()[p], covered ? t + s.duration : 0.0) << "at " << p;
    }

    // The same time again changes nothing.
    std::vector<double> term(bs.b.rhs_term().data(), bs.b.rhs_term().data() + 128);
    bs.b.breaking_from_crests(t, f.eta, f.eta_hat, f.eta_x, f.psi_x);
    for (std::size_t p = 0; p < 128; ++p) EXPECT_EQ(bs.b.rhs_term()[p], term[p]);

    // A gentle sea after the event's end: everything is cleared and nothing new starts.
    const sea_fields gentle = make_fields(bs.s, focused_group{focus * dx, 0.0012});
    bs.b.breaking_from_crests(t + s.duration, gentle.eta, gentle.eta_hat, gentle.eta_x, gentle.psi_x);
    for (std::size_t p = 0; p < 128; ++p) {
      EXPECT_EQ(bs.b.rhs_term()[p], 0.0);
      EXPECT_EQ(bs.b.end_time()[p], 0.0);
    }
  }
}

TEST(BreakingCrests, ARowWithoutCrestsWarnsAndKeepsTheEvents) {
  breaking_setup bs(128, 2.0 * pi);
  const sea_fields f = make_fields(bs.s, focused_group{pi, 0.012});
  bs.b.breaking_from_crests(1.0, f.eta, f.eta_hat, f.eta_x, f.psi_x);
  std::vector<double> term(bs.b.rhs_term().data(), bs.b.rhs_term().data() + 128);
  ASSERT_GT(term[64], 0.0);
  const field2d flat = bs.s.dealiased_field();
  const spectrum2d flat_hat =
      test::into(bs.s.fft->make_spectrum_ext(), *bs.s.fft, &fft_layer::fft_forward_ext_into, flat);
  listing_capture listing;
  bs.b.breaking_from_crests(100.0, flat, flat_hat, flat, flat);
  EXPECT_EQ(listing.text(),
            " Warning: No zero-crossing crests are found in surface elevation. Something is likely wrong!\n");
  for (std::size_t p = 0; p < 128; ++p) EXPECT_EQ(bs.b.rhs_term()[p], term[p]);
  EXPECT_EQ(bs.b.last_time(), 100.0);
}

}  // namespace
}  // namespace nerix
