// The wave maker: the series read, checked, resampled and tapered; the positions snapped to the
// grid; the forcing signal against the group velocity of linear theory; its interpolation in time.
#include "physics/influx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "numerics/finite.hpp"
#include "physics_setup.hpp"

namespace nerix {
namespace {

using test::gravity;
using test::physics_setup;
using test::pi;

// "t eta" lines for the given times.
template <class F>
std::string series(const std::vector<double>& t, F eta) {
  return test::two_columns("# time [s]  elevation [m]", t, eta);
}

std::vector<double> equal_times(int n, double dt, double t0 = 0.0) {
  std::vector<double> t(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) t[static_cast<std::size_t>(i)] = t0 + i * dt;
  return t;
}

// Plain grid of 64 points over 640 m (dx = 10), or over `lx`.
struct influx_setup {
  physics_setup s;
  influx_setup(const std::string& file_text, double tmax, double lx = 640.0) : s(64, lx, 1, -1.0) {
    s.in.NML.INFLUX_FILE = s.write("influx.dat", file_text);
    s.in.NML.TMAX = tmax;
  }
};

std::string adjusted_lines(const std::string& pos, const std::string& damping, const std::string& nladjust) {
  return " Influx position is adjusted to x =  " + pos + "based on original grid.\n" +
         " Damping length is adjusted to  " + damping + "based on original grid.\n" +
         " Nonlinear adjustment length is adjusted to  " + nladjust + "based on original grid.\n";
}

TEST(Influx, EquallySpacedSeriesIsTakenAsItIsAndThePositionsAreReported) {
  influx_setup u(series(equal_times(2001, 0.1), [](double t) { return 0.3 * std::sin(0.7 * t); }), 200.0);
  listing_capture listing;
  const influx f(u.s.in, u.s.plain, std::nullopt);
  // Defaults: the influx point nearest to Lx/2 (index nx/2), both lengths Lx/8.
  EXPECT_EQ(listing.text(), adjusted_lines("320.0", "80.0", "80.0"));
  EXPECT_EQ(f.nt(), 2001);
  EXPECT_DOUBLE_EQ(f.dt(), 0.1);
  EXPECT_EQ(f.ix(), 32);
  EXPECT_EQ(f.n_damping(), 9);
  EXPECT_EQ(f.n_nladjust(), 9);
}

TEST(Influx, LengthsAreSnappedToTheGridTiesToTheLowerPoint) {
  influx_setup u(series(equal_times(101, 1.0), [](double t) { return std::sin(0.5 * t); }), 100.0);
  u.s.in.NML.INFLUX_POS = 215.0;      // midway between 210 and 220
  u.s.in.NML.DAMPING_LENGTH = 13.0;   // 1.3 dx
  u.s.in.NML.NLADJUST_LENGTH = 36.0;  // nearer to 40
  listing_capture listing;
  const influx f(u.s.in, u.s.plain, std::nullopt);
  EXPECT_EQ(listing.text(), adjusted_lines("210.0", "10.0", "40.0"));
  EXPECT_EQ(f.ix(), 21);
  EXPECT_EQ(f.n_damping(), 2);
  EXPECT_EQ(f.n_nladjust(), 5);
}

// Snapping takes the first of the nearest grid x, also for values between, on and beyond the
// points, and on a grid whose spacing is negative (a negative kxmax).
TEST(Influx, PlacementSnapsToTheFirstNearestPoint) {
  for (const double dx : {10.0, 0.1 * 3.0, -6.25}) {
    SCOPED_TRACE(dx);
    const int nx = 64;
    const auto brute_force = [&](double value) {
      int best = 0;
      for (int i = 1; i < nx; ++i)
        if (std::abs(value - i * dx) < std::abs(value - best * dx)) best = i;
      return best;
    };
    for (int j = -300; j <= 3 * nx * 10; ++j) {
      const double value = j * dx / 10.0 + (j % 7 == 0 ? 0.5 * dx / 10.0 : 0.0);
      const influx_layout l = place_influx(nx, dx, value, value, value);
      const int expected = brute_force(value > 0.0 ? value : 0.5 * nx * dx);
      ASSERT_EQ(l.ix, expected) << value;
      ASSERT_EQ(l.xpos, expected * dx);
    }
  }
}

TEST(Influx, AnIrregularStepIsResampledOntoEqualSteps) {
  std::vector<double> t = equal_times(401, 0.5);
  t[200] += 0.01;  // one irregular step after the first interval
  influx_setup u(series(t, [](double x) { return 0.2 * std::cos(0.9 * x); }), 150.0);
  listing_capture listing;
  const influx f(u.s.in, u.s.plain, std::nullopt);
  const std::string text = listing.text();
  const std::string info =
      " Influxing time series does not have constant timestep. Interpolating to obtain equally spaced "
      "series.\n";
  EXPECT_EQ(text.substr(0, info.size()), info);
  EXPECT_EQ(text.find(info, 1), std::string::npos);
  ASSERT_EQ(f.nt(), 401);
  EXPECT_DOUBLE_EQ(f.dt(), 0.5);
  for (int i = 0; i < 401; ++i) EXPECT_NEAR(f.time()[static_cast<std::size_t>(i)], 0.5 * i, 1e-12);
}

TEST(Influx, SeriesThatCannotDriveTheRunEndIt) {
  struct bad_case {
    const char* name;
    std::vector<double> t;
    double tmax;
    std::string message;
  };
  const bad_case cases[] = {
      {"tmax beyond the last time", equal_times(2001, 0.1), 200.5, ""},
      {"one sample", {0.0}, 0.0, " Error: The influxing file FILE must hold at least two samples.\n"},
      // The series has one comment line before the data: sample i stands on line i + 1.
      {"times not increasing",
       {0.0, 1.0, 1.0, 2.0},
       2.0,
       " Error: The times in influxing file FILE must increase strictly. The time on line 4 is not later than"
       " the time on line 3.\n"},
      // Times that fall: named where the order breaks, not as a series ending at its last time.
      {"times falling",
       {40.0, 20.0, 0.0},
       10.0,
       " Error: The times in influxing file FILE must increase strictly. The time on line 3 is not later than"
       " the time on line 2.\n"},
      {"first time after 0", equal_times(11, 1.0, 0.5), 10.0,
       " Error: The first time in influxing file FILE must be 0 or earlier (the run starts at t = 0)."
       " It stands on line 2.\n"},
      {"a time that is no number",
       {0.0, 1.0, std::nan(""), 3.0},
       3.0,
       " Error reading file FILE, line 4: the value 'nan' is not a finite number.\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    influx_setup u(series(c.t, [](double x) { return std::sin(x); }), c.tmax);
    const std::string file = u.s.in.NML.INFLUX_FILE;
    std::string message = c.message;
    if (message.empty()) {
      message =
          " tmax = 200.5\n maximum time in" + file +
          " is200.0\n Simulation time 'tmax' must be equal or smaller than the maximum time in influxing "
          "file.\n";
    } else {
      message.replace(message.find("FILE"), 4, file);
    }
    listing_capture listing;
    EXPECT_THROW(influx(u.s.in, u.s.plain, std::nullopt), fatal_stop);
    EXPECT_EQ(listing.text(), message);
  }
}

// What the SWD file stores of the signal must fit its 4-byte reals: the elevation the wave maker
// makes (the tapered signal, stored as coefficients h of up to twice it), its rate, and with
// SWD_AMP 1 the potential and its rate. The waves made are free waves of the grid, stored with
// ht = i omega h, c = i (g/omega) h and ct = -g h (linear dispersion at the influx depth), and
// at the wave maker the rate also holds the forcing 2 s (coefficients of up to 4 |s|/nx).
// Whatever largest elevation the check accepts, all of them fit; just above it, the sample that
// exceeds it is refused on its line. On the 640 m domain the potential of its longest wave sets
// the bound; on the 64 m one, and without the potential, the elevation rate.
TEST(Influx, ElevationsWhoseSignalCannotBeStoredAreRefusedOnTheirLine) {
  const auto shape = [](double t) { return std::sin(0.9 * t) + 0.5 * std::sin(2.3 * t + 1.0); };
  const std::vector<double> t = equal_times(400, 0.25);
  std::size_t largest = 0;
  for (std::size_t j = 0; j < t.size(); ++j)
    if (std::abs(shape(t[j])) > std::abs(shape(t[largest]))) largest = j;
  struct storage_case {
    const char* name;
    double h;   // depth at the wave maker (<= 0 deep water)
    double lx;  // domain length
    int swd_amp;
  };
  const storage_case cases[] = {{"deep water, 640 m, the potential limits", -1.0, 640.0, 1},
                                {"6 m deep, 640 m, the potential limits", 6.0, 640.0, 1},
                                {"deep water, 64 m, the rate limits", -1.0, 64.0, 1},
                                {"6 m deep, 640 m, SWD_AMP 3, the rate limits", 6.0, 640.0, 3}};
  for (const storage_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scaled = [&](double a) { return series(t, [&](double x) { return a * shape(x); }); };
    const auto configure = [&](influx_setup& u) {
      u.s.in.NML.H = c.h;
      u.s.in.NML.SWD_AMP = c.swd_amp;
    };
    const auto accepted = [&](double a) {
      influx_setup u(scaled(a), 99.0, c.lx);
      configure(u);
      listing_capture quiet;
      try {
        influx(u.s.in, u.s.plain, std::nullopt);
        return true;
      } catch (const fatal_stop&) {
        return false;
      }
    };
    // The largest accepted scale, by bisection of its logarithm.
    double lo = 0.0, hi = 39.0;
    ASSERT_TRUE(accepted(std::pow(10.0, lo)));
    ASSERT_FALSE(accepted(std::pow(10.0, hi)));
    for (int step = 0; step < 25; ++step)
      (accepted(std::pow(10.0, 0.5 * (lo + hi))) ? lo : hi) = 0.5 * (lo + hi);

    influx_setup u(scaled(std::pow(10.0, lo)), 99.0, c.lx);
    configure(u);
    listing_capture quiet;
    const influx f(u.s.in, u.s.plain, std::nullopt);
    double eta_max = 0.0, source_max = 0.0;
    for (const double e : f.eta()) eta_max = std::max(eta_max, std::abs(e));
    for (const double v : f.source()) source_max = std::max(source_max, std::abs(v));
    const int nx = u.s.plain.nx;
    const auto omega = [&](int j) {
      const double k = 2.0 * pi * j / c.lx;
      return std::sqrt(gravity * k * (c.h > 0.0 ? std::tanh(k * c.h) : 1.0));
    };
    const double h_max = 2.0 * eta_max;
    EXPECT_TRUE(fits_binary32(h_max));
    EXPECT_TRUE(fits_binary32(h_max * omega(nx / 2) + 4.0 * source_max / nx));
    // Without the potential in the file, elevations pass whose potential would not fit.
    EXPECT_EQ(fits_binary32(h_max * gravity / omega(1)) && fits_binary32(h_max * gravity), c.swd_amp == 1);

    influx_setup v(scaled(std::pow(10.0, hi)), 99.0, c.lx);
    configure(v);
    listing_capture listing;
    EXPECT_THROW(influx(v.s.in, v.s.plain, std::nullopt), fatal_stop);
    const std::string refusal = " Error reading file " + v.s.in.NML.INFLUX_FILE + ", line " +
                                std::to_string(largest + 2) + ": the elevation ";
    EXPECT_EQ(listing.text().find(refusal), listing.text().find(" Error")) << listing.text();
    EXPECT_NE(
        listing.text().find(" gives wave amplitudes beyond the range of the 4-byte reals of the SWD file.\n"),
        std::string::npos)
        << listing.text();
  }
}

TEST(Influx, AnAdjustmentZoneBeyondTheDomainEndsTheRun) {
  influx_setup u(series(equal_times(101, 1.0), [](double t) { return std::sin(0.5 * t); }), 100.0);
  u.s.in.NML.INFLUX_POS = 30.0;
  listing_capture listing;
  EXPECT_THROW(influx(u.s.in, u.s.plain, std::nullopt), fatal_stop);
  EXPECT_NE(listing.text().find("reaches beyond the domain"), std::string::npos) << listing.text();
}

// The zones: no nonlinear terms at the influx point, all of them outside the zone; damping near 1
// at the seam, 0 in the interior, the same on both sides of the seam.
TEST(Influx, WeightsOfTheZones) {
  influx_setup u(series(equal_times(101, 1.0), [](double t) { return std::sin(0.5 * t); }), 100.0);
  listing_capture quiet;
  const influx f(u.s.in, u.s.plain, std::nullopt);
  const const_field_view a = f.nladjust();
  const const_field_view d = f.damping();
  EXPECT_EQ(a(32, 0), 0.0);
  for (int i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    if (std::abs(i - 32) > f.n_nladjust()) {
      EXPECT_EQ(a(i, 0), 1.0);
    }
    EXPECT_GE(a(i, 0), 0.0);
    EXPECT_LE(a(i, 0), 1.0);
    if (i >= f.n_damping() && i <= 64 - f.n_damping()) {
      EXPECT_EQ(d(i, 0), 0.0);
    }
  }
  EXPECT_NEAR(d(0, 0), 1.0, 1e-4);
  for (int j = 1; j < f.n_damping(); ++j) EXPECT_EQ(d(64 - j, 0), d(j, 0));
  EXPECT_NEAR(a(31, 0), a(33, 0), 1e-15);
  EXPECT_GT(a(31, 0), 0.0);
}

// The adjustment zone reaches nladjust_length on each side of the wave maker and may touch the
// seam x = 0 = Lx from either side; one grid step further is beyond the domain (the rule the input
// check applies, and the wave maker's own). Its weight is set one step beyond its length as well,
// within 4.6e-5 of 1: that point lies across the seam, and the periodic grid holds it at the other
// end. On 64 points 10 m apart with an 80 m zone: from x = 80 to x = 560.
TEST(Influx, TheAdjustmentZoneMayReachTheSeam) {
  struct reach_case {
    double position;
    bool inside;
  };
  const reach_case cases[] = {{80.0, true}, {70.0, false}, {560.0, true}, {570.0, false}};
  for (const reach_case& c : cases) {
    SCOPED_TRACE(c.position);
    const influx_layout l = place_influx(64, 10.0, c.position, 10.0, 80.0);
    EXPECT_EQ(layout_fault(l, 64),
              c.inside ? influx_layout_fault::none : influx_layout_fault::adjustment_beyond_domain);
    influx_setup u(series(equal_times(101, 1.0), [](double t) { return std::sin(0.5 * t); }), 100.0);
    u.s.in.NML.INFLUX_POS = c.position;
    u.s.in.NML.DAMPING_LENGTH = 10.0;
    u.s.in.NML.NLADJUST_LENGTH = 80.0;
    listing_capture quiet;
    if (!c.inside) {
      EXPECT_THROW(influx(u.s.in, u.s.plain, std::nullopt), fatal_stop);
      continue;
    }
    const influx f(u.s.in, u.s.plain, std::nullopt);
    const const_field_view a = f.nladjust();
    // The weight r grid steps from the wave maker (the nearer way round the periodic domain):
    // 0.5 (1 + tanh((|r| dx - L/2) 10/L)) out to L/dx + 1 steps, 0 at the wave maker, 1 beyond.
    for (int i = 0; i < 64; ++i) {
      SCOPED_TRACE(i);
      int r = i - f.ix();
      if (r < -32) r += 64;
      if (r > 32) r -= 64;
      const double expected = r == 0 ? 0.0
                              : std::abs(r) <= 9
                                  ? 0.5 * (1.0 + std::tanh((std::abs(r) * 10.0 - 40.0) * 10.0 / 80.0))
                                  : 1.0;
      EXPECT_NEAR(a(i, 0), expected, 1e-14);
      if (std::abs(r) == 9) {
        EXPECT_GT(a(i, 0), 1.0 - 4.6e-5);
      }
    }
  }
}

// Group velocity of linear waves at depth h (h <= 0: deep water).
double group_velocity(double omega, double h) {
  if (h <= 0.0) return 0.5 * gravity / omega;
  double k = omega * omega / gravity;
  for (int n = 0; n < 100; ++n) k = omega * omega / (gravity * std::tanh(k * h));  // fixed point
  return 0.5 * omega / k * (1.0 + 2.0 * k * h / std::sinh(2.0 * k * h));
}

// A regular signal a sin(omega t) over a whole number of periods: its peak is omega, and away
// from the tapered ends the forcing signal is cg(omega) a sin(omega t)/dx, cg at the depth of
// the influx point (H, or the local depth handed in).
TEST(Influx, ForcingSignalCarriesTheGroupVelocityAtTheInfluxPoint) {
  struct depth_case {
    const char* name;
    double h;
    bool local;
  };
  const depth_case cases[] = {
      {"deep water", -1.0, false}, {"depth H", 6.0, false}, {"local depth", 4.0, true}};
  const double dt = 0.1, period = 6.0, omega = 2.0 * pi / period, a = 0.4;
  const int nt = 6000;  // 100 periods
  for (const depth_case& c : cases) {
    SCOPED_TRACE(c.name);
    influx_setup u(series(equal_times(nt, dt), [&](double t) { return a * std::sin(omega * t); }), 599.0);
    u.s.in.NML.H = c.local ? 50.0 : c.h;
    std::vector<double> local(64, 50.0);
    local[32] = c.h;
    listing_capture quiet;
    const influx f(u.s.in, u.s.plain, c.local ? std::optional<std::span<const double>>(local) : std::nullopt);
    EXPECT_EQ(f.water_depth(), c.h);
    EXPECT_NEAR(f.omegap(), omega, 1e-12);
    const double cg = group_velocity(omega, c.h);
    double worst = 0.0;
    for (int i = 2000; i <= 4000; ++i) {
      const double t = i * dt;
      worst = std::max(
          worst, std::abs(f.source()[static_cast<std::size_t>(i)] * 10.0 - cg * a * std::sin(omega * t)));
    }
    EXPECT_LT(worst, 0.02 * cg * a);
  }
}

// The share of the signal's variance that the grid cannot hold: the frequencies whose wavenumber
// at the wave maker's depth (linear dispersion) lies beyond the grid's largest. Two sines, one on
// each side of kmax, share the variance as their squared amplitudes; the same 6 s wave that a
// grid of kmax 0.15 holds in deep water (k = 0.112) is beyond it in 2 m of water (k = 0.24).
TEST(Influx, VarianceShareBeyondTheGridFollowsTheDispersionRelation) {
  struct share_case {
    const char* name;
    double a1, t1, a2, t2;  // amplitudes and periods of the two sines
    double depth, kmax;
    double share;
  };
  const share_case cases[] = {
      {"one sine within", 0.1, 3.5, 0.0, 2.5, 20.0, 0.5, 0.0},
      {"one sine beyond", 0.0, 3.5, 0.1, 2.5, 20.0, 0.5, 1.0},
      {"two sines", 0.1, 3.5, 0.08, 2.5, 20.0, 0.5, 0.08 * 0.08 / (0.1 * 0.1 + 0.08 * 0.08)},
      {"deep water holds it", 0.1, 6.0, 0.0, 2.5, -1.0, 0.15, 0.0},
      {"shallow water does not", 0.1, 6.0, 0.0, 2.5, 2.0, 0.15, 1.0},
  };
  for (const share_case& c : cases) {
    SCOPED_TRACE(c.name);
    influx_setup u(series(equal_times(4001, 0.05),
                          [&](double t) {
                            return c.a1 * std::sin(2.0 * pi / c.t1 * t) +
                                   c.a2 * std::sin(2.0 * pi / c.t2 * t);
                          }),
                   200.0);
    listing_capture quiet;
    const influx_series s = read_influx_series(u.s.in.NML.INFLUX_FILE, 200.0, false);
    EXPECT_NEAR(variance_share_beyond(s, c.kmax, c.depth, gravity), c.share, 0.005);
  }
}

TEST(Influx, ValueAtInterpolatesAndExtrapolatesLinearly) {
  influx_setup u(series(equal_times(201, 0.5), [](double t) { return std::sin(0.8 * t); }), 100.0);
  listing_capture quiet;
  const influx f(u.s.in, u.s.plain, std::nullopt);
  const std::span<const double> s = f.source();
  EXPECT_NEAR(f.value_at(0.0), s[0], 1e-15);
  EXPECT_NEAR(f.value_at(37.5), s[75], 1e-15);
  EXPECT_NEAR(f.value_at(37.6), 0.8 * s[75] + 0.2 * s[76], 1e-13);
  // Beyond the last sample: the last interval extended.
  EXPECT_NEAR(f.value_at(101.0), s[200] + 2.0 * (s[200] - s[199]), 1e-13);
}

TEST(Influx, Tapers) {
  const std::vector<double> c = influx::cosine_ramp(10, 4);
  EXPECT_EQ(c[0], 0.0);
  EXPECT_NEAR(c[2], 0.5, 1e-15);
  EXPECT_EQ(c[4], 1.0);
  EXPECT_EQ(c[9], c[1]);  // the end mirrors the start periodically
  EXPECT_EQ(c[7], c[3]);
  const std::vector<double> t = influx::tanh_taper(10, 3);
  EXPECT_NEAR(t[0], 0.5 * (1.0 + std::tanh(-5.0)), 1e-15);
  EXPECT_NEAR(t[1], 0.5, 1e-15);
  EXPECT_EQ(t[9], t[1]);
  EXPECT_EQ(t[5], 1.0);
  // A taper of one point: the first point of any longer taper, not 0/0.
  const std::vector<double> one = influx::tanh_taper(10, 1);
  EXPECT_NEAR(one[0], t[0], 1e-15);
  EXPECT_EQ(one[9], 1.0);
}

}  // namespace
}  // namespace nerix
