#include "initial_conditions/initial_condition_fromfile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"
#include "framework/text.hpp"
#include "numerics/finite.hpp"
#include "numerics/free_format.hpp"

namespace nerix {
namespace {

// How far a file position or wavenumber may lie from its node: 9.999999747378752e-6, the float
// nearest 1e-5. Values written with a few digits fall on their nodes, and which records are
// accepted depends on the exact bound.
constexpr double node_tolerance = 9.999999747378752e-6;
// Longest first item kept while looking for comment lines.
constexpr std::size_t comment_item_length = 1000;

constexpr std::string_view xy_outside =
    "The grid (x,y) in the initial-condition file does not correspond to HOSM grid for the given namelist "
    "input.";
constexpr std::string_view kxky_outside =
    "The grid (kx,ky) in the initial-condition file does not correspond to HOSM grid for the given namelist "
    "input.";

// Nearest whole number, halves away from zero (as the value plus or minus one half, truncated).
double nearest_whole(double v) { return v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

// After a grid-mismatch message about a record just read from a file (`record`, null for a
// position or wavenumber given otherwise): the file and the line of the record's first value.
void print_place(const free_format_reader* record) {
  if (record != nullptr)
    print_line("In the initial-condition file ", record->path(), ", line ", record->value_line(0), ".");
}

[[noreturn]] void outside_grid(std::string_view line, const free_format_reader* record) {
  print_line(line);
  print_place(record);
  error_stop();
}

[[noreturn]] void mismatch_report(double first, double first_node, double second, double second_node,
                                  std::string_view line, const free_format_reader* record) {
  print_line("Inconsistent grid and inputfile:");
  print_line(first, " VS ", first_node);
  print_line(second, " VS ", second_node);
  print_line(line);
  print_place(record);
  error_stop();
}

// The items back to back, in the free numeric format of the listing.
template <class... Items>
std::string text(const Items&... items) {
  return free_line(items...).substr(1);
}

// Ends the run for something wrong on line `line` of the file `reader` reads.
[[noreturn]] void refuse_line(const free_format_reader& reader, int line, const std::string& what) {
  print_line("Error in the initial-condition file ", reader.path(), ", line ", line, ": ", what);
  error_stop();
}

// Ends the run for value `index` (from 0) of the reader's last read, naming that value's line.
[[noreturn]] void refuse_value(const free_format_reader& reader, std::size_t index, const std::string& what) {
  refuse_line(reader, reader.value_line(index), what);
}

constexpr const char* not_finite = " is not a finite number.";
constexpr const char* beyond_swd = " is beyond the range of the 4-byte reals of the SWD file.";

// Why a value of the state that the run carries and the SWD file stores as a 4-byte real (an
// elevation, a potential, a spectral coefficient, a wave amplitude) cannot be used, as the end of
// a sentence; null when it can.
const char* storable_problem(double value) {
  if (!std::isfinite(value)) return not_finite;
  if (!fits_binary32(value)) return beyond_swd;
  return nullptr;
}

std::string at_xy(double x, double y) { return text(" at x = ", x, ", y = ", y); }
std::string at_kxky(double kx, double ky) { return text(" at kx = ", kx, ", ky = ", ky); }

// The coefficients of a half-spectrum record (kx, ky, Re, Im, ...) from column `first` on.
void require_storable_coefficient(const free_format_reader& reader, std::span<const double> r,
                                  std::size_t first, std::string_view spectrum) {
  for (const std::size_t i : {first, first + 1})
    if (const char* why = storable_problem(r[i]))
      refuse_value(reader, i,
                   text(i == first ? "the real part of the " : "the imaginary part of the ", spectrum, " ",
                        r[i], at_kxky(r[0], r[1]), why));
}

// Passes over the lines at the head of the file whose first item begins with "!", leaving the
// reader at the beginning of the first data line.
void skip_leading_comments(free_format_reader& reader) {
  for (;;) {
    const std::string item = reader.read_text(comment_item_length);
    if (item.empty() || item.front() != '!') {
      reader.backspace();
      return;
    }
  }
}

// A file of a grid layout holds one record per point or mode of the grid (`units`: how many, as
// "8 points (nx = 8, ny = 1)"). A file written for another grid (more points, or the same spacing
// over a longer domain) holds more: the run would take the first records and drop the rest, a
// piece of another sea with a seam where it is cut. After the last record no line may begin with
// a number; the first that does is refused. Blank lines, comments and text are passed over, as
// they always were after the records.
void require_no_more_records(free_format_reader& reader, const std::string& units) {
  std::string line;
  while (reader.read_line(line))
    if (number_after_values(line, 0))
      refuse_line(reader, reader.line_number(),
                  text("the file holds more records than the grid's ", units,
                       ", one for each: a file written for another grid does not give this one's state."));
}

std::string grid_points(const grid& gr) {
  return text(static_cast<long long>(gr.nxny), " points (nx = ", gr.nx, ", ny = ", gr.ny, ")");
}

std::string full_modes(const grid& gr) {
  return text(static_cast<long long>(gr.nxny), " modes (nx = ", gr.nx, ", ny = ", gr.ny, ")");
}

std::string half_modes(const grid& gr) {
  return text(static_cast<long long>(gr.nxh) * gr.ny, " modes of the half spectrum (nx/2 + 1 = ", gr.nxh,
              " by ny = ", gr.ny, ")");
}

// The value of one complex exponential exp(i theta).
complex unit(double theta) { return complex(std::cos(theta), std::sin(theta)); }

// Why two wavenumbers of a record name the same mode as an earlier one: for an even count of
// points along an axis, +(n/2) d and -(n/2) d are one mode, the Nyquist wavenumber of the grid
// (transform order holds it once). "" for any other mode.
std::string nyquist_alias(const grid& gr, int ix, int iy) {
  std::string alias;
  if (gr.nx_even && ix == gr.nx / 2) alias += text("kx = ", ix * gr.dkx, " and ", -ix * gr.dkx);
  if (gr.ndim == 2 && gr.ny_even && iy == gr.ny / 2)
    alias += text(alias.empty() ? "" : ", ", "ky = ", iy * gr.dky, " and ", -iy * gr.dky);
  if (alias.empty()) return alias;
  return " (" + alias + " are one mode, the grid's Nyquist wavenumber)";
}

// What the records of a grid layout name: the grid points (10, 11), the modes of the half
// spectrum (0, 1) or those of the full layout (20).
enum class record_nodes { points, half_modes, full_modes };

// The records of a grid layout, one per node: the line of the record that named each node. The
// count is the grid's, so a node named twice leaves another named by none, which would start as
// 0 (a hole in the sea, or a mode missing from it) with no word. A record that names a node
// already named is refused, naming the line of the first.
class named_nodes {
 public:
  named_nodes(const grid& gr, record_nodes nodes)
      : gr_(gr),
        nodes_(nodes),
        rows_(nodes == record_nodes::half_modes ? gr.nxh : gr.nx),
        first_line_(static_cast<std::size_t>(rows_) * gr.ny, 0) {}

  // The line of the record that named node (ix, iy); 0 when none did.
  int line(int ix, int iy) const {
    return first_line_[static_cast<std::size_t>(ix) + static_cast<std::size_t>(rows_) * iy];
  }

  // The record `reader` has just read, whose first two values are (a, b), names node (ix, iy).
  void name(const free_format_reader& reader, int ix, int iy, double a, double b) {
    int& first = first_line_[static_cast<std::size_t>(ix) + static_cast<std::size_t>(rows_) * iy];
    if (first == 0) {
      first = reader.value_line(0);
      return;
    }
    const bool points = nodes_ == record_nodes::points;
    const bool half = nodes_ == record_nodes::half_modes;
    const char* node = points ? "grid point" : "mode";
    const std::string units = points ? grid_points(gr_) : half ? half_modes(gr_) : full_modes(gr_);
    refuse_value(
        reader, 0,
        text("the record", points ? at_xy(a, b) : at_kxky(a, b), " names the same ", node,
             " as the record on line ", first, points ? "" : nyquist_alias(gr_, ix, iy), ": the grid's ",
             units, " take one record each, and a ", node, " named twice leaves another named by none."));
  }

 private:
  const grid& gr_;
  record_nodes nodes_;
  int rows_;
  std::vector<int> first_line_;
};

// How far the coefficients of a pair of mirrored modes of a half spectrum may lie from each
// other's conjugates, as a fraction of the spectrum's largest coefficient. A half spectrum written
// from the transform of a real field holds conjugate pairs to rounding, which its digits print
// alike; written with six significant digits they differ by at most a unit of the sixth digit in
// each part, 1.5e-5 of the pair's size.
constexpr double conjugate_tolerance = 1e-4;

std::string complex_text(complex c) {
  return text(c.real(), c.imag() < 0.0 ? " - " : " + ", std::abs(c.imag()), "i");
}

// A half spectrum of a real field holds both members of each pair of mirrored modes (kx, ky) and
// (kx, -ky) in its columns kx = 0 and, for an even nx, kx = (nx/2) dkx (which is -(nx/2) dkx too),
// and their coefficients are each other's conjugates; a mode that is its own mirror (ky = 0 or, for
// an even ny, the Nyquist ky) has a real coefficient. The backward transform takes a real field
// from any coefficients, so a pair that is not conjugate would be read as its Hermitian part: c at
// ky and 0 at -ky gives half the wave c stands for, and an imaginary part of a mode of its own
// mirror is dropped. Each pair must therefore be conjugate within `conjugate_tolerance` of the
// spectrum's largest coefficient; the first that is not is refused, naming both records.
void require_conjugate_columns(const free_format_reader& reader, const grid& gr, const spectrum2d& c,
                               const named_nodes& named, std::string_view spectrum) {
  double largest = 0.0;
  for (const complex& v : c) largest = std::max(largest, std::abs(v));
  const double tolerance = conjugate_tolerance * largest;
  std::vector<int> columns{0};
  if (gr.nx_even) columns.push_back(gr.nx / 2);
  const auto mode = [&](int p, int q) {
    return "kx = " + free_form_rounded(p * gr.dkx, 6) +
           ", ky = " + free_form_rounded(gr.ky_vector[static_cast<std::size_t>(q)], 6);
  };
  for (const int p : columns) {
    for (int q = 0; q < gr.ny; ++q) {
      const int mirror = (gr.ny - q) % gr.ny;
      if (mirror < q) continue;  // the pair was looked at from its first row
      const complex a = c(p, q);
      const complex b = c(p, mirror);
      if (std::abs(a - std::conj(b)) <= tolerance) continue;
      const int line_a = named.line(p, q);
      const int line_b = named.line(p, mirror);
      if (mirror == q) {
        print_line("Error in the initial-condition file ", reader.path(), ", line ", line_a, ": the ",
                   spectrum, " is ", complex_text(a), " at ", mode(p, q), ", which is not real.");
        print_line(
            "       The mode is its own mirror (-kx, -ky) on the grid, where a real field has a real "
            "coefficient: its imaginary part would be dropped.");
      } else {
        print_line("Error in the initial-condition file ", reader.path(), ", lines ",
                   std::min(line_a, line_b), " and ", std::max(line_a, line_b), ": the ", spectrum, " is ",
                   complex_text(a), " at ", mode(p, q), " (line ", line_a, ") and ", complex_text(b), " at ",
                   mode(p, mirror), " (line ", line_b, "), which are not each other's conjugates.");
        print_line("       A real field's coefficients at (kx, ky) and (kx, -ky) in the column kx = ",
                   free_form_rounded(p * gr.dkx, 6), " are c and conj(c); a pair that is not");
        print_line(
            "       is read as (c1 + conj(c2))/2 and its conjugate, half of the wave of a coefficient given "
            "at one mode alone.");
      }
      print_line("       Give mirrored modes conjugate coefficients (within ", conjugate_tolerance,
                 " of the spectrum's largest coefficient, ", free_form_rounded(largest, 6), ").");
      error_stop();
    }
  }
}

}  // namespace

initial_condition_fromfile::initial_condition_fromfile(const input_parameters& input, const grid& plain,
                                                       fft_layer& fft, random_stream& random)
    : initial_condition(input, plain, fft, random),
      file_name_(rtrim(input.NML.INITFILE)),
      init_fmt_(input.NML.INIT_FMT),
      rand_amp_(input.NML.RAND_AMP) {
  switch (init_fmt_) {
    case 0:
      layout_ = layout::half_spectra;
      break;
    case 1:
      layout_ = layout::elevation_spectrum;
      break;
    case 10:
      layout_ = layout::fields;
      break;
    case 11:
      layout_ = layout::elevation;
      break;
    case 20:
      layout_ = layout::variance;
      break;
    case 31:
      layout_ = layout::components;
      break;
    default:
      layout_ = layout::unknown;
      break;
  }
}

void initial_condition_fromfile::unknown_layout() {
  print_line("Unknown init_fmt.");
  error_stop();
}

// ---- Grid nodes ---------------------------------------------------------------------------------

std::pair<int, int> initial_condition_fromfile::grid_index_xy(double x, double y) const {
  return index_xy(x, y, nullptr);
}

std::pair<int, int> initial_condition_fromfile::grid_index_kxky(double kx, double ky,
                                                                bool half_layout) const {
  return index_kxky(kx, ky, half_layout, nullptr);
}

std::pair<int, int> initial_condition_fromfile::index_xy(double x, double y,
                                                         const free_format_reader* record) const {
  const grid& gr = plain_grid();
  const double m = nearest_whole(x / gr.dx);
  const double n = nearest_whole(y / gr.dy);
  // The comparisons are written so that a position that is not a number fails them.
  if (!(m >= 0.0 && m < gr.nx && n >= 0.0 && n < gr.ny)) outside_grid(xy_outside, record);
  const double node_x = m * gr.dx;
  const double node_y = n * gr.dy;
  if (std::abs(x - node_x) > node_tolerance || std::abs(y - node_y) > node_tolerance)
    mismatch_report(x, node_x, y, node_y, xy_outside, record);
  return {static_cast<int>(m), static_cast<int>(n)};
}

std::pair<int, int> initial_condition_fromfile::index_kxky(double kx, double ky, bool half_layout,
                                                           const free_format_reader* record) const {
  const grid& gr = plain_grid();
  const double m = nearest_whole(kx / gr.dkx);
  const double n = nearest_whole(ky / gr.dky);
  // Transform order holds -(n/2) d to +(n/2) d (the Nyquist entry doubling for +-(n/2) when n is
  // even). The half layout holds no negative kx but the Nyquist one of an even nx, the same mode as
  // +(nx/2) dkx, which numpy's fftfreq writes as -(nx/2) dkx as it writes the Nyquist ky. Anything
  // else would alias or miss the arrays.
  const double m_low = half_layout ? 0.0 : -(gr.nx / 2);
  const double n_low = -(gr.ny / 2);
  const bool negative_nyquist = half_layout && gr.nx_even && m == -(gr.nx / 2);
  const bool m_inside = (m >= m_low && m <= gr.nx / 2) || negative_nyquist;
  if (!(m_inside && n >= n_low && n <= gr.ny / 2)) outside_grid(kxky_outside, record);
  const double node_kx = m * gr.dkx;
  const double node_ky = n * gr.dky;
  if (std::abs(kx - node_kx) > node_tolerance || std::abs(ky - node_ky) > node_tolerance)
    mismatch_report(kx, node_kx, ky, node_ky, kxky_outside, record);
  const int ix = static_cast<int>(m);
  const int iy = static_cast<int>(n);
  return {ix < 0 ? ix + gr.nx : ix, iy < 0 ? iy + gr.ny : iy};
}

// ---- Reading the layouts ------------------------------------------------------------------------
//
// Every value is checked as it is read, so that a file that cannot give a state ends the run
// naming its line before the run creates its SWD file: positions and wavenumbers must name grid nodes, and
// the values of the state must be finite and, being what the SWD file stores as 4-byte reals (or
// giving it directly), within their range.

void initial_condition_fromfile::read_fields(field_view eta, field_view psi) const {
  const grid& gr = plain_grid();
  std::fill(eta.span().begin(), eta.span().end(), 0.0);
  std::fill(psi.span().begin(), psi.span().end(), 0.0);
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  named_nodes named(gr, record_nodes::points);
  std::array<double, 4> r{};
  for (int m = 0; m < gr.nxny; ++m) {
    if (m % 4096 == 0) poll_stop_request();  // a large file is long to read
    reader.read_reals(r);
    const auto [ix, iy] = index_xy(r[0], r[1], &reader);
    named.name(reader, ix, iy, r[0], r[1]);
    if (const char* why = storable_problem(r[2]))
      refuse_value(reader, 2, text("the elevation ", r[2], at_xy(r[0], r[1]), why));
    if (const char* why = storable_problem(r[3]))
      refuse_value(reader, 3, text("the surface potential ", r[3], at_xy(r[0], r[1]), why));
    eta(ix, iy) = r[2];
    psi(ix, iy) = r[3];
  }
  require_no_more_records(reader, grid_points(gr));
}

void initial_condition_fromfile::read_half_spectra(field_view eta, field_view psi) const {
  const grid& gr = plain_grid();
  spectrum2d eta_hat = fft().make_spectrum();
  spectrum2d psi_hat = fft().make_spectrum();
  {
    free_format_reader reader(file_name_);
    skip_leading_comments(reader);
    named_nodes named(gr, record_nodes::half_modes);
    std::array<double, 6> r{};
    for (int m = 0; m < gr.nxh * gr.ny; ++m) {
      if (m % 4096 == 0) poll_stop_request();  // a large file is long to read
      reader.read_reals(r);
      const auto [ix, iy] = index_kxky(r[0], r[1], true, &reader);
      named.name(reader, ix, iy, r[0], r[1]);
      require_storable_coefficient(reader, r, 2, "elevation spectrum");
      require_storable_coefficient(reader, r, 4, "surface-potential spectrum");
      eta_hat(ix, iy) = complex(r[2], r[3]);
      psi_hat(ix, iy) = complex(r[4], r[5]);
    }
    require_no_more_records(reader, half_modes(gr));
    require_conjugate_columns(reader, gr, eta_hat, named, "elevation spectrum");
    require_conjugate_columns(reader, gr, psi_hat, named, "surface-potential spectrum");
  }
  fft().fft_backward_destructive(eta_hat, eta);
  fft().fft_backward_destructive(psi_hat, psi);
}

field2d initial_condition_fromfile::read_elevation_spectrum() const {
  const grid& gr = plain_grid();
  spectrum2d eta_hat = fft().make_spectrum();
  {
    free_format_reader reader(file_name_);
    skip_leading_comments(reader);
    named_nodes named(gr, record_nodes::half_modes);
    std::array<double, 4> r{};
    for (int m = 0; m < gr.nxh * gr.ny; ++m) {
      if (m % 4096 == 0) poll_stop_request();  // a large file is long to read
      reader.read_reals(r);
      const auto [ix, iy] = index_kxky(r[0], r[1], true, &reader);
      named.name(reader, ix, iy, r[0], r[1]);
      require_storable_coefficient(reader, r, 2, "elevation spectrum");
      eta_hat(ix, iy) = complex(r[2], r[3]);
    }
    require_no_more_records(reader, half_modes(gr));
    require_conjugate_columns(reader, gr, eta_hat, named, "elevation spectrum");
  }
  field2d eta = fft().make_field();
  fft().fft_backward_destructive(eta_hat, eta);
  return eta;
}

field2d initial_condition_fromfile::read_elevation() const {
  const grid& gr = plain_grid();
  field2d eta(gr.nx, gr.ny);
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  named_nodes named(gr, record_nodes::points);
  std::array<double, 3> r{};
  for (int m = 0; m < gr.nxny; ++m) {
    if (m % 4096 == 0) poll_stop_request();  // a large file is long to read
    reader.read_reals(r);
    const auto [ix, iy] = index_xy(r[0], r[1], &reader);
    named.name(reader, ix, iy, r[0], r[1]);
    if (const char* why = storable_problem(r[2]))
      refuse_value(reader, 2, text("the elevation ", r[2], at_xy(r[0], r[1]), why));
    eta(ix, iy) = r[2];
  }
  require_no_more_records(reader, grid_points(gr));
  return eta;
}

field2d initial_condition_fromfile::read_variances() const {
  const grid& gr = plain_grid();
  // A mode of variance S gets the elevation amplitude r sqrt(2 S), with the random factor
  // r = sqrt(-ln(1 - u)) <= sqrt(52 ln 2) (the deviates are multiples of 2^-52) when the
  // amplitudes are random, else r = 1.
  const double r_max = rand_amp_ ? std::sqrt(52.0 * std::numbers::ln2) : 1.0;
  field2d s(gr.nx, gr.ny);
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  named_nodes named(gr, record_nodes::full_modes);
  int mean_line = 0;  // the line of the record of kx = ky = 0
  std::array<double, 3> r{};
  for (int m = 0; m < gr.nxny; ++m) {
    if (m % 4096 == 0) poll_stop_request();  // a large file is long to read
    reader.read_reals(r);
    const auto [ix, iy] = index_kxky(r[0], r[1], false, &reader);
    named.name(reader, ix, iy, r[0], r[1]);
    if (ix == 0 && iy == 0) mean_line = reader.value_line(0);
    // A variance is a mean square: a negative one has no amplitude.
    if (!(r[2] >= 0.0))
      refuse_value(reader, 2,
                   text("the variance ", r[2], at_kxky(r[0], r[1]), " is negative or not a number."));
    if (!std::isfinite(r[2]))
      refuse_value(reader, 2, text("the variance ", r[2], at_kxky(r[0], r[1]), not_finite));
    if (!fits_binary32(r_max * std::sqrt(2.0 * r[2])))
      refuse_value(reader, 2,
                   text("the variance ", r[2], at_kxky(r[0], r[1]),
                        " gives a wave amplitude beyond the range of the 4-byte reals of the SWD file."));
    s(ix, iy) = r[2];
  }
  require_no_more_records(reader, full_modes(gr));
  // The mode k = 0 is a level the same everywhere, of no frequency: no wave carries it, and the
  // random-phase amplitude of any variance there is 0. The sea is what the waves carry, so the
  // variance there is left out of it (and out of its judgement), and the listing says so.
  if (s(0, 0) > 0.0) {
    double total = 0.0;
    for (const double v : s) total += v;
    print_line("Warning:");
    print_line("       The state file ", file_name_, " (init_fmt = 20) gives the variance ", s(0, 0),
               " to the mode kx = 0, ky = 0 (line ", mean_line, "),");
    print_line("       ", free_form_rounded(100.0 * (s(0, 0) / total), 3),
               " % of its variance: a mode of wavenumber 0 is no wave, and the sea leaves it out.");
    s(0, 0) = 0.0;
  }
  return s;
}

// The variances are a random sea like the spectral ones: judged on the variance they carry, the
// file's but at k = 0, against the depth (it asks for no other height, and gives no peak or
// spreading).
field2d initial_condition_fromfile::checked_variances() const {
  field2d s = read_variances();
  random_sea_description sea;
  sea.sea = "sea of the variances of the state file " + file_name_;
  judge_random_sea(s, plain_grid(), sea, shallowest_water());
  return s;
}

// ---- The wave-component table (layout 31) --------------------------------------------------------
//
// Read item by item, each item checked before the next read moves on; then the components are
// checked together and summed at the grid points.

namespace {

// How far a grid coordinate of the table may lie from its place in the grid's spacing d, as a
// fraction of |d|. The elevation is summed at the file's coordinates and stored on the grid's
// columns (rows), (i - 1) d apart. The file's origin is its own: coordinates that are the grid's
// shifted by a constant give the same sea translated by it. But coordinates of another spacing
// would give waves of another length on the grid, so each must lie (i - 1) d from the first: a
// coordinate a hundredth of |d| away shifts the phase of the shortest wave of the grid
// (wavenumber pi/|d|) by at most pi/100 against the first. Coordinates written with six
// significant digits stay within it on grids of up to about two thousand points along the axis,
// 4-byte reals on grids of up to about 10^5; a file written for another grid does not.
constexpr double coordinate_tolerance = 0.01;

// One item of the table: its values and the line of each.
struct table_item {
  std::vector<double> values;
  std::vector<int> lines;
};

// A wave amplitude is a value of the state, which the SWD file stores as a 4-byte real; the other
// values need only be finite.
enum class value_kind { stored, finite };

// The components: a + i b, angular frequency omega, wavenumbers kx and (two-dimensional grid) ky.
struct wave_components {
  bool two_d = false;
  table_item a, b, omega, kx, ky;
  std::size_t size() const { return a.values.size(); }
};

// Each item of the table is one read, which takes its values from the head of its lines and
// ignores what stands after them on its last line. A number there would be a value of the item
// beyond its count (a grid column more, a wave component more than the count names): the file
// was written for another grid or count, and the run would take a piece of it. So the last line
// of an item must hold no further number after the read (`number_after_read`, a number too large
// for a double included); text such as a comment may follow. `surplus` says what the line holds
// too many of.
void require_item_ends(free_format_reader& reader, const std::string& surplus) {
  if (reader.number_after_read()) refuse_line(reader, reader.line_number(), surplus);
}

// One read of `count` values, each checked; a refusal names value q as "<name> <value> of <of> q".
// `surplus` is the refusal of a value beyond the count on the item's last line.
table_item read_table_item(free_format_reader& reader, std::size_t count, std::string_view name,
                           std::string_view of, value_kind kind, const std::string& surplus) {
  table_item item;
  reader.read_reals(item.values, count);
  for (std::size_t q = 0; q < count; ++q) {
    const double v = item.values[q];
    const char* why =
        kind == value_kind::stored ? storable_problem(v) : (std::isfinite(v) ? nullptr : not_finite);
    if (why != nullptr)
      refuse_value(reader, q, text(name, " ", v, " of ", of, " ", static_cast<long long>(q + 1), why));
    item.lines.push_back(reader.value_line(q));
  }
  require_item_ends(reader, surplus);
  return item;
}

// The coordinates of the grid's columns (axis 'x') or rows ('y'), which must step by the grid's
// spacing from the first, whatever it is: coordinate q within the tolerance of the first plus
// the grid's node q (the grid's `nodes` start at 0).
table_item read_coordinates(free_format_reader& reader, char axis, const std::vector<double>& nodes,
                            double spacing) {
  const std::string name = std::string("the ") + axis + " coordinate";
  const std::string_view of = axis == 'x' ? "grid column" : "grid row";
  const std::string surplus = text(
      "the line holds more ", axis, " coordinates than the grid's ", static_cast<long long>(nodes.size()),
      axis == 'x' ? " columns (nx = " : " rows (ny = ", static_cast<long long>(nodes.size()), ").");
  table_item item = read_table_item(reader, nodes.size(), name, of, value_kind::finite, surplus);
  const double first = item.values.front();
  for (std::size_t q = 1; q < nodes.size(); ++q)
    if (!(std::abs(item.values[q] - first - nodes[q]) <= coordinate_tolerance * std::abs(spacing)))
      refuse_line(
          reader, item.lines[q],
          text(name, " ", item.values[q], " of ", of, " ", static_cast<long long>(q + 1),
               " breaks the grid's spacing: the coordinates must step by d", axis, " = ", spacing,
               " from the first, ", first, ", which puts that ", of, " at ", axis, " = ", first + nodes[q],
               "; a coordinate may differ from that by at most ", coordinate_tolerance, " |d", axis, "|."));
  return item;
}

wave_components read_wave_components(free_format_reader& reader, std::size_t n, bool two_d) {
  const auto item = [&](std::string_view name, std::string_view plural, value_kind kind) {
    return read_table_item(reader, n, name, "wave component", kind,
                           text("the line holds more ", plural, " than the ", static_cast<long long>(n),
                                " wave components of the count."));
  };
  wave_components w;
  w.two_d = two_d;
  w.a = item("the real part", "real parts", value_kind::stored);
  w.b = item("the imaginary part", "imaginary parts", value_kind::stored);
  w.omega = item("the angular frequency", "angular frequencies", value_kind::finite);
  w.kx = item(two_d ? "the x wavenumber" : "the wavenumber", two_d ? "x wavenumbers" : "wavenumbers",
              value_kind::finite);
  if (two_d) w.ky = item("the y wavenumber", "y wavenumbers", value_kind::finite);
  return w;
}

// The elevation is at most the sum of the amplitudes |a + i b|, and each term needs a finite phase
// kx x + ky y - omega t at the file's coordinates: a file that breaks either is refused at the
// line of the component's amplitude, wavenumber or frequency.
void require_summable(const free_format_reader& reader, const wave_components& w,
                      const std::vector<double>& x, const std::vector<double>& y, double t) {
  double x_max = 0.0, y_max = 0.0;
  for (const double v : x) x_max = std::max(x_max, std::abs(v));
  for (const double v : y) y_max = std::max(y_max, std::abs(v));
  double amplitude_sum = 0.0;
  for (std::size_t q = 0; q < w.size(); ++q) {
    amplitude_sum += std::hypot(w.a.values[q], w.b.values[q]);
    if (!fits_binary32(amplitude_sum))
      refuse_line(reader, w.a.lines[q],
                  text("the amplitudes |a + i b| of wave components 1 to ", static_cast<long long>(q + 1),
                       " add up beyond the range of the 4-byte reals of the SWD file."));
    const double time_phase = std::abs(w.omega.values[q] * t);
    const double x_phase = std::abs(w.kx.values[q]) * x_max;
    const double y_phase = w.two_d ? std::abs(w.ky.values[q]) * y_max : 0.0;
    if (!std::isfinite(time_phase + x_phase + y_phase)) {
      const int line = !std::isfinite(time_phase) ? w.omega.lines[q]
                       : !std::isfinite(y_phase)  ? w.ky.lines[q]
                                                  : w.kx.lines[q];
      refuse_line(reader, line,
                  text("the phase of wave component ", static_cast<long long>(q + 1),
                       " is not finite at the file's coordinates and time."));
    }
  }
}

// eta(x(i), y(j)) = sum over the components of Re[c exp(i(kx x + ky y - omega t))], c = a + i b;
// the time factor of each component is formed once, its x factor once per grid column.
field2d elevation_of_components(const grid& gr, const wave_components& w, double t,
                                const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = w.size();
  std::vector<complex> c(n);
  std::vector<complex> time_factor(n);
  for (std::size_t q = 0; q < n; ++q) {
    c[q] = complex(w.a.values[q], w.b.values[q]);
    time_factor[q] = unit(-w.omega.values[q] * t);
  }
  const std::vector<double>& kx = w.kx.values;
  const std::vector<double>& ky = w.ky.values;
  field2d eta(gr.nx, gr.ny);
  std::vector<complex> px(n);
  for (int i = 0; i < gr.nx; ++i) {
    poll_stop_request();  // a column of the grid at a time: every point sums every component
    const double xi = x[static_cast<std::size_t>(i)];
    for (std::size_t q = 0; q < n; ++q) px[q] = unit(kx[q] * xi);
    for (int j = 0; j < gr.ny; ++j) {
      double sum = 0.0;
      if (w.two_d) {
        const double yj = y[static_cast<std::size_t>(j)];
        for (std::size_t q = 0; q < n; ++q)
          sum += (c[q] * (time_factor[q] * (px[q] * unit(ky[q] * yj)))).real();
      } else {
        for (std::size_t q = 0; q < n; ++q) sum += (c[q] * (time_factor[q] * px[q])).real();
      }
      eta(i, j) = sum;
    }
  }
  return eta;
}

// ---- The sea the grid carries of the components ----

// How far the sea the grid carries may lie from the sea of the wave components, anywhere between
// its points, as a share of the components' crest-to-trough height: 0.5 %, so that no
// crest-to-trough height of the sea carried lies more than 1 % off theirs (a crest raised and a
// trough lowered by as much). It is the bound of a Stokes start that misses the grid.
constexpr double carried_sea_tolerance = 0.005;

// Why the grid carries a wave component otherwise than the file gives it, and how much that
// weighs: beyond the grid's largest wavenumber, off its wavenumbers (not a whole number of waves
// over the domain), or on its Nyquist wavenumber, where the grid's points see only a standing wave
// of it.
enum class component_fault { none, beyond, off_grid, nyquist };

struct component_misfit {
  component_fault fault = component_fault::none;
  double rx = 0.0;  // the wavenumbers in units of the grid's spacings
  double ry = 0.0;
  double weight = 0.0;  // the amplitude, times the share of it the fault can move
};

component_misfit misfit_of(const grid& gr, const wave_components& w, std::size_t q) {
  component_misfit f;
  f.rx = w.kx.values[q] / gr.dkx;
  f.ry = w.two_d ? w.ky.values[q] / gr.dky : 0.0;
  const double amplitude = std::hypot(w.a.values[q], w.b.values[q]);
  const double half_x = static_cast<double>(gr.nx / 2);
  const double half_y = w.two_d ? static_cast<double>(gr.ny / 2) : 0.0;
  const double off = std::abs(f.rx - nearest_whole(f.rx)) + std::abs(f.ry - nearest_whole(f.ry));
  if (std::abs(f.rx) > half_x + grid_wavenumber_rounding ||
      std::abs(f.ry) > half_y + grid_wavenumber_rounding) {
    f.fault = component_fault::beyond;
    f.weight = amplitude;
  } else if (off > grid_wavenumber_rounding) {
    f.fault = component_fault::off_grid;
    f.weight = amplitude * std::min(1.0, 2.0 * off);
  } else if ((gr.nx_even && std::abs(f.rx) > half_x - 0.5) ||
             (w.two_d && gr.ny_even && std::abs(f.ry) > half_y - 0.5)) {
    f.fault = component_fault::nyquist;
    f.weight = amplitude;
  }
  return f;
}

// "2 or 3 of its wavelengths of 64.0 m": the domain lengths along an axis that hold a whole
// number of waves of the wavenumber `k` along it, about the domain `length` (the whole numbers
// either side of k length/2 pi, at least one).
std::string domains_holding(double k, double length, char axis) {
  const double waves = std::abs(k) * length / (2.0 * std::numbers::pi);
  const auto below = static_cast<long long>(std::max(std::floor(waves), 1.0));
  const auto above = static_cast<long long>(std::max(std::ceil(waves), 1.0));
  const double wavelength = 2.0 * std::numbers::pi / std::abs(k);
  const std::string l = axis == 'x' ? "Lx" : "Ly";
  const std::string of =
      text(" of its wavelengths of ", free_form_rounded(wavelength, 6), " m along ", axis, ")");
  if (below == above)
    return text("a domain of ", l, " = ", free_form_rounded(static_cast<double>(below) * wavelength, 6),
                " m (", below, of);
  return text("a domain of ", l, " = ", free_form_rounded(static_cast<double>(below) * wavelength, 6),
              " m or ", free_form_rounded(static_cast<double>(above) * wavelength, 6), " m (", below, " or ",
              above, of);
}

// Says why the grid does not carry the sea of the components, by the component that weighs most in
// the fault, and what would carry it; then ends the run.
[[noreturn]] void refuse_uncarried_sea(const free_format_reader& reader, const grid& gr, const wave_components& w,
                                       double worst, double height) {
  std::size_t culprit = 0;
  component_misfit fault;
  for (std::size_t q = 0; q < w.size(); ++q) {
    const component_misfit f = misfit_of(gr, w, q);
    if (f.weight > fault.weight) {
      fault = f;
      culprit = q;
    }
  }
  print_line("Error in the initial-condition file ", reader.path(),
             ": the grid does not carry the sea of its wave components (init_fmt = 31).");
  print_line("       Halfway between its points the sea it carries lies up to ", free_form_rounded(worst, 4),
             " m from theirs, more than ", 100.0 * carried_sea_tolerance,
             " % of their crest-to-trough height of ", free_form_rounded(height, 4), " m.");
  const double amplitude = std::hypot(w.a.values[culprit], w.b.values[culprit]);
  const std::string component =
      text("       Wave component ", static_cast<long long>(culprit + 1), " (line ", w.kx.lines[culprit],
           "), of amplitude |a + i b| = ", free_form_rounded(amplitude, 6), " m,");
  const std::string wavenumbers =
      w.two_d ? "the wavenumbers kx = " + free_form_rounded(w.kx.values[culprit], 6) +
                    " and ky = " + free_form_rounded(w.ky.values[culprit], 6) + " rad/m"
              : "the wavenumber " + free_form_rounded(w.kx.values[culprit], 6) + " rad/m";
  switch (fault.fault) {
    case component_fault::beyond:
      print_line(component, " has ", wavenumbers,
                 ", beyond the grid's largest, KXMAX = ", free_form_rounded(gr.dkx * (gr.nx / 2), 6),
                 w.two_d ? " and KYMAX = " + free_form_rounded(gr.dky * (gr.ny / 2), 6) : std::string(),
                 ": the grid's points see it as a longer wave.");
      print_line("       Raise the largest wavenumbers beyond the components' (and the points with them, to keep "
                 "the domain).");
      break;
    case component_fault::off_grid: {
      print_line(
          component, " has ", wavenumbers, ", ",
          w.two_d ? free_form_rounded(fault.rx, 6) + " and " + free_form_rounded(fault.ry, 6) +
                        " times the grid's spacings dkx = " + free_form_rounded(gr.dkx, 6) +
                        " and dky = " + free_form_rounded(gr.dky, 6) + " rad/m"
                  : free_form_rounded(fault.rx, 6) +
                        " times the grid's spacing dkx = " + free_form_rounded(gr.dkx, 6) + " rad/m",
          ": its waves do not repeat over the domain, and the grid carries them with a jump at its edges.");
      std::string holds;
      if (std::abs(fault.rx - nearest_whole(fault.rx)) > grid_wavenumber_rounding && fault.rx != 0.0)
        holds = domains_holding(w.kx.values[culprit], gr.lx, 'x');
      if (w.two_d && std::abs(fault.ry - nearest_whole(fault.ry)) > grid_wavenumber_rounding &&
          fault.ry != 0.0)
        holds += (holds.empty() ? "" : " and ") + domains_holding(w.ky.values[culprit], gr.ly, 'y');
      if (!holds.empty()) {
        holds.front() = 'A';
        print_line("       ", holds, " holds it.");
      }
      print_line("       Each component must make a whole number of waves over the domain (",
                 w.two_d ? "kx and ky whole multiples of dkx = 2 pi/Lx and dky = 2 pi/Ly"
                         : "its wavenumber a whole multiple of dkx = 2 pi/Lx",
                 "), or their sea be quiet at the domain's edges.");
      break;
    }
    case component_fault::nyquist:
      print_line(
          component, " has ", wavenumbers,
          ", the grid's largest: its points see only a standing wave of it, the part in phase with them.");
      print_line(
          "       Lengthen the grid's reach: raise the largest wavenumbers (and the points with them).");
      break;
    case component_fault::none:
      print_line(
          "       Every component lies on the grid's wavenumbers; the sea is no sum the grid can carry.");
      break;
  }
  // The grid each advice names has other points than this one, and the file holds the points it
  // is summed at: the same file on that grid would be refused for its coordinates.
  if (fault.fault != component_fault::none)
    print_line(
        "       The file's coordinates are the grid's points: for another grid, write its NX values of x",
        w.two_d ? " and NY of y at its spacings dx and dy." : " at its spacing dx.");
  error_stop();
}

// The sea of the components is summed at the grid's points, and the model carries the grid's
// trigonometric interpolant of it. Components that make a whole number of waves over the domain
// (on the grid's wavenumbers, short of the Nyquist ones) are carried as they are between the points too;
// any other sea is carried as another, a jump at the domain's edges spread over all the grid's
// waves (a component of 2.5 waves over the domain is written 1.9 m high at its crest and 3.1 m from
// crest to trough for an amplitude of 1 m), or a component beyond the largest wavenumber folded
// onto a longer wave, or one on the Nyquist wavenumber of which the points see a standing wave. So
// both are compared halfway between the points, where the interpolant strays most, and the sea is
// refused when they differ by more than `carried_sea_tolerance` of the
// components' crest-to-trough height, naming the component that weighs most in the fault. A
// sea whose components are off the grid's wavenumbers but which is quiet at the domain's edges
// (a focused group amid a long domain) is carried, and runs.
void require_sea_carried(const free_format_reader& reader, const grid& gr, fft_layer& fft,
                         const wave_components& w, double t, const std::vector<double>& x,
                         const std::vector<double>& y, const field2d& eta) {
  if (w.size() == 0) return;
  // The file's coordinates may stray from the grid's spacing by a hundredth of it, which shifts
  // the phases of the sea a little; whether the grid carries the components is judged on their
  // sea at the grid's own spacing from the file's first coordinates, (i dx, j dy) from there.
  std::vector<double> x_on(x.size()), y_on(y.size());
  for (std::size_t i = 0; i < x.size(); ++i) x_on[i] = x.front() + gr.x_vector[i];
  for (std::size_t j = 0; j < y.size(); ++j) y_on[j] = w.two_d ? y.front() + gr.y_vector[j] : y[j];
  const field2d on_grid = x_on == x && y_on == y ? eta : elevation_of_components(gr, w, t, x_on, y_on);
  std::vector<double> x_mid = x_on;
  std::vector<double> y_mid = y_on;
  for (double& v : x_mid) v += 0.5 * gr.dx;
  if (w.two_d)
    for (double& v : y_mid) v += 0.5 * gr.dy;
  const field2d asked = elevation_of_components(gr, w, t, x_mid, y_mid);
  // The interpolant halfway: each mode of the half spectrum turned by exp(i (kx dx + ky dy)/2);
  // the Nyquist column, cos(pi x/dx), and on a two-dimensional grid the Nyquist row vanish there.
  spectrum2d c = fft.fft_forward(on_grid);
  const double shift_y = w.two_d ? 0.5 * gr.dy : 0.0;
  for (int q = 0; q < gr.ny; ++q) {
    const double ky = gr.ky_vector[static_cast<std::size_t>(q)];
    for (int p = 0; p < gr.nxh; ++p) {
      const bool nyquist = (gr.nx_even && p == gr.nx / 2) || (w.two_d && gr.ny_even && q == gr.ny / 2);
      c(p, q) = nyquist ? complex(0.0, 0.0) : c(p, q) * unit(p * gr.dkx * 0.5 * gr.dx + ky * shift_y);
    }
  }
  field2d carried = fft.make_field();
  fft.fft_backward_destructive(c, carried);

  double highest = -std::numeric_limits<double>::infinity();
  double lowest = std::numeric_limits<double>::infinity();
  for (const field2d* f : {&on_grid, &asked})
    for (const double v : *f) {
      highest = std::max(highest, v);
      lowest = std::min(lowest, v);
    }
  const double height = highest - lowest;
  double worst = 0.0;
  for (std::size_t m = 0; m < asked.size(); ++m) worst = std::max(worst, std::abs(carried[m] - asked[m]));
  if (worst > carried_sea_tolerance * height) refuse_uncarried_sea(reader, gr, w, worst, height);
}

}  // namespace

field2d initial_condition_fromfile::sum_components() const {
  const grid& gr = plain_grid();
  const bool two_d = gr.ndim == 2;
  free_format_reader reader(file_name_);
  skip_leading_comments(reader);
  // A count of 0 means no components: the elevation is 0. A negative count names none either,
  // but is no count a file for this layout holds.
  const std::int32_t count = reader.read_integer();
  const int count_line = reader.value_line(0);
  if (count < 0)
    refuse_line(reader, count_line,
                text("the count of wave components, ", count, ", is negative: 0 or more are expected."));
  require_item_ends(reader, "the line holds more than the count of wave components.");
  const auto n = static_cast<std::size_t>(count);
  const double t = reader.read_real();
  if (!std::isfinite(t)) refuse_value(reader, 0, text("the time ", t, not_finite));
  require_item_ends(reader, "the line holds more than the time.");
  const std::vector<double> x = read_coordinates(reader, 'x', gr.x_vector, gr.dx).values;
  const std::vector<double> y =
      two_d ? read_coordinates(reader, 'y', gr.y_vector, gr.dy).values : std::vector<double>{0.0};
  const wave_components waves = read_wave_components(reader, n, two_d);
  // After the last item no line may begin with a number (blank lines, comments and text may
  // follow).
  std::string line;
  while (reader.read_line(line))
    if (number_after_values(line, 0))
      refuse_line(reader, reader.line_number(),
                  text("the file holds more than the table of its ", static_cast<long long>(n),
                       " wave components: a number stands after its last item."));
  require_summable(reader, waves, x, y, t);
  field2d eta = elevation_of_components(gr, waves, t, x, y);
  require_sea_carried(reader, gr, fft(), waves, t, x, y, eta);
  return eta;
}

// ---- The three forms of the state -----------------------------------------------------------------

field2d initial_condition_fromfile::read_elevation_field() const {
  switch (layout_) {
    case layout::elevation_spectrum:
      return read_elevation_spectrum();
    case layout::elevation:
      return read_elevation();
    case layout::components:
      return sum_components();
    default:
      break;
  }
  unknown_layout();
}

void initial_condition_fromfile::initial_surface_into(field_view eta, field_view psi) const {
  switch (layout_) {
    case layout::fields:
      read_fields(eta, psi);
      return;
    case layout::half_spectra:
      read_half_spectra(eta, psi);
      return;
    case layout::elevation_spectrum:
    case layout::elevation:
    case layout::components: {
      // The waves carry every mode of the elevation but its mean, which no wave carries; the
      // surface keeps it, as layouts 0 and 10 do, so that a model that starts from the surface
      // starts from the elevation given, and the depth judges the water it leaves.
      const field2d given = read_elevation_field();
      surface_of_amplitudes(field_to_amplitudes(given), eta, psi);
      double sum = 0.0;
      for (const double v : given) sum += v;
      const double mean = sum / static_cast<double>(given.size());
      for (double& v : eta.span()) v += mean;
      return;
    }
    case layout::variance: {
      const spectrum2d a = spectral_amplitudes();
      surface_of_amplitudes(a, eta, psi);
      return;
    }
    case layout::unknown:
      break;
  }
  unknown_layout();
}

spectrum2d initial_condition_fromfile::spectral_amplitudes() const {
  switch (layout_) {
    case layout::half_spectra:
    case layout::fields: {
      field2d eta = fft().make_field();
      field2d psi = fft().make_field();
      initial_surface_into(eta, psi);
      return surface_to_amplitudes(eta, psi);
    }
    case layout::elevation_spectrum:
    case layout::elevation:
    case layout::components:
      return field_to_amplitudes(read_elevation_field());
    case layout::variance:
      return random_complex_amplitudes(checked_variances(), rand_amp_);
    case layout::unknown:
      break;
  }
  unknown_layout();
}

sea_amplitudes initial_condition_fromfile::amplitudes_and_rms() const {
  if (layout_ != layout::variance) return {spectral_amplitudes(), std::nullopt};
  // One reading of the variances serves both.
  const field2d s = checked_variances();
  return {random_complex_amplitudes(s, rand_amp_), random_complex_amplitudes(s, false)};
}

std::optional<double> initial_condition_fromfile::expected_variance() const {
  if (layout_ != layout::variance) return std::nullopt;
  const field2d s = checked_variances();
  return std::accumulate(s.begin(), s.end(), 0.0);
}

field2d initial_condition_fromfile::amplitude_spectrum() const {
  if (layout_ == layout::unknown) unknown_layout();
  if (layout_ == layout::variance) return checked_variances();
  return variance_of_amplitudes(spectral_amplitudes());
}

}  // namespace nerix
