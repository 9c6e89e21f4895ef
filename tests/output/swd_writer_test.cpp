#include "output/swd_writer.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/file_size_limit.hpp"
#include "framework/fatal.hpp"
#include "framework/file_replace.hpp"
#include "framework/listing.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"
#include "swd_reader.hpp"

namespace nerix {
namespace {

using test::read_bytes;
using test::read_swd;
using testing::names_in;
using testing::scratch_dir;

// The date every file of these tests carries.
struct fixed_clock {
  fake_platform fake;
  scoped_platform use{fake};
};

swd_header_values header(std::string_view nml, std::int32_t amp, std::int32_t nsteps,
                         std::optional<double> depth) {
  swd_header_values h;
  h.program = "Nerix 2.0-06    ";
  h.nml_text = nml;
  h.grav = 9.81;
  h.lscale = 2.5;
  h.amp = amp;
  h.order = 3;
  h.dt = 0.75;
  h.nsteps = nsteps;
  h.depth = depth;
  return h;
}

// ---------------------------------------------------------------------------------------------
// Header

struct header_case {
  int ndim;
  std::optional<double> depth;
  int nx, ny;
  int shape;
};

std::ostream& operator<<(std::ostream& os, const header_case& c) {
  return os << "ndim " << c.ndim << " nx " << c.nx << " ny " << c.ny << " shape " << c.shape;
}

class SwdHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(SwdHeader, FieldByField) {
  const header_case c = GetParam();
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("h.swd");
  const std::string nml = "&HOSM\n nx = 8\n/\n   ";
  {
    auto h = header(nml, 1, 0, c.depth);
    if (c.ndim == 1) {
      swd_write_shape_1_or_2 w(path, h, c.nx, 0.125);
      EXPECT_EQ(w.shape(), c.shape);
      w.close();
    } else {
      swd_write_shape_4_or_5 w(path, h, c.nx, c.ny, 0.125, 0.0625);
      EXPECT_EQ(w.shape(), c.shape);
      w.close();
    }
  }
  const auto f = read_swd(path);
  EXPECT_EQ(f.magic_bits, 0x421416A1u);
  EXPECT_EQ(f.fmt, 100);
  EXPECT_EQ(f.shp, c.shape);
  EXPECT_EQ(f.amp, 1);
  EXPECT_EQ(f.prog, std::string("Nerix 2.0-06") + '\0' + std::string(17, ' '));
  EXPECT_EQ(f.date, std::string("2024-03-05 14:07:09") + '\0');
  const std::string trimmed = "&HOSM\n nx = 8\n/\n";
  EXPECT_EQ(f.nid, static_cast<int>(trimmed.size()) + 1);
  EXPECT_EQ(f.cid, trimmed + '\0');
  EXPECT_EQ(f.grav, 9.81f);
  EXPECT_EQ(f.lscale, 2.5f);
  EXPECT_EQ(f.nstrip, 0);
  EXPECT_EQ(f.nsteps, 0);
  EXPECT_EQ(f.dt, 0.75f);
  EXPECT_EQ(f.order, 3);
  if (c.ndim == 1) {
    EXPECT_EQ(f.n, c.nx / 2);
  } else {
    EXPECT_EQ(f.nx, c.nx / 2);
    EXPECT_EQ(f.ny, c.ny / 2);
    EXPECT_EQ(f.dky, 0.0625f);
  }
  EXPECT_EQ(f.dkx, 0.125f);
  if (f.has_depth) {
    EXPECT_EQ(f.depth, static_cast<float>(*c.depth));
  }
  const std::size_t base = c.shape == 1 ? 102 : c.shape == 2 ? 106 : c.shape == 4 ? 110 : 114;
  EXPECT_EQ(f.header_bytes, base + static_cast<std::size_t>(f.nid));
  EXPECT_EQ(std::filesystem::file_size(path), f.header_bytes);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SwdHeader,
                         ::testing::Values(header_case{1, -1.0, 8, 1, 1},
                                           header_case{1, std::nullopt, 7, 1, 1},
                                           header_case{1, 0.0, 8, 1, 1}, header_case{1, 20.0, 7, 1, 2},
                                           header_case{2, -1.0, 8, 7, 4}, header_case{2, 0.0, 7, 8, 4},
                                           header_case{2, 20.0, 8, 8, 5}));

TEST(SwdHeader, EmptyNamelistTextIsOneNul) {
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("e.swd");
  swd_write_shape_1_or_2 w(path, header("", 3, 0, -1.0), 8, 1.0);
  w.close();
  const auto f = read_swd(path);
  EXPECT_EQ(f.nid, 1);
  EXPECT_EQ(f.cid, std::string(1, '\0'));
  EXPECT_EQ(f.header_bytes, 103u);
}

TEST(SwdHeader, NoStepsAnnouncedNoneWrittenGivesNoWarning) {
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("z.swd");
  listing_capture out;
  auto h = header("x", 1, 0, -1.0);
  h.dt = -2.5;  // written unchanged
  swd_write_shape_4_or_5 w(path, h, 8, 8, 1.0, 1.0);
  w.close();
  EXPECT_EQ(out.text(), "");
  const auto f = read_swd(path);
  EXPECT_EQ(f.dt, -2.5f);
  EXPECT_TRUE(f.records.empty());
  EXPECT_EQ(f.trailing_bytes, 0u);
}

// ---------------------------------------------------------------------------------------------
// Step records

// A spectrum whose every value is distinct and exactly representable in binary32.
spectrum2d numbered(int nxh, int ny, int array) {
  spectrum2d a(nxh, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nxh; ++i)
      a(i, j) = {100.0 * array + 10.0 * i + j + 1, -(0.5 * array + i + 0.25 * j + 2)};
  return a;
}

// The header is built with the writer: its date is the start of the run, not the time of the
// first step, which may come hours later.
TEST(SwdHeader, DateIsWhenTheWriterWasMade) {
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("d.swd");
  const spectrum2d a = numbered(5, 1, 0);
  swd_write_shape_1_or_2 w(path, header("t", 3, 1, -1.0), 8, 1.0);
  clock.fake.clock = {2024, 3, 6, 2, 0, 0};
  w.write_step(a, a);
  w.close();
  EXPECT_EQ(read_swd(path).date, std::string("2024-03-05 14:07:09") + '\0');
}

struct long_case {
  int nx;
  int amp;
};

std::ostream& operator<<(std::ostream& os, const long_case& c) {
  return os << "nx " << c.nx << " amp " << c.amp;
}

class SwdLongCrested : public ::testing::TestWithParam<long_case> {};

TEST_P(SwdLongCrested, ConjugatesAndDoublesAllButTheSelfConjugateTerms) {
  const auto [nx, amp] = GetParam();
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("l.swd");
  const int nxh = nx / 2 + 1;
  std::vector<spectrum2d> steps[2];
  {
    swd_write_shape_1_or_2 w(path, header("t", amp, 2, -1.0), nx, 0.5);
    for (int s = 0; s < 2; ++s) {
      for (int a = 0; a < 4; ++a) steps[s].push_back(numbered(nxh, 1, a + 4 * s));
      w.write_step(steps[s][0], steps[s][1], steps[s][2], steps[s][3]);
    }
    EXPECT_EQ(w.steps_written(), 2);
    w.close();
  }
  const auto f = read_swd(path);
  ASSERT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.trailing_bytes, 0u);
  const std::size_t arrays = amp < 3 ? 4 : 2;
  // n = nx/2; index n is the Nyquist term only for even nx.
  const int n = nx / 2;
  for (std::size_t s = 0; s < 2; ++s) {
    ASSERT_EQ(f.records[s].size(), arrays);
    for (std::size_t a = 0; a < arrays; ++a) {
      ASSERT_EQ(f.records[s][a].size(), static_cast<std::size_t>(n + 1));
      for (int j = 0; j <= n; ++j) {
        const complex x = steps[s][a](j, 0);
        const bool self_conjugate = j == 0 || (j == n && nx % 2 == 0);
        const std::complex<float> want =
            self_conjugate
                ? std::complex<float>(static_cast<float>(x.real()), 0.0f)
                : std::complex<float>(static_cast<float>(2 * x.real()), static_cast<float>(-2 * x.imag()));
        EXPECT_EQ(f.records[s][a][static_cast<std::size_t>(j)], want)
            << "step " << s << " array " << a << " j " << j;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwdLongCrested,
                         ::testing::Values(long_case{8, 1}, long_case{8, 3}, long_case{7, 1},
                                           long_case{7, 3}));

struct short_case {
  int nx, ny, amp;
  std::vector<double> row_factor;  // per jx = 0 .. nx/2
  std::vector<int> column;         // per jy = -ny/2 .. ny/2
  std::vector<double> column_factor;
};

std::ostream& operator<<(std::ostream& os, const short_case& c) {
  return os << "nx " << c.nx << " ny " << c.ny << " amp " << c.amp;
}

class SwdShortCrested : public ::testing::TestWithParam<short_case> {};

TEST_P(SwdShortCrested, ReadsTheColumnsInOrderWithTheirFactors) {
  const short_case c = GetParam();
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("s.swd");
  const int nxh = c.nx / 2 + 1;
  std::vector<spectrum2d> a;
  for (int k = 0; k < 4; ++k) a.push_back(numbered(nxh, c.ny, k));
  {
    swd_write_shape_4_or_5 w(path, header("t", c.amp, 1, 30.0), c.nx, c.ny, 0.5, 0.25);
    if (c.amp < 3)
      w.write_step(a[0], a[1], a[2], a[3]);
    else
      w.write_step(a[0], a[1]);
    w.close();
  }
  const auto f = read_swd(path);
  EXPECT_EQ(f.shp, 5);
  ASSERT_EQ(f.records.size(), 1u);
  const std::size_t arrays = c.amp < 3 ? 4 : 2;
  ASSERT_EQ(f.records[0].size(), arrays);
  const std::size_t per_row = c.column.size();
  for (std::size_t k = 0; k < arrays; ++k) {
    const auto& v = f.records[0][k];
    ASSERT_EQ(v.size(), c.row_factor.size() * per_row);
    for (std::size_t jx = 0; jx < c.row_factor.size(); ++jx) {
      for (std::size_t m = 0; m < per_row; ++m) {
        const complex x = a[k](static_cast<int>(jx), c.column[m]);
        const double factor = c.row_factor[jx] * c.column_factor[m];
        const std::complex<float> want(static_cast<float>(factor * x.real()),
                                       static_cast<float>(-factor * x.imag()));
        EXPECT_EQ(v[jx * per_row + m], want) << "array " << k << " jx " << jx << " m " << m;
      }
    }
  }
}

const std::vector<int> columns8 = {4, 5, 6, 7, 0, 1, 2, 3, 4};
const std::vector<double> factors8 = {0.5, 1, 1, 1, 1, 1, 1, 1, 0.5};
const std::vector<int> columns7 = {4, 5, 6, 0, 1, 2, 3};
const std::vector<double> factors7 = {1, 1, 1, 1, 1, 1, 1};

INSTANTIATE_TEST_SUITE_P(Cases, SwdShortCrested,
                         ::testing::Values(short_case{8, 8, 1, {1, 2, 2, 2, 1}, columns8, factors8},
                                           short_case{7, 8, 3, {1, 2, 2, 2}, columns8, factors8},
                                           short_case{8, 7, 3, {1, 2, 2, 2, 1}, columns7, factors7},
                                           short_case{7, 7, 1, {1, 2, 2, 2}, columns7, factors7}));

// The file's amplitudes must give back the sampled field: f(x) = Re sum c exp(-i k.x) over the
// file's index ranges, for a real field whose half spectrum is taken by a direct Fourier sum.
struct grid_size {
  int nx, ny;
};

std::ostream& operator<<(std::ostream& os, const grid_size& c) {
  return os << "nx " << c.nx << " ny " << c.ny;
}

class SwdReconstruction : public ::testing::TestWithParam<grid_size> {};

TEST_P(SwdReconstruction, AmplitudesReproduceTheFieldAtTheGridPoints) {
  const auto [nx, ny] = GetParam();
  const double two_pi = 2.0 * std::numbers::pi;
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  field2d field(nx, ny);
  for (auto& v : field) v = u(gen);

  // X(p, q) = (1/(nx ny)) sum f(i, j) exp(-i 2 pi (p i/nx + q j/ny)) on the half layout.
  const int nxh = nx / 2 + 1;
  spectrum2d half(nxh, ny);
  for (int q = 0; q < ny; ++q)
    for (int p = 0; p < nxh; ++p) {
      complex s = 0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          s += field(i, j) * std::polar(1.0, -two_pi * (double(p) * i / nx + double(q) * j / ny));
      half(p, q) = s / double(nx * ny);
    }

  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("r.swd");
  if (ny == 1) {
    swd_write_shape_1_or_2 w(path, header("", 3, 1, -1.0), nx, 1.0);
    w.write_step(half, half);
    w.close();
  } else {
    swd_write_shape_4_or_5 w(path, header("", 3, 1, -1.0), nx, ny, 1.0, 1.0);
    w.write_step(half, half);
    w.close();
  }
  const auto f = read_swd(path);
  ASSERT_EQ(f.records.size(), 1u);
  const auto& c = f.records[0][0];
  const int mx = nx / 2;
  const int my = ny / 2;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      double sum = 0;
      for (int jx = 0; jx <= mx; ++jx)
        for (int jy = -my; jy <= my; ++jy) {
          const std::size_t idx = ny == 1 ? static_cast<std::size_t>(jx)
                                          : static_cast<std::size_t>(jx * (2 * my + 1) + (jy + my));
          const complex amp(c[idx].real(), c[idx].imag());
          sum += (amp * std::polar(1.0, -two_pi * (double(jx) * i / nx + double(jy) * j / ny))).real();
        }
      EXPECT_NEAR(sum, field(i, j), 2e-6 * nx * ny) << "point " << i << ", " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SwdReconstruction,
                         ::testing::Values(grid_size{8, 1}, grid_size{7, 1}, grid_size{8, 8}, grid_size{7, 8},
                                           grid_size{8, 7}, grid_size{7, 7}));

// ---------------------------------------------------------------------------------------------
// Closing and failures

TEST(SwdClose, FewerStepsThanAnnouncedWarnsAndTheHeaderSaysTheStepsWritten) {
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("few.swd");
  const spectrum2d a = numbered(5, 1, 0);
  listing_capture out;
  {
    swd_write_shape_1_or_2 w(path, header("t", 1, 3, -1.0), 8, 1.0);
    w.write_step(a, a, a, a);
    w.write_step(a, a, a, a);
    w.close();
    w.close();  // a second close does nothing
  }
  EXPECT_EQ(out.text(),
            " WARNING: from swd_write_shape_1_or_2 :: close\n"
            " Specified number of time steps = 3\n"
            " Number of provided time steps = 2\n");
  const auto f = read_swd(path);
  EXPECT_EQ(f.nsteps, 2);
  EXPECT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.trailing_bytes, 0u);
}

TEST(SwdClose, ShortCrestedWriterNamesItself) {
  fixed_clock clock;
  scratch_dir dir;
  listing_capture out;
  swd_write_shape_4_or_5 w(dir.file("few2.swd"), header("t", 3, 1, -1.0), 8, 8, 1.0, 1.0);
  w.close();
  EXPECT_EQ(out.text(),
            " WARNING: from swd_write_shape_4_or_5 :: close\n"
            " Specified number of time steps = 1\n"
            " Number of provided time steps = 0\n");
}

// A name that cannot be written ends the run as the writer is made, before any computing: a new
// file in a folder that does not exist, an existing name that is no file (a folder), links that go
// round in a circle, and a link to a named pipe (which takes no results, and whose open would
// wait for a reader).
TEST(SwdFailure, FileThatCannotBeCreatedEndsTheRunNamingIt) {
  struct row {
    const char* name;
    const char* reason;
  };
  for (const row r :
       {row{"missing/out.swd", "No such file or directory"}, row{"folder.swd", "Is a directory"},
        row{"circle.swd", "Too many levels of symbolic links"},
        row{"to_pipe.swd", "Not a regular file (a named pipe)"}}) {
    SCOPED_TRACE(r.name);
    scratch_dir dir;
    std::filesystem::create_directory(dir.file("folder.swd"));
    std::filesystem::create_symlink("round.swd", dir.file("circle.swd"));
    std::filesystem::create_symlink("circle.swd", dir.file("round.swd"));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    std::filesystem::create_symlink("pipe", dir.file("to_pipe.swd"));
    const std::string path = dir.file(r.name);
    listing_capture out;
    try {
      swd_write_shape_1_or_2 w(path, header("t", 1, 1, -1.0), 8, 1.0);
      FAIL() << "no fatal stop";
    } catch (const fatal_stop& e) {
      EXPECT_TRUE(e.end_framework());
    }
    EXPECT_EQ(out.text(), " Error: Could not create the SWD file '" + path + "': " + r.reason + ".\n");
  }
}

// A run that ends before its first step (the step cannot be stored, a fatal error, a stop signal)
// writes nothing: trying the name changes nothing on disk, an earlier file of the name stays byte
// for byte, and where there was none, none is left.
TEST(SwdFailure, WriterGoneBeforeItsFirstStepLeavesTheEarlierFile) {
  const std::vector<unsigned char> earlier_bytes = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  for (const bool earlier : {true, false}) {
    for (const int signal : {0, SIGTERM}) {
      SCOPED_TRACE(std::string(earlier ? "earlier file" : "no earlier file") + ", signal " +
                   std::to_string(signal));
      fixed_clock clock;
      scratch_dir dir;
      const std::string path = dir.file("keep.swd");
      if (earlier) testing::write_file(path, std::string(earlier_bytes.begin(), earlier_bytes.end()));
      spectrum2d bad = numbered(5, 8, 0);
      bad(1, 2) = std::numeric_limits<double>::infinity();
      set_stop_signal(signal);
      const std::vector<std::string> before = names_in(dir.path());
      {
        swd_write_shape_4_or_5 w(path, header("t", 1, 3, 20.0), 8, 8, 1.0, 1.0);
        EXPECT_EQ(names_in(dir.path()), before);
        EXPECT_EQ(w.write_step(bad, bad, bad, bad), swd_value_range::not_finite);
      }
      set_stop_signal(0);
      EXPECT_EQ(names_in(dir.path()), before);
      if (earlier) {
        EXPECT_EQ(read_bytes(path), earlier_bytes);
      }
    }
  }
}

// A device that refuses every write (/dev/full) ends the run naming it and the reason; being no
// regular file, it is neither cut nor removed.
TEST(SwdFailure, FileThatCannotBeWrittenEndsTheRunNamingIt) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  listing_capture out;
  const spectrum2d a = numbered(5, 8, 0);
  try {
    swd_write_shape_4_or_5 w("/dev/full", header("t", 1, 100, -1.0), 8, 8, 1.0, 1.0);
    for (int s = 0; s < 100; ++s) w.write_step(a, a, a, a);
    w.close();
    FAIL() << "no fatal stop";
  } catch (const fatal_stop&) {
  }
  EXPECT_NE(out.text().find("/dev/full"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("No space left on device"), std::string::npos) << out.text();
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A full disk, made without root privileges: in a copy of the process the file-size limit is
// lowered to `limit` bytes, so a write that reaches the limit stores what fits and then fails.
// Tells whether `write` ended the run there with the message that names the file and the reason.
bool ends_on_full_disk_with(rlim_t limit, const std::string& listing, const std::function<void()>& write) {
  return succeeds_in_separate_process([&] {
    if (!test::lower_file_size_limit(limit)) return false;
    listing_capture out;
    try {
      write();
      return false;
    } catch (const fatal_stop&) {
    }
    return out.text() == listing;
  });
}

bool ends_on_full_disk(rlim_t limit, const std::string& path, const std::function<void()>& write) {
  return ends_on_full_disk_with(
      limit, " Error: Could not write the SWD file '" + path + "': File too large.\n", write);
}

// The disk fills up in the middle of the third step: the file ends after the second, byte for
// byte as far as a file that got all its steps but for the header's step count, which says two.
TEST(SwdFailure, FullDiskKeepsTheWholeStepsAndNoFragment) {
  fixed_clock clock;
  scratch_dir dir;
  std::vector<spectrum2d> steps;
  for (int s = 0; s < 5; ++s) steps.push_back(numbered(5, 8, s));
  const auto write_all = [&steps](const std::string& path) {
    swd_write_shape_4_or_5 w(path, header("&HOSM nx = 8 /", 3, 5, 30.0), 8, 8, 1.0, 1.0);
    for (const spectrum2d& a : steps) w.write_step(a, a);
    w.close();
  };
  const std::string whole = dir.file("whole.swd");
  write_all(whole);
  const auto f = read_swd(whole);
  ASSERT_EQ(f.records.size(), 5u);
  const std::size_t step_bytes = 2 * 8 * 5 * 9;  // two arrays of 5 by 9 complex values
  const std::size_t kept = f.header_bytes + 2 * step_bytes;

  const std::string cut = dir.file("cut.swd");
  EXPECT_TRUE(ends_on_full_disk(kept + step_bytes / 2, cut, [&] { write_all(cut); }));
  auto cut_bytes = read_bytes(cut);
  ASSERT_EQ(cut_bytes.size(), kept);  // the header and two steps, nothing of the third
  EXPECT_EQ(read_swd(cut).nsteps, 2);
  const std::size_t count_at = 82 + static_cast<std::size_t>(f.nid);  // the header's nsteps
  std::copy_n(read_bytes(whole).begin() + count_at, 4, cut_bytes.begin() + count_at);
  EXPECT_TRUE(std::equal(cut_bytes.begin(), cut_bytes.end(), read_bytes(whole).begin()));
}

// The disk fills up inside the first block the file gets, the header with the first step (or the
// header alone, written at close when no step came): that block was going to a temporary file,
// which is removed, so an earlier file of the name stays byte for byte and where there was none,
// none is left. The header here is 108 bytes (shape 2, nid 2).
TEST(SwdFailure, FullDiskInTheFirstBlockKeepsTheEarlierFile) {
  struct row {
    rlim_t limit;
    bool with_step;
  };
  const std::vector<unsigned char> earlier_bytes(500, 'e');  // larger than the limits: no matter
  for (const bool earlier : {true, false}) {
    for (const row r : {row{40, true}, row{120, true}, row{40, false}}) {
      SCOPED_TRACE(std::to_string(r.limit) + (earlier ? ", earlier file" : ""));
      fixed_clock clock;
      scratch_dir dir;
      const std::string path = dir.file("h.swd");
      if (earlier) testing::write_file(path, std::string(earlier_bytes.begin(), earlier_bytes.end()));
      const spectrum2d a = numbered(5, 1, 0);
      EXPECT_TRUE(ends_on_full_disk(r.limit, path, [&] {
        swd_write_shape_1_or_2 w(path, header("t", 1, r.with_step ? 1 : 0, 20.0), 8, 1.0);
        if (r.with_step) w.write_step(a, a, a, a);
        w.close();
      }));
      EXPECT_EQ(names_in(dir.path()),
                earlier ? std::vector<std::string>{"h.swd"} : std::vector<std::string>{});
      if (earlier) {
        EXPECT_EQ(read_bytes(path), earlier_bytes);
      }
    }
  }
}

// When the names are tried, each trial file takes the room its first contents will need: the
// header with the first step for the SWD file (the header alone when no step is announced), the
// whole text for the echo; so a full disk ends the run then, not at the first output step.
TEST(SwdFailure, TrialTakesRoomForTheFirstBlockAndTheEcho) {
  for (const int nsteps : {2, 0}) {
    SCOPED_TRACE(std::to_string(nsteps) + " steps");
    fixed_clock clock;
    scratch_dir dir;
    const std::string path = dir.file("r.swd");
    const spectrum2d a = numbered(5, 1, 0);
    {
      swd_write_shape_1_or_2 w(path, header("t", 1, nsteps, 20.0), 8, 1.0);
      w.add_companion("input echo", dir.file("r.log_nml"), "an echo of 24 characters");
      for (int s = 0; s < nsteps; ++s) w.write_step(a, a, a, a);
      w.close();
    }
    const auto f = read_swd(path);
    const std::size_t step_bytes = 4 * 8 * 5;  // four arrays of 5 complex values
    ASSERT_EQ(read_bytes(path).size(), f.header_bytes + nsteps * step_bytes);
    EXPECT_EQ(clock.fake.reserved,
              (std::vector<std::uint64_t>{f.header_bytes + (nsteps > 0 ? step_bytes : 0), 24}));
  }
}

// The first block replaces an earlier file only once it is whole, by a rename: a name that
// became a folder meanwhile refuses it, and the run ends naming the file with nothing left
// beside it. A name that is a link keeps the link: the file it names is written, in its own
// folder (an earlier one is replaced and keeps its permissions), also where that file does not
// exist yet (a link made before the run to where its results belong) and behind a chain of links.
TEST(SwdFailure, FirstBlockReplacesTheFileBehindTheNameInOneStep) {
  fixed_clock clock;
  const spectrum2d a = numbered(5, 1, 0);
  {
    scratch_dir dir;
    const std::string path = dir.file("keep.swd");
    listing_capture out;
    try {
      swd_write_shape_1_or_2 w(path, header("t", 3, 1, -1.0), 8, 1.0);
      std::filesystem::create_directories(dir.file("keep.swd/inside"));
      w.write_step(a, a);
      FAIL() << "no fatal stop";
    } catch (const fatal_stop&) {
    }
    EXPECT_EQ(out.text(), " Error: Could not create the SWD file '" + path + "': Is a directory.\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.swd"});
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
  struct link {
    const char* name;
    const char* target;  // as written in the link
  };
  struct row {
    const char* what;
    std::vector<link> links;  // the first is the name written to
    bool earlier;             // data/keep.swd exists
  };
  for (const row& r :
       {row{"link to a file", {{"keep.swd", "data/keep.swd"}}, true},
        row{"link to no file yet", {{"out/keep.swd", "../data/keep.swd"}}, false},
        row{"chain of links", {{"keep.swd", "out/next.swd"}, {"out/next.swd", "../data/keep.swd"}}, false}}) {
    SCOPED_TRACE(r.what);
    scratch_dir dir;
    std::filesystem::create_directory(dir.file("data"));
    std::filesystem::create_directory(dir.file("out"));
    if (r.earlier) {
      testing::write_file(dir.file("data/keep.swd"), "earlier");
      std::filesystem::permissions(dir.file("data/keep.swd"), std::filesystem::perms(0640));
    }
    for (const link& l : r.links) std::filesystem::create_symlink(l.target, dir.file(l.name));
    {
      swd_write_shape_1_or_2 w(dir.file(r.links.front().name), header("t", 3, 1, -1.0), 8, 1.0);
      w.write_step(a, a);
      w.close();
    }
    for (const link& l : r.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file(l.name))) << l.name;
    }
    EXPECT_EQ(read_swd(dir.file("data/keep.swd")).records.size(), 1u);
    std::vector<std::string> left = {"data", "data/keep.swd", "out"};  // and nothing else
    for (const link& l : r.links) left.push_back(l.name);
    std::sort(left.begin(), left.end());
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      found.push_back(entry.path().lexically_relative(dir.path()).string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, left);
    if (r.earlier) {
      EXPECT_EQ(std::filesystem::status(dir.file("data/keep.swd")).permissions(),
                std::filesystem::perms(0640));
    }
  }
}

// An earlier file that a rename would change in more than its contents is written in place,
// staying the file it was (the same inode, owner and permissions): a file with a second name (a
// hard link, which sees the new contents), a file of another user (as in a shared folder with
// the sticky bit, which refuses the rename; made here by root only), and a file in a folder that
// refuses new files by its permissions (where this process creates files even so, as root does,
// the platform refuses them as the system would). A first block that fails there loses the
// earlier contents, and leaves no fragment under any of its names.
enum class in_place { hard_link, other_owner, closed_folder };

class SwdInPlace : public ::testing::TestWithParam<in_place> {};

TEST_P(SwdInPlace, EarlierFileIsWrittenInPlace) {
  const in_place kind = GetParam();
  if (kind == in_place::other_owner && ::geteuid() != 0) GTEST_SKIP() << "only root gives a file away";
  fixed_clock clock;
  scratch_dir dir;
  const std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directory(data);
  const std::string path = (data / "keep.swd").string();
  const std::string other_name = dir.file("other.swd");
  testing::write_file(path, "earlier");
  std::filesystem::permissions(path, std::filesystem::perms(0664));
  if (kind == in_place::hard_link) std::filesystem::create_hard_link(path, other_name);
  if (kind == in_place::other_owner) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  struct reopen_folder {  // the scratch folder must be removable again
    std::filesystem::path folder;
    ~reopen_folder() { std::filesystem::permissions(folder, std::filesystem::perms(0755)); }
  } reopen{data};
  if (kind == in_place::closed_folder) {
    std::filesystem::permissions(data, std::filesystem::perms(0555));
    std::string probe;
    if (std::FILE* f = create_file_beside(path, probe)) {
      std::fclose(f);
      std::filesystem::remove(probe);
      clock.fake.fail_create = EACCES;
    }
  }
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const spectrum2d a = numbered(5, 1, 0);
  const auto write = [&] {
    swd_write_shape_1_or_2 w(path, header("t", 3, 1, -1.0), 8, 1.0);
    w.write_step(a, a);
    w.close();
  };
  write();
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(read_swd(path).records.size(), 1u);
  EXPECT_EQ(names_in(data), std::vector<std::string>{"keep.swd"});
  if (kind == in_place::hard_link) {
    EXPECT_EQ(read_bytes(other_name), read_bytes(path));
  }

  EXPECT_TRUE(ends_on_full_disk(40, path, write));
  EXPECT_EQ(regular_file_size(path).value_or(0), 0u);  // removed, or emptied where it cannot be
  if (kind == in_place::hard_link) {
    EXPECT_EQ(regular_file_size(other_name), 0u);
  }
  for (const std::string& name : names_in(data)) EXPECT_EQ(name, "keep.swd");
}

std::string in_place_name(const ::testing::TestParamInfo<in_place>& p) {
  constexpr const char* names[] = {"HardLink", "OtherOwner", "ClosedFolder"};
  return names[static_cast<int>(p.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, SwdInPlace,
                         ::testing::Values(in_place::hard_link, in_place::other_owner,
                                           in_place::closed_folder),
                         in_place_name);

// A file bound into its folder (a mount of its own, as containers bind single output files) cannot
// be replaced by a rename: it is written in place, and the file bound there gets the result. The
// mount is made in a mount namespace of a copy of this process, which nothing else sees; where
// this process may not make one, the test is skipped.
TEST(SwdReplace, FileBoundIntoItsFolderIsWrittenInPlace) {
  scratch_dir dir;
  std::filesystem::create_directory(dir.file("data"));
  const std::string path = dir.file("data/keep.swd");
  const std::string bound = dir.file("bound.swd");
  testing::write_file(path, "");
  testing::write_file(bound, "earlier");
  const auto in_own_mount = [&](const std::function<bool()>& body) {
    return succeeds_in_separate_process([&] {
      return ::unshare(CLONE_NEWNS) == 0 &&
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount(bound.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 && body();
    });
  };
  if (!in_own_mount([] { return true; })) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_TRUE(in_own_mount([&] {
    fixed_clock clock;
    const spectrum2d a = numbered(5, 1, 0);
    try {
      swd_write_shape_1_or_2 w(path, header("t", 3, 1, -1.0), 8, 1.0);
      w.write_step(a, a);
      w.close();
    } catch (const fatal_stop&) {
      return false;
    }
    return names_in(dir.file("data")) == std::vector<std::string>{"keep.swd"};
  }));
  EXPECT_EQ(read_swd(bound).records.size(), 1u);
  EXPECT_EQ(testing::read_file(path), "");  // the file under the mount is as it was
}

// The temporary file of the first block cannot be made. Where the folder refuses it by its
// permissions and holds an earlier file that takes writing, that file is written in place (the
// same inode). Want of space or of inodes (a full disk, an inode quota), whether the name is tried
// or the first step comes later, ends the run naming the file, and the earlier file stays as it
// was; so does a refusal where there is no earlier file to write in place.
TEST(SwdFailure, TemporaryFileThatCannotBeMade) {
  struct row {
    int error;
    bool earlier;
    bool at_first_step;  // the error comes when the first step is written, not when tried
    const char* reason;  // nullptr: written in place
  };
  const row rows[] = {
      {ENOSPC, true, false, "No space left on device"},
      {EDQUOT, true, true, "Disk quota exceeded"},
      {ENOSPC, false, true, "No space left on device"},
      {EACCES, false, false, "Permission denied"},
      {EPERM, true, true, nullptr},
      {EROFS, true, false, nullptr},
  };
  const spectrum2d a = numbered(5, 1, 0);
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(std::strerror(r.error)) + (r.earlier ? ", earlier file" : "") +
                 (r.at_first_step ? ", at the first step" : ""));
    fixed_clock clock;
    scratch_dir dir;
    const std::string path = dir.file("keep.swd");
    if (r.earlier) testing::write_file(path, "earlier");
    struct stat before {};
    ::stat(path.c_str(), &before);
    if (!r.at_first_step) clock.fake.fail_create = r.error;
    listing_capture out;
    try {
      swd_write_shape_1_or_2 w(path, header("t", 3, 1, -1.0), 8, 1.0);
      clock.fake.fail_create = r.error;
      w.write_step(a, a);
      w.close();
      if (r.reason != nullptr) ADD_FAILURE() << "no fatal stop";
    } catch (const fatal_stop&) {
      if (r.reason == nullptr) ADD_FAILURE() << out.text();
    }
    if (r.reason == nullptr) {
      struct stat after {};
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(read_swd(path).records.size(), 1u);
      continue;
    }
    EXPECT_EQ(out.text(), " Error: Could not create the SWD file '" + path + "': " + r.reason + ".\n");
    EXPECT_EQ(names_in(dir.path()),
              r.earlier ? std::vector<std::string>{"keep.swd"} : std::vector<std::string>{});
    if (r.earlier) {
      EXPECT_EQ(testing::read_file(path), "earlier");
    }
  }
}

// The temporary file has a short name of its own, so a file whose name takes all the room a
// folder gives a name (255 bytes) is replaced as any other, named directly or behind a link.
TEST(SwdReplace, LongestNamesAreReplacedInOneStep) {
  struct row {
    std::string name;    // written to
    std::string target;  // the file behind it
  };
  const std::string longest = std::string(251, 'x') + ".swd";
  const std::string long_target = std::string(243, 'y') + ".swd";
  const spectrum2d a = numbered(5, 1, 0);
  for (const row& r : {row{longest, longest}, row{"out.swd", long_target}}) {
    SCOPED_TRACE(r.name.size());
    fixed_clock clock;
    scratch_dir dir;
    testing::write_file(dir.file(r.target), "earlier");
    if (r.name != r.target) std::filesystem::create_symlink(r.target, dir.file(r.name));
    {
      swd_write_shape_1_or_2 w(dir.file(r.name), header("t", 3, 1, -1.0), 8, 1.0);
      w.write_step(a, a);
      w.close();
    }
    EXPECT_EQ(read_swd(dir.file(r.target)).records.size(), 1u);
    std::vector<std::string> left = {r.name, r.target};
    if (r.name == r.target) left.pop_back();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(dir.path()), left);
  }
}

// Extended attributes of the earlier file (a user's note; a trusted attribute, where this
// process may set one) are carried over to the new file that replaces it by a rename.
TEST(SwdReplace, ExtendedAttributesAreCarriedOver) {
  fixed_clock clock;
  scratch_dir dir;
  const std::string path = dir.file("keep.swd");
  testing::write_file(path, "earlier");
  std::vector<std::pair<std::string, std::string>> attributes = {{"user.note", "run 7 of the study"}};
  if (::setxattr(path.c_str(), "user.note", "run 7 of the study", 18, 0) != 0)
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  if (::setxattr(path.c_str(), "trusted.origin", "a", 1, 0) == 0)
    attributes.emplace_back("trusted.origin", "a");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const spectrum2d a = numbered(5, 1, 0);
  {
    swd_write_shape_1_or_2 w(path, header("t", 3, 1, -1.0), 8, 1.0);
    w.write_step(a, a);
    w.close();
  }
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed into place
  EXPECT_EQ(read_swd(path).records.size(), 1u);
  for (const auto& [name, value] : attributes) {
    char got[64] = {};
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), got, sizeof got);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(size, 0))), value) << name;
  }
}

// ---------------------------------------------------------------------------------------------
// The companion file (the input echo)

ino_t inode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// An SWD file and its companion, each with an earlier file of a run before: the companion is
// reached through a link into another folder (the link stays, the file behind it is replaced).
struct companion_scene {
  scratch_dir dir;
  std::string swd = dir.file("keep.swd");
  std::string echo = dir.file("keep.log_nml");
  std::string echo_behind = dir.file("data/keep.log_nml");
  std::string new_echo = std::string(3000, 'n') + "\n";  // larger than the SWD file's first block

  companion_scene() {
    std::filesystem::create_directory(dir.file("data"));
    testing::write_file(swd, "earlier result");
    testing::write_file(echo_behind, "earlier echo");
    std::filesystem::create_symlink("data/keep.log_nml", echo);
  }
  // The earlier files as they were, the link in place, and nothing else beside them.
  void expect_earlier_files() const {
    EXPECT_EQ(testing::read_file(swd), "earlier result");
    EXPECT_EQ(testing::read_file(echo_behind), "earlier echo");
    EXPECT_TRUE(std::filesystem::is_symlink(echo));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"data", "keep.log_nml", "keep.swd"}));
    EXPECT_EQ(names_in(dir.file("data")), std::vector<std::string>{"keep.log_nml"});
  }
};

TEST(SwdCompanion, TakesItsPlaceWithTheFirstBlock) {
  fixed_clock clock;
  companion_scene scene;
  const spectrum2d a = numbered(5, 1, 0);
  swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 2, -1.0), 8, 1.0);
  w.add_companion("input echo", scene.echo, scene.new_echo);
  scene.expect_earlier_files();  // tried, nothing changed
  w.write_step(a, a);
  EXPECT_EQ(testing::read_file(scene.echo_behind), scene.new_echo);
  EXPECT_TRUE(std::filesystem::is_symlink(scene.echo));
  // The earlier SWD file stays beside the new one until the run has ended as it should.
  const std::vector<std::string> names = names_in(scene.dir.path());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"data", "keep.log_nml", "keep.swd"}));
  EXPECT_EQ(testing::read_file(scene.dir.file(names[3])), "earlier result");
  EXPECT_EQ(names_in(scene.dir.file("data")), std::vector<std::string>{"keep.log_nml"});
  w.write_step(a, a);
  w.close();
  EXPECT_EQ(names_in(scene.dir.path()), (std::vector<std::string>{"data", "keep.log_nml", "keep.swd"}));
  EXPECT_EQ(read_swd(scene.swd).records.size(), 2u);
  EXPECT_EQ(testing::read_file(scene.echo_behind), scene.new_echo);
}

// A run that fails after its first step leaves the new SWD file, its header saying the steps it
// holds, and the earlier file of the name beside it, byte for byte, named on the listing: one that
// ends early (a solver that fails) and closes the file so, one that unwinds on a fatal error, and
// one whose folder cannot swap two files (NFS), where the earlier file got a second name. Where
// the file system can do neither, the earlier file is replaced as before.
TEST(SwdFailure, RunThatFailsAfterItsFirstStepKeepsTheEarlierFile) {
  enum class end { closed_failed, unwinds, unwinds_without_swap };
  for (const end e : {end::closed_failed, end::unwinds, end::unwinds_without_swap}) {
    SCOPED_TRACE(static_cast<int>(e));
    fixed_clock clock;
    if (e == end::unwinds_without_swap) clock.fake.fail_exchange = EINVAL;
    companion_scene scene;
    const spectrum2d a = numbered(5, 1, 0);
    listing_capture out;
    {
      swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 4, -1.0), 8, 1.0);
      w.add_companion("input echo", scene.echo, scene.new_echo);
      w.write_step(a, a);
      w.write_step(a, a);
      if (e == end::closed_failed) w.close(run_outcome::failed);
    }
    std::string kept;
    for (const std::string& name : names_in(scene.dir.path()))
      if (name.ends_with(".tmp")) kept = scene.dir.file(name);
    ASSERT_FALSE(kept.empty()) << out.text();
    EXPECT_EQ(testing::read_file(kept), "earlier result");
    const std::string warning =
        " WARNING: from swd_write_shape_1_or_2 :: close\n"
        " Specified number of time steps = 4\n"
        " Number of provided time steps = 2\n";
    EXPECT_EQ(out.text(), (e == end::closed_failed ? warning : std::string()) + "        The SWD file '" +
                              scene.swd +
                              "' holds the 2 steps this run wrote; the earlier file of that name is "
                              "kept as '" +
                              kept + "'.\n");
    const auto f = read_swd(scene.swd);
    EXPECT_EQ(f.nsteps, 2);
    EXPECT_EQ(f.records.size(), 2u);
    EXPECT_EQ(testing::read_file(scene.echo_behind), scene.new_echo);
  }
}

// A run that fails before its first step and closes its file so (its solver failed on the way to
// the first spatial output time) writes no file: the earlier one stays as it was.
TEST(SwdFailure, RunThatFailsBeforeItsFirstStepWritesNoFile) {
  fixed_clock clock;
  companion_scene scene;
  listing_capture out;
  swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 4, -1.0), 8, 1.0);
  w.add_companion("input echo", scene.echo, scene.new_echo);
  w.close(run_outcome::failed);
  scene.expect_earlier_files();
}

// An echo written in place (it has a second name) whose new text is shorter than the earlier one
// ends with its new text under both names, with no tail of the earlier.
TEST(SwdCompanion, EchoWrittenInPlaceEndsWhereItsNewTextEnds) {
  fixed_clock clock;
  companion_scene scene;
  const std::string other = scene.dir.file("data/other");
  testing::write_file(scene.echo_behind, std::string(5000, 'e') + "\n");
  std::filesystem::create_hard_link(scene.echo_behind, other);
  const spectrum2d a = numbered(5, 1, 0);
  swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 1, -1.0), 8, 1.0);
  w.add_companion("input echo", scene.echo, scene.new_echo);
  w.write_step(a, a);
  w.close();
  EXPECT_EQ(testing::read_file(scene.echo_behind), scene.new_echo);
  EXPECT_EQ(testing::read_file(other), scene.new_echo);
}

// A run that ends before its first block is in place leaves the earlier SWD file and the earlier
// companion as they were, and the link to the companion: it unwinds before its first step, its
// first block meets a full disk, the companion meets a full disk (it is the larger), or the
// companion's name cannot be written at all (tried when it is added, before anything else).
TEST(SwdCompanion, EarlierFilesStayWhenTheRunEndsBeforeTheFirstBlock) {
  enum class end { unwinds, swd_full, echo_full, echo_missing_folder };
  for (const end e : {end::unwinds, end::swd_full, end::echo_full, end::echo_missing_folder}) {
    SCOPED_TRACE(static_cast<int>(e));
    fixed_clock clock;
    companion_scene scene;
    const spectrum2d a = numbered(5, 1, 0);
    const std::string echo =
        e == end::echo_missing_folder ? scene.dir.file("missing/keep.log_nml") : scene.echo;
    const auto write = [&] {
      swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 1, -1.0), 8, 1.0);
      w.add_companion("input echo", echo, scene.new_echo);
      if (e != end::unwinds) w.write_step(a, a);
    };
    switch (e) {
      case end::unwinds:
        write();
        break;
      case end::swd_full:  // the first block is 108 + 80 bytes
        EXPECT_TRUE(ends_on_full_disk(150, scene.swd, write));
        break;
      case end::echo_full:
        EXPECT_TRUE(ends_on_full_disk_with(
            1000, " Error: Could not write the input echo '" + echo + "': File too large.\n", write));
        break;
      case end::echo_missing_folder: {
        listing_capture out;
        EXPECT_THROW(write(), fatal_stop);
        EXPECT_EQ(out.text(),
                  " Error: Could not create the input echo '" + echo + "': No such file or directory.\n");
        break;
      }
    }
    scene.expect_earlier_files();
  }
}

// An echo that cannot take its text, whatever kind of file its name leads to, leaves the SWD file
// and the echo both as they were, and none where there were none: a device that refuses every
// write (a link to /dev/full), an echo written in place (one of two hard links, both names keeping
// the earlier text) and one replaced by a rename, the last two meeting a full disk (a file-size
// limit) inside the echo's text, which is larger than the SWD file's first block.
TEST(SwdCompanion, EchoOfAnyKindThatCannotBeWrittenLeavesBothAsTheyWere) {
  enum class echo { device, hard_link, replaced };
  struct row {
    const char* what;
    echo kind;
    bool earlier;  // an earlier SWD file (and, but for the device, an earlier echo)
    const char* reason;
  };
  const row rows[] = {
      {"device", echo::device, true, "No space left on device"},
      {"device, no earlier SWD file", echo::device, false, "No space left on device"},
      {"hard link", echo::hard_link, true, "File too large"},
      {"replaced", echo::replaced, true, "File too large"},
      {"replaced, no earlier files", echo::replaced, false, "File too large"},
  };
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fixed_clock clock;
    companion_scene scene;
    const std::string other = scene.dir.file("data/other");
    if (r.kind == echo::device) {
      std::filesystem::remove(scene.echo);
      std::filesystem::create_symlink("/dev/full", scene.echo);
    }
    if (r.kind == echo::hard_link) std::filesystem::create_hard_link(scene.echo_behind, other);
    if (!r.earlier) {
      std::filesystem::remove(scene.swd);
      if (r.kind != echo::device) std::filesystem::remove(scene.echo_behind);
    }
    const auto before = names_in(scene.dir.path());
    const spectrum2d a = numbered(5, 1, 0);
    const auto write = [&] {
      swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 2, -1.0), 8, 1.0);
      w.add_companion("input echo", scene.echo, scene.new_echo);
      w.write_step(a, a);
    };
    const std::string message =
        " Error: Could not write the input echo '" + scene.echo + "': " + r.reason + ".\n";
    if (r.kind == echo::device) {
      listing_capture out;
      EXPECT_THROW(write(), fatal_stop);
      EXPECT_EQ(out.text(), message);
    } else {
      EXPECT_TRUE(ends_on_full_disk_with(1000, message, write));
    }
    EXPECT_EQ(names_in(scene.dir.path()), before);
    if (r.earlier) {
      EXPECT_EQ(testing::read_file(scene.swd), "earlier result");
    }
    if (r.kind == echo::device) {
      EXPECT_TRUE(std::filesystem::is_character_file(scene.echo));
    } else {
      EXPECT_EQ(names_in(scene.dir.file("data")), r.kind == echo::hard_link
                                                      ? (std::vector<std::string>{"keep.log_nml", "other"})
                                                  : r.earlier ? std::vector<std::string>{"keep.log_nml"}
                                                              : std::vector<std::string>{});
      if (r.earlier) {
        EXPECT_EQ(testing::read_file(scene.echo_behind), "earlier echo");
      }
    }
    if (r.kind == echo::hard_link) {
      EXPECT_EQ(testing::read_file(other), "earlier echo");
    }
  }
}

// Files written in place (each here one of two hard links) take their places with the other file
// or not at all. An echo in place takes its text before the SWD file takes its place: one that
// cannot be opened then (after its name was tried) leaves the earlier SWD file and echo as they
// were. An SWD file in place takes its first block only once the echo's text is whole: an echo
// that cannot take it (a full disk, here a file-size limit) leaves the SWD file's earlier
// contents. Both in place and whole: both files keep their inodes and both names of each hold the
// new contents.
TEST(SwdCompanion, FilesWrittenInPlaceTakeTheirPlacesTogetherOrNot) {
  enum class fails { nothing, echo_open, echo_write };
  struct row {
    const char* what;
    bool swd_in_place;
    bool echo_in_place;
    fails failure;
  };
  const row rows[] = {
      {"echo in place cannot be opened", false, true, fails::echo_open},
      {"both in place, the echo cannot be opened", true, true, fails::echo_open},
      {"SWD file in place, the echo meets a full disk", true, false, fails::echo_write},
      {"both in place and whole", true, true, fails::nothing},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fixed_clock clock;
    companion_scene scene;
    const std::string other_swd = scene.dir.file("data/other.swd");
    const std::string other_echo = scene.dir.file("data/other.log_nml");
    if (r.swd_in_place) std::filesystem::create_hard_link(scene.swd, other_swd);
    if (r.echo_in_place) std::filesystem::create_hard_link(scene.echo_behind, other_echo);
    const ino_t swd_inode = inode_of(scene.swd);
    const ino_t echo_inode = inode_of(scene.echo_behind);
    const spectrum2d a = numbered(5, 1, 0);
    const auto write = [&] {
      swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 2, -1.0), 8, 1.0);
      w.add_companion("input echo", scene.echo, scene.new_echo);
      if (r.failure == fails::echo_open) clock.fake.fail_open[scene.echo_behind] = EIO;
      w.write_step(a, a);
    };
    switch (r.failure) {
      case fails::nothing: {
        write();
        EXPECT_EQ(inode_of(scene.swd), swd_inode);
        EXPECT_EQ(inode_of(scene.echo_behind), echo_inode);
        EXPECT_EQ(read_swd(other_swd).records.size(), 1u);
        EXPECT_EQ(testing::read_file(other_echo), scene.new_echo);
        EXPECT_EQ(testing::read_file(scene.echo_behind), scene.new_echo);
        continue;
      }
      case fails::echo_open: {
        listing_capture out;
        EXPECT_THROW(write(), fatal_stop);
        EXPECT_EQ(out.text(),
                  " Error: Could not create the input echo '" + scene.echo + "': Input/output error.\n");
        break;
      }
      case fails::echo_write:
        EXPECT_TRUE(ends_on_full_disk_with(
            1000, " Error: Could not write the input echo '" + scene.echo + "': File too large.\n", write));
        break;
    }
    if (r.swd_in_place) {
      EXPECT_EQ(testing::read_file(other_swd), "earlier result");
      std::filesystem::remove(other_swd);
    }
    if (r.echo_in_place) {
      EXPECT_EQ(testing::read_file(other_echo), "earlier echo");
      std::filesystem::remove(other_echo);
    }
    scene.expect_earlier_files();
  }
}

// The renames that put the first block and the echo in place fail (as a file system may, after the
// names were tried): the earlier echo is kept wherever the earlier SWD file is, and no temporary
// file is left. The SWD file's rename fails: nothing has changed. The echo's fails: the SWD file
// is swapped back. The SWD file's fails with an echo written in place (it has a second name, so a
// rename would part it from that name): the echo, which took its text before, gets its earlier
// contents back.
TEST(SwdCompanion, FailedRenameKeepsTheEarlierEchoWithTheEarlierFile) {
  enum class fails { swd, echo, swd_echo_in_place };
  for (const fails f : {fails::swd, fails::echo, fails::swd_echo_in_place}) {
    SCOPED_TRACE(static_cast<int>(f));
    fixed_clock clock;
    companion_scene scene;
    if (f == fails::swd_echo_in_place)
      std::filesystem::create_hard_link(scene.echo_behind, scene.dir.file("data/other"));
    const spectrum2d a = numbered(5, 1, 0);
    listing_capture out;
    try {
      swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 1, -1.0), 8, 1.0);
      w.add_companion("input echo", scene.echo, scene.new_echo);
      clock.fake.fail_rename_to.insert(f == fails::echo ? scene.echo_behind : scene.swd);
      w.write_step(a, a);
      FAIL() << "no fatal stop";
    } catch (const fatal_stop&) {
    }
    EXPECT_EQ(out.text(),
              f == fails::echo
                  ? " Error: Could not create the input echo '" + scene.echo + "': Input/output error.\n"
                  : " Error: Could not create the SWD file '" + scene.swd + "': Input/output error.\n");
    if (f == fails::swd_echo_in_place) std::filesystem::remove(scene.dir.file("data/other"));
    scene.expect_earlier_files();
  }
}

// A sync of the folder that fails once both files are in place (the storage did not take the
// folder's entries) ends the run naming the SWD file: the files stay as the system shows them, the
// SWD file with its whole first step (and a header that says one) and the new echo beside it, also
// where the echo is written in place (it has a second name), before the SWD file's rename and its
// folder's sync; the earlier SWD file is kept beside them and named.
TEST(SwdCompanion, FolderSyncThatFailsEndsTheRunWithTheFilesInPlace) {
  for (const bool echo_in_place : {false, true}) {
    SCOPED_TRACE(echo_in_place ? "echo written in place" : "echo replaced");
    fixed_clock clock;
    companion_scene scene;
    if (echo_in_place) std::filesystem::create_hard_link(scene.echo_behind, scene.dir.file("data/other"));
    clock.fake.fail_folder_sync = EIO;
    const spectrum2d a = numbered(5, 1, 0);
    listing_capture out;
    try {
      swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 2, -1.0), 8, 1.0);
      w.add_companion("input echo", scene.echo, scene.new_echo);
      w.write_step(a, a);
      FAIL() << "no fatal stop";
    } catch (const fatal_stop&) {
    }
    std::string kept;
    for (const std::string& name : names_in(scene.dir.path()))
      if (name.ends_with(".tmp")) kept = scene.dir.file(name);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(testing::read_file(kept), "earlier result");
    EXPECT_EQ(out.text(),
              " Error: Could not sync the folder of the SWD file '" + scene.swd +
                  "': Input/output error.\n"
                  "        The file is in place, but its storage failed: a power failure may undo its "
                  "replacement.\n"
                  "        The SWD file '" +
                  scene.swd +
                  "' holds the 1 step this run wrote; the earlier file of that name is kept as '" + kept +
                  "'.\n");
    const auto f = read_swd(scene.swd);
    EXPECT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.nsteps, 1);
    EXPECT_EQ(testing::read_file(scene.echo_behind), scene.new_echo);
    // The echo lies in another folder, behind its link: that folder was not asked for, as the
    // first sync failed already.
    EXPECT_EQ(clock.fake.synced_folders, std::vector<std::string>{scene.dir.path().string()});
  }
}

// An earlier SWD file swapped out for the new one and then not removable is named on the listing:
// the run goes on with its result in place.
TEST(SwdCompanion, EarlierFileThatCannotBeRemovedIsNamed) {
  fixed_clock clock;
  companion_scene scene;
  const spectrum2d a = numbered(5, 1, 0);
  listing_capture out;
  swd_write_shape_1_or_2 w(scene.swd, header("t", 3, 1, -1.0), 8, 1.0);
  w.add_companion("input echo", scene.echo, scene.new_echo);
  clock.fake.fail_remove = true;
  w.write_step(a, a);
  w.close();
  if (clock.fake.exchanged.empty()) GTEST_SKIP() << "this file system cannot swap two files";
  std::string left;
  for (const std::string& name : names_in(scene.dir.path()))
    if (name.ends_with(".tmp")) left = scene.dir.file(name);
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(testing::read_file(left), "earlier result");
  EXPECT_EQ(out.text(), " Warning: The temporary file '" + left +
                            "' could not be removed (Operation not permitted); delete it.\n");
  EXPECT_EQ(read_swd(scene.swd).records.size(), 1u);
}

// Nothing that is not a finite 4-byte real reaches the file. A step holding an infinity, a NaN
// or a value beyond the binary32 range (also one that only the doubling of a kx > 0 term pushes
// beyond it) is refused whole and not counted; the steps around it are written.
TEST(SwdFailure, StepThatIsNotAFiniteFourByteRealIsRefused) {
  struct value_case {
    complex value;
    int kx;
    swd_value_range result;
  };
  const double big = 0.6 * std::numeric_limits<float>::max();
  const value_case cases[] = {
      {{std::numeric_limits<double>::quiet_NaN(), 0.0}, 1, swd_value_range::not_finite},
      {{0.0, -std::numeric_limits<double>::infinity()}, 2, swd_value_range::not_finite},
      {{1e39, 0.0}, 0, swd_value_range::beyond_binary32},
      {{big, 0.0}, 1, swd_value_range::beyond_binary32},
  };
  for (const value_case& c : cases) {
    fixed_clock clock;
    scratch_dir dir;
    const std::string path = dir.file("v.swd");
    const spectrum2d good = numbered(5, 1, 0);
    spectrum2d bad = good;
    bad(c.kx, 0) = c.value;
    {
      swd_write_shape_1_or_2 w(path, header("", 3, 3, -1.0), 8, 1.0);
      EXPECT_EQ(w.write_step(good, good), swd_value_range::fits);
      EXPECT_EQ(w.write_step(good, bad), c.result) << c.value;
      EXPECT_EQ(w.steps_written(), 1);
      EXPECT_EQ(w.write_step(good, good), swd_value_range::fits);
      listing_capture quiet;
      w.close();
    }
    const auto f = read_swd(path);
    EXPECT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.trailing_bytes, 0u);
  }
  // At kx = 0 the same large value is not doubled and fits.
  fixed_clock clock;
  scratch_dir dir;
  spectrum2d a = numbered(5, 1, 0);
  a(0, 0) = big;
  swd_write_shape_1_or_2 w(dir.file("w.swd"), header("", 3, 1, -1.0), 8, 1.0);
  EXPECT_EQ(w.write_step(a, a), swd_value_range::fits);
}

// A header real beyond the binary32 range ends the run before the file is created.
TEST(SwdFailure, HeaderValueBeyondFourByteRealsEndsTheRunWithoutAFile) {
  scratch_dir dir;
  const std::string path = dir.file("h.swd");
  auto h = header("", 1, 1, -1.0);
  h.dt = 1e300;
  listing_capture out;
  EXPECT_THROW(swd_write_shape_1_or_2(path, h, 8, 1.0), fatal_stop);
  EXPECT_NE(
      out.text().find(" Error: The SWD header value dt = 1E+300 is not a finite 4-byte real; the file '" +
                      path + "' is not written.\n"),
      std::string::npos)
      << out.text();
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace nerix
