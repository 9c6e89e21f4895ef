// The scan of method 2's blend for its lowest value below zero: the same dip as a scan of every
// point and wavenumber, found with one evaluation for each depth of the bed.
#include "physics/blend_scan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "physics/depth.hpp"
#include "physics_setup.hpp"

namespace nerix {
namespace {

using test::physics_setup;
using test::pi;

// Every point and every plain wavenumber but k = 0, in order, with the scan's test of rounding:
// the first lowest b below zero by more than 1e-12 of the size of its terms.
blend_dip every_point_and_wavenumber(const physics_setup& s, const depth& d) {
  blend_dip lowest;
  for (std::size_t p = 0; p < d.coef_hmax().size(); ++p)
    for (std::size_t i = 1; i < static_cast<std::size_t>(s.plain.nxh); ++i) {
      const double terms[3] = {d.coef_hmax()[p] * d.tanhkh_max()[i], d.coef_href()[p] * d.tanhkh_ref()[i],
                               d.coef_hmin()[p] * d.tanhkh_min()[i]};
      const double b = terms[0] + terms[1] + terms[2];
      const double size = std::abs(terms[0]) + std::abs(terms[1]) + std::abs(terms[2]);
      if (b < lowest.blend && b < -1e-12 * size) lowest = {b, p, i};
    }
  return lowest;
}

// The scan passes over repeated weights and over blocks of wavenumbers whose bound keeps the
// blend above zero; it must name the same point, wavenumber and blend as a scan of everything.
// The sandbank of the examples dips on the bank's flanks with a peak period of 4.8 s (and no wave
// grows, so the set-up goes on) and deeply with 4 s (refused; the weights stay); a shelf of 10 to
// 1 m dips with 5 s; a gentle bed that varies at every point does not dip. On 4096 points (2049
// wavenumbers) the blocks of the scan nest two deep.
TEST(BlendScan, FindsTheDipOfAScanOfEveryPointAndWavenumber) {
  const std::string sandbank = NERIX_EXAMPLES "/sandbank.dat";
  const std::string shelf = "0 10\n153.6 10\n281.6 1\n358.4 1\n460.8 10\n512 10\n";
  const std::string gentle = "0 30\n1024 10\n2048 30\n";
  struct scan_case {
    const char* name;
    std::string table;  // a file name, or the table itself
    int nx;
    double lx, tp;
    bool dips;
  };
  const scan_case cases[] = {
      {"sandbank, Tp 4.8 s", sandbank, 256, 2048.0, 4.8, true},
      {"sandbank, Tp 4.8 s, 4096 points", sandbank, 4096, 2048.0, 4.8, true},
      {"sandbank, Tp 4 s, 4096 points", sandbank, 4096, 2048.0, 4.0, true},
      {"shelf 10 to 1 m, Tp 5 s", shelf, 64, 512.0, 5.0, true},
      {"a gentle bed, 4096 points", gentle, 4096, 2048.0, 9.0, false},
  };
  for (const scan_case& c : cases) {
    SCOPED_TRACE(c.name);
    physics_setup s(c.nx, c.lx);
    s.in.NML.VARDEPTH = 2;
    s.in.NML.BATHYMETRY_FILE = c.table == sandbank ? sandbank : s.write("bed.dat", c.table);
    depth d(s.in, s.plain, s.dealiased, *s.fft);
    {
      listing_capture said;  // the information block of a dip, or the refusal
      try {
        d.setup(2.0 * pi / c.tp);
      } catch (const fatal_stop&) {
      }
    }
    const blend_dip expected = every_point_and_wavenumber(s, d);
    EXPECT_EQ(expected.blend < 0.0, c.dips);
    const blend_dip found = lowest_blend(d);
    EXPECT_EQ(found.blend, expected.blend);
    EXPECT_EQ(found.p, expected.p);
    EXPECT_EQ(found.i, expected.i);
  }
}

// A flat bed gives its points one depth but for the last bit of the interpolation, which takes
// three values along a flat stretch. The scan evaluates the points of the bump and three of each
// flat stretch, and passes over the rest (before, it compared each point with its neighbour
// alone, and evaluated 467 of the 4057 flat points).
TEST(BlendScan, PassesOverTheRepeatedDepthsOfAFlatBed) {
  physics_setup s(2048, 4096.0);
  s.in.NML.VARDEPTH = 2;
  s.in.NML.BATHYMETRY_FILE = s.write("bump.dat", "0 30\n2000 30\n2020 20\n2040 30\n4096 30\n");
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  d.setup(2.0 * pi / 9.0);
  const const_field_view h = d.depth_dealiased();
  std::size_t bump = 0;
  for (std::size_t p = 0; p < h.size(); ++p) bump += std::abs(h[p] - 30.0) > 1e-9 ? 1 : 0;
  ASSERT_EQ(bump, 39u);  // a point every metre of the dealiased grid
  const blend_dip found = lowest_blend(d);
  EXPECT_LE(found.points_evaluated, bump + 2 * 3);
  EXPECT_EQ(found.blend, every_point_and_wavenumber(s, d).blend);
}

// The blocks of wavenumbers start at the first wave, k = dk: the mean (k = 0) is no wave, and its
// tanh(h k) = 0 would make the bound of the first block 0 for any weights, so that every point
// evaluated tried its first 64 wavenumbers one by one. Over a flat bed (the reference depth alone,
// weight 1) every block's bound keeps the blend above zero, and no wavenumber is tried.
TEST(BlendScan, TheBlocksOfWavenumbersBeginAtTheFirstWave) {
  physics_setup s(1024, 2048.0);
  s.in.NML.VARDEPTH = 2;
  s.in.NML.BATHYMETRY_FILE = s.write("flat.dat", "0 30\n2048 30\n");
  depth d(s.in, s.plain, s.dealiased, *s.fft);
  d.setup(2.0 * pi / 9.0);
  const blend_dip found = lowest_blend(d);
  EXPECT_GE(found.points_evaluated, 1u);
  EXPECT_EQ(found.wavenumbers_tried, 0u);
  EXPECT_EQ(found.blend, 0.0);
}

}  // namespace
}  // namespace nerix
