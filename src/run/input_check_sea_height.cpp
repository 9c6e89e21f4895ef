#include "run/input_check_sea_height.hpp"

#include <cstddef>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/text.hpp"
#include "physics/data_table.hpp"
#include "run/input_check_blocks.hpp"

namespace nerix {

using namespace input_check;

double as_printed(double value) { return std::strtod(free_form_rounded(value, 6).c_str(), nullptr); }

namespace {

// The closing lines of a refusal by the depth limit.
[[noreturn]] void refuse_by_depth_limit() {
  print_line("       The limit is the significant wave height of the saturated surf zone, sqrt(2) times");
  print_line("       Hrms = 0.42 h (Thornton and Guza, 1983). Lower the height or deepen the water.");
  print_line(illegal_combination);
  error_stop();
}

// The limit as the message states it: the coefficient to the digits it prints (0.59397), so that
// the printed coefficient times the printed depth gives the printed limit.
std::string limit_text(double limit) {
  return free_form_rounded(depth_limited_height_ratio, 5) + " h = " + free_form_rounded(limit, 6);
}

// The limit in depth h as the message prints it: hs = 5.9397 in 10 m of water passes, where
// sqrt(2) 0.42 h is 5.9396970.
double depth_limit(double h) { return as_printed(depth_limited_height_ratio * h); }

// The shallowest water of the piecewise-linear table (x, depth) over [0, length], and where it
// lies. Nothing when the table holds fewer than two lines, x does not increase strictly or a
// depth is not positive: the variable-depth model refuses such a table with its own messages.
struct shallowest_point {
  double h;
  double x;
};
std::optional<shallowest_point> shallowest_over(const two_column_table& table, double length) {
  const std::vector<double>& x = table.first;
  const std::vector<double>& d = table.second;
  if (x.size() < 2) return std::nullopt;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(d[i] > 0.0)) return std::nullopt;
    if (i > 0 && !(x[i] > x[i - 1])) return std::nullopt;
  }
  std::optional<shallowest_point> best;
  auto consider = [&best](double h, double at) {
    if (!best || h < best->h) best = shallowest_point{h, at};
  };
  // The ends of the domain, where the table reaches them, between two of its points.
  for (const double end : {0.0, length}) {
    for (std::size_t i = 1; i < x.size(); ++i)
      if (x[i - 1] <= end && end <= x[i]) {
        consider(d[i - 1] + (d[i] - d[i - 1]) * (end - x[i - 1]) / (x[i] - x[i - 1]), end);
        break;
      }
  }
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] >= 0.0 && x[i] <= length) consider(d[i], x[i]);
  return best;
}

}  // namespace

// A significant wave height scales the variance of a spectrum, hs^2/16: a negative one would pass
// as its magnitude. 0 is a sea without waves.
void refuse_negative_height(const char* key, double hs) {
  if (!(hs >= 0.0)) refuse(key, hs, "the significant wave height must not be negative.");
}

// The bound of Thornton and Guza (1983, J. Geophys. Res. 88(C10), 5925-5938), Hrms = 0.42 h in
// the inner surf zone, as a significant wave height Hs = sqrt(2) Hrms (Rayleigh distributed
// heights). Above it the linear sea has troughs near the bed and the second-order sea bound waves
// larger than the free ones.
void check_depth_limited_height(const random_sea_height& sea, double h) {
  if (!(h > 0.0)) return;
  const double limit = depth_limit(h);
  if (sea.hs <= limit) return;
  print_line(header_inconsistent);
  print_line("       ", sea.subject, " is above the depth limit of a random sea in depth h = ", h, ", ",
             limit_text(limit), ".");
  refuse_by_depth_limit();
}

// The initial sea has the same height everywhere, over a bank as over the deep water around it:
// the shallowest water it starts in bounds its height. (The model then carries it over the bank,
// where a real sea would break; the bound asks only that it start as a sea that can exist.)
void check_depth_limited_height_over_bathymetry(const namelist_record& r, const random_sea_height& sea) {
  if (r.VARDEPTH != 1 && r.VARDEPTH != 2) return;
  if (!same_text(r.SOLVER, "HOSM")) return;
  const std::string file(rtrim(r.BATHYMETRY_FILE));
  const double length = std::numbers::pi * r.NX / r.KXMAX;
  if (!(length > 0.0)) return;
  const std::optional<shallowest_point> shallowest = shallowest_over(read_two_column_table(file), length);
  if (!shallowest) return;
  const double limit = depth_limit(shallowest->h);
  if (sea.hs <= limit) return;
  print_line(header_inconsistent);
  print_line("       ", sea.subject,
             " is above the depth limit of a random sea at the shallowest depth of the bathymetry,");
  print_line("       h = ", shallowest->h, " at x = ", shallowest->x, " in bathymetry_file = ", file, ": ",
             limit_text(limit), ".");
  refuse_by_depth_limit();
}

}  // namespace nerix
