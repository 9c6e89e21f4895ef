#include "initial_conditions/spectrum_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

std::string fixture(const std::string& name) { return std::string(NERIX_TEST_DATA) + "/spectrum/" + name; }

TEST(SpectrumFile, FrequencyFile) {
  const auto data = read_spectrum_file(fixture("freq_1d.dat"), spectrum_kind::frequency).data;
  ASSERT_TRUE(data);
  EXPECT_EQ(data->n_freq, 5);
  EXPECT_EQ(data->n_dir, 0);
  EXPECT_EQ(data->freqs, (std::vector<double>{0.05, 0.08, 0.10, 0.12, 0.20}));
  // Only the first number of each line after "spectrum" counts; blank lines are passed over.
  EXPECT_EQ(data->values, (std::vector<double>{0.1, 2.0, 3.5, 1.0, 0.2}));
  EXPECT_TRUE(data->dirs.empty());
  EXPECT_FALSE(spectrum_file_problem(*data));
  // Each value's own line, for the messages about it.
  EXPECT_EQ(data->freq_lines, (std::vector<int>{5, 5, 6, 6, 7}));
  EXPECT_EQ(data->value_lines, (std::vector<int>{9, 10, 11, 13, 14}));
}

TEST(SpectrumFile, FrequencyDirectionFile) {
  const auto data = read_spectrum_file(fixture("freq_dir_2d.dat"), spectrum_kind::frequency_direction).data;
  ASSERT_TRUE(data);
  EXPECT_EQ(data->n_freq, 3);
  EXPECT_EQ(data->n_dir, 4);
  EXPECT_EQ(data->dirs, (std::vector<double>{-90.0, 0.0, 90.0, 180.0}));
  // Row 1 runs over two lines.
  EXPECT_EQ(data->values, (std::vector<double>{0.0, 0.1, 0.2, 0.0, 1.0, 2.0, 0.5, 0.0, 0.3, 0.3, 0.3, 0.3}));
  EXPECT_EQ(data->value(1, 1), 2.0);
  EXPECT_EQ(data->value(2, 3), 0.3);
  EXPECT_EQ(data->value_lines, (std::vector<int>{10, 10, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13}));
  EXPECT_EQ(data->dir_lines, (std::vector<int>{8, 8, 8, 8}));
}

TEST(SpectrumFile, WrongLabelsAreNoMatchAndAreNamedWithTheirLine) {
  const spectrum_file_reading capitals =
      read_spectrum_file(fixture("freq_bad_label.dat"), spectrum_kind::frequency);
  EXPECT_FALSE(capitals.data);
  EXPECT_EQ(capitals.label.where_and_what(), "line 1: the label 'n_freq' is expected, not 'N_FREQ'.");
  // A frequency file read as a frequency-direction file: "freqs" stands where "n_dir" is expected.
  const spectrum_file_reading kind =
      read_spectrum_file(fixture("freq_1d.dat"), spectrum_kind::frequency_direction);
  EXPECT_FALSE(kind.data);
  EXPECT_EQ(kind.label.where_and_what(), "line 4: the label 'n_dir' is expected, not 'freqs'.");
}

TEST(SpectrumFile, ReadFaultsEndTheRunNamingFileAndLine) {
  struct fault {
    std::string file;
    std::string message;
  };
  const fault faults[] = {
      // A count on its label's line is not read: the next line is taken as the count.
      {fixture("freq_count_on_label_line.dat"), ", line 2: 'freqs' is not an integer."},
      {fixture("missing.dat"), "Error: cannot open file " + fixture("missing.dat") + " for reading."},
  };
  for (const fault& f : faults) {
    listing_capture capture;
    EXPECT_THROW(read_spectrum_file(f.file, spectrum_kind::frequency), fatal_stop);
    EXPECT_NE(capture.text().find(f.message), std::string::npos) << capture.text();
  }
}

TEST(SpectrumFile, ProblemsThatCannotDescribeASea) {
  auto file = [](int n_freq, std::vector<double> freqs, std::vector<double> values) {
    spectrum_file_data d;
    d.n_freq = n_freq;
    d.n_freq_line = 2;
    d.freqs = std::move(freqs);
    d.freq_lines = {4, 5};
    d.values = std::move(values);
    d.value_lines = {7, 8};
    return d;
  };
  auto fault = [](const spectrum_file_data& d) {
    const auto f = spectrum_file_problem(d);
    return f ? std::to_string(f->line) + ": " + f->what : std::string("none");
  };
  EXPECT_EQ(fault(file(0, {}, {})), "2: the file holds no frequencies (n_freq < 1).");
  EXPECT_EQ(fault(file(-3, {}, {})), "2: the file holds no frequencies (n_freq < 1).");
  const std::string bad_freqs = "the frequencies must be positive, finite and strictly increasing.";
  EXPECT_EQ(fault(file(2, {0.0, 0.1}, {1, 1})), "4: " + bad_freqs);
  EXPECT_EQ(fault(file(2, {0.1, 0.1}, {1, 1})), "5: " + bad_freqs);
  EXPECT_EQ(fault(file(2, {0.2, 0.1}, {1, 1})), "5: " + bad_freqs);
  EXPECT_EQ(fault(file(2, {0.1, std::numeric_limits<double>::infinity()}, {1, 1})), "5: " + bad_freqs);
  const std::string bad_values = "the spectral values must be finite and not negative.";
  EXPECT_EQ(fault(file(2, {0.1, 0.2}, {1, -1e-9})), "8: " + bad_values);
  EXPECT_EQ(fault(file(2, {0.1, 0.2}, {0, std::nan("")})), "8: " + bad_values);
  EXPECT_EQ(fault(file(2, {0.1, 0.2}, {std::numeric_limits<double>::infinity(), 0})), "7: " + bad_values);
  EXPECT_EQ(fault(file(2, {0.1, 0.2}, {0, 0})), "none");
  spectrum_file_data two_d = file(1, {0.1}, {});
  two_d.kind = spectrum_kind::frequency_direction;
  two_d.n_dir_line = 3;
  EXPECT_EQ(fault(two_d), "3: the file holds no directions (n_dir < 1).");
}

// The directions are the axis of a table wrapped by 360 degrees: sorted, with the last less 360
// before the first and the first plus 360 after the last, they must increase strictly.
TEST(SpectrumFile, DirectionsThatCannotFormAWrappedAxis) {
  auto fault = [](std::vector<double> dirs) {
    spectrum_file_data d;
    d.kind = spectrum_kind::frequency_direction;
    d.n_freq = 2;
    d.n_dir = static_cast<int>(dirs.size());
    d.freqs = {0.1, 0.2};
    d.dirs = std::move(dirs);
    d.dir_lines = {8, 8, 9, 9};
    d.values.assign(2 * d.dirs.size(), 1.0);
    const auto f = spectrum_file_problem(d);
    return f ? std::to_string(f->line) + ": " + f->what : std::string("none");
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::string apart =
      " lie 360 degrees or more apart; as directions repeat every 360 degrees (0 and 360 are "
      "one), they must lie within less than 360 degrees.";
  const struct {
    std::vector<double> dirs;
    std::string fault;
  } rows[] = {
      {{0, 90, 180, 270}, "none"},
      {{270, 0, 180, 90}, "none"},    // any order
      {{-10, 80, 170, 260}, "none"},  // any start: every grid direction is taken into their turn
      {{42}, "none"},                 // one direction spreads the sea evenly
      {{0, 90, std::nan(""), 270}, "9: the direction NaN is not a finite number."},
      {{0, -inf, 180, 270}, "8: the direction -Infinity is not a finite number."},
      {{0, 90, 180, 90},
       "9: the direction 90.0 is given a second time (first on line 8); each direction is given "
       "once."},
      {{0, 90, 180, 360}, "8: the directions from 0.0 to 360.0" + apart},
      {{0, 90, 1e300, 270}, "8: the directions from 0.0 to 1E+300" + apart},
      {{-180, 200}, "8: the directions from -180.0 to 200.0" + apart},
      {{-180, 179.5}, "none"},
      // Directions closer than the table tells apart (1e-12 of 360 plus the direction) are one: a
      // subnormal difference made the interpolation give a sea of NaN.
      {{0, 5e-324},
       "8: the direction 5E-324 is given a second time (first on line 8 as 0.0): directions less than "
       "3.6E-10 degrees apart are one direction; each direction is given once."},
      {{0, 90, 180, 180 - 1.7e-10},
       "9: the direction 179.99999999983 is given a second time (first on line 9 as 180.0): directions less "
       "than 5.4E-10 degrees apart are one direction; each direction is given once."},
      {{0, 3.7e-10}, "none"},
      // Just short of the spacing, at 0 and at 180 degrees, where it is half as large again.
      {{0, 3.5e-10},
       "8: the direction 3.5E-10 is given a second time (first on line 8 as 0.0): directions less than "
       "3.6E-10 degrees apart are one direction; each direction is given once."},
      {{0, 90, 180, 180 - 5e-10},
       "9: the direction 179.9999999995 is given a second time (first on line 9 as 180.0): directions less "
       "than 5.4E-10 degrees apart are one direction; each direction is given once."},
  };
  for (const auto& row : rows) EXPECT_EQ(fault(row.dirs), row.fault);
}

// A count smaller than the values given would drop the last of them: the first number beyond the
// count is refused at its line. In a frequency file the numbers after the first of a value line
// are no values; text after the spectrum is not read.
TEST(SpectrumFile, CountsThatDoNotMatchTheValuesGiven) {
  const std::string head_1d = "n_freq\n3\nfreqs\n";
  const std::string head_2d = "n_freq\n2\nn_dir\n3\nfreqs\n0.1 0.2\ndirs\n";
  const std::string match = "; the count must match the values given.";
  const struct {
    const char* name;
    spectrum_kind kind;
    std::string text;
    std::string fault;
  } rows[] = {
      {"one frequency too many", spectrum_kind::frequency,
       head_1d + "0.1 0.2 0.3 0.4\nspectrum\n1\n2\n3\n4\n",
       "4: more frequencies are given than n_freq = 3 (line 2)" + match},
      {"frequencies over two lines, one too many", spectrum_kind::frequency,
       head_1d + "0.1 0.2\n0.3, 0.4\nspectrum\n1\n2\n3\n",
       "5: more frequencies are given than n_freq = 3 (line 2)" + match},
      {"one value too many", spectrum_kind::frequency, head_1d + "0.1 0.2 0.3\nspectrum\n1\n2\n3\n\n4\n",
       "10: the spectrum holds more values than n_freq = 3 (line 2)" + match},
      {"matching, a second number on a value line, a closing word", spectrum_kind::frequency,
       head_1d + "0.1 0.2 0.3,\nspectrum\n1\n2  7\n3\nend 4\n", "none"},
      {"one direction too many", spectrum_kind::frequency_direction,
       head_2d + "0 90 180 270\nspectrum\n1 1 1\n1 1 1\n",
       "8: more directions are given than n_dir = 3 (line 4)" + match},
      {"a row one value too long", spectrum_kind::frequency_direction,
       head_2d + "0 120 240\nspectrum\n1 1 1\n1 1 1 1\n",
       "11: row 2 of the spectrum holds more values than n_dir = 3 (line 4)" + match},
      {"a row over two lines, one value too long", spectrum_kind::frequency_direction,
       head_2d + "0 120 240\nspectrum\n1 1\n1 1\n1 1 1\n",
       "11: row 1 of the spectrum holds more values than n_dir = 3 (line 4)" + match},
      {"one row too many", spectrum_kind::frequency_direction,
       head_2d + "0 120 240\nspectrum\n1 1 1\n1 1 1\n1 1 1\n",
       "12: the spectrum holds more rows than n_freq = 2 (line 2)" + match},
      {"matching rows over two lines", spectrum_kind::frequency_direction,
       head_2d + "0 120\n240\nspectrum\n1 1\n1\n1 1 1\n", "none"},
      // A number beyond the range of a double is still a number given beyond the count.
      {"a number too large for a double after the frequencies", spectrum_kind::frequency,
       head_1d + "0.1 0.2 0.3 1e999\nspectrum\n1\n2\n3\n",
       "4: more frequencies are given than n_freq = 3 (line 2)" + match},
      {"a number too large for a double after the spectrum", spectrum_kind::frequency,
       head_1d + "0.1 0.2 0.3\nspectrum\n1\n2\n3\n-1e999\n",
       "9: the spectrum holds more values than n_freq = 3 (line 2)" + match},
      // The first fault of a count governs how all after it is read: a later one does not replace it.
      {"frequencies and values beyond the count", spectrum_kind::frequency,
       head_1d + "0.1 0.2 0.3 0.4\nspectrum\n1\n2\n3\n4\n",
       "4: more frequencies are given than n_freq = 3 (line 2)" + match},
      {"directions and a row beyond the count", spectrum_kind::frequency_direction,
       head_2d + "0 90 180 270\nspectrum\n1 1 1 1\n1 1 1\n",
       "8: more directions are given than n_dir = 3 (line 4)" + match},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const testing::scratch_dir dir;
    testing::write_file(dir.file("s.dat"), row.text);
    const auto data = read_spectrum_file(dir.file("s.dat"), row.kind).data;
    ASSERT_TRUE(data);
    const auto f = spectrum_file_problem(*data);
    EXPECT_EQ(f ? std::to_string(f->line) + ": " + f->what : std::string("none"), row.fault);
  }
}

// 4 sqrt(m0) of a finely sampled Bretschneider spectrum, S(f) = 5/16 Hs^2 fp^4 f^-5
// exp(-5/4 (fp/f)^4), whose variance is Hs^2/16 in closed form; spread over the directions by
// (1 + cos theta)/(2 pi), which integrates to 1 around the circle. A single direction spreads its
// value evenly (2 pi S); one frequency spans no band.
TEST(SpectrumFile, SignificantWaveHeightOfTheFile) {
  const double hs = 4.0;
  const double fp = 0.1;
  spectrum_file_data d;
  for (double f = 0.02; f < 2.0; f += 0.0005) {
    d.freqs.push_back(f);
    d.values.push_back(5.0 / 16.0 * hs * hs * std::pow(fp, 4) * std::pow(f, -5) *
                       std::exp(-1.25 * std::pow(fp / f, 4)));
  }
  d.n_freq = static_cast<int>(d.freqs.size());
  EXPECT_NEAR(significant_wave_height(d), hs, 1e-4 * hs);

  spectrum_file_data spread = d;
  spread.kind = spectrum_kind::frequency_direction;
  spread.dirs = {90, 150, 210, 270, 330, 30};  // every 60 degrees, in any order
  spread.n_dir = 6;
  spread.values.clear();
  for (const double s : d.values)
    for (const double theta : spread.dirs)
      spread.values.push_back(s * (1.0 + std::cos(theta * std::numbers::pi / 180.0)) /
                              (2.0 * std::numbers::pi));
  EXPECT_NEAR(significant_wave_height(spread), hs, 1e-4 * hs);

  spectrum_file_data one_direction;
  one_direction.kind = spectrum_kind::frequency_direction;
  one_direction.n_freq = 2;
  one_direction.n_dir = 1;
  one_direction.freqs = {0.1, 0.2};
  one_direction.dirs = {45.0};
  one_direction.values = {1.0, 1.0};  // m0 = 2 pi 0.1
  EXPECT_DOUBLE_EQ(significant_wave_height(one_direction), 4.0 * std::sqrt(0.2 * std::numbers::pi));

  spectrum_file_data single = d;
  single.n_freq = 1;
  single.freqs.resize(1);
  single.values.resize(1);
  single.n_freq_line = 2;
  const auto fault = spectrum_file_problem(single);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->line, 2);
  EXPECT_EQ(
      fault->what,
      "one frequency spans no band of the spectrum, and so no variance; give at least two (n_freq >= 2).");
}

TEST(SpectrumFile, CountBelowOneStopsTheReading) {
  // Nothing after the count is read: the rest of this file is not a spectrum file at all.
  const auto data = read_spectrum_file(fixture("freq_zero_count.dat"), spectrum_kind::frequency).data;
  ASSERT_TRUE(data);
  EXPECT_EQ(data->n_freq, 0);
  EXPECT_TRUE(data->freqs.empty());
}

}  // namespace
}  // namespace nerix
