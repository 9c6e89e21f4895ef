#include "numerics/interpolation.hpp"

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/stop_request.hpp"

namespace nerix {
namespace {

// The interpolation's words for a table it cannot use.
std::string too_few_points(const char* name) {
  return std::string("Input to interpolation routine ") + name + " has fewer than two points.";
}
std::string not_increasing(const char* name) {
  return std::string("Input to interpolation routine ") + name +
         " is not sorted (should be strictly increasing).";
}
constexpr const char* outside_table =
    "Interpolation value is outside valid range. Extrapolation not supported.";

// The first index i with t[i] not above t[i-1]; 0 when t increases strictly.
std::size_t first_out_of_order(std::span<const double> t) {
  for (std::size_t i = 1; i < t.size(); ++i)
    if (t[i] - t[i - 1] <= 0.0) return i;
  return 0;
}

// Every interpolation uses the interval to the right of the node found, so a table needs two
// points on each axis.
void require_two_points(std::span<const double> t, const char* name) {
  if (t.size() < 2) {
    print_line(too_few_points(name));
    error_stop();
  }
}

void require_increasing(std::span<const double> t, const char* name) {
  if (first_out_of_order(t) != 0) {
    print_line(not_increasing(name));
    error_stop();
  }
}

// Bisection for x inside [t[0], t[n-1]]: the largest i < n-1 with t[i] <= x, so that x = t[n-1]
// falls in the last interval and x equal to an inner node starts that node's interval.
int interval_search(std::span<const double> t, double x) {
  int lo = 0;
  int hi = static_cast<int>(t.size()) - 1;
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    if (t[mid] > x)
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

// The two lines of a query outside the table of `name`, then the end of the run. The two bounds
// are two numbers of the line, so a blank separates them.
[[noreturn]] void outside_range(std::span<const double> t, double value, const char* name) {
  const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
  print_line("range = [", *lo, " ", *hi, "]", ", value = ", value);
  print_line("Interpolation value is outside valid range of ", name, ". Extrapolation not supported.");
  error_stop();
}

}  // namespace

std::optional<interpolation_fault> interp1_fault(std::span<const double> x_in, std::span<const double> xq) {
  using kind = interpolation_fault::kind;
  if (x_in.size() < 2) return interpolation_fault{kind::too_few_points, 0, 0.0, too_few_points("x_in")};
  if (const std::size_t i = first_out_of_order(x_in); i != 0)
    return interpolation_fault{kind::not_increasing, i, 0.0, not_increasing("x_in")};
  // The comparisons pass over a point that is not a number, as the interpolation does.
  const double first = x_in.front();
  const double last = x_in.back();
  std::optional<double> before, after;
  for (const double x : xq) {
    if (x < first && !(before && *before <= x)) before = x;
    if (x > last && !(after && *after >= x)) after = x;
  }
  if (before) return interpolation_fault{kind::before_table, 0, *before, outside_table};
  if (after) return interpolation_fault{kind::after_table, x_in.size() - 1, *after, outside_table};
  return std::nullopt;
}

std::vector<double> interp1(std::span<const double> x_in, std::span<const double> y_in,
                            std::span<const double> xq) {
  if (const std::optional<interpolation_fault> fault = interp1_fault(x_in, xq)) {
    print_line(fault->message);
    error_stop();
  }
  assert(y_in.size() >= x_in.size());
  std::vector<double> yq(xq.size());
  for (std::size_t m = 0; m < xq.size(); ++m) {
    const double x = xq[m];
    const int i = interval_search(x_in, x);
    const double t = (x - x_in[i]) / (x_in[i + 1] - x_in[i]);
    yq[m] = y_in[i + 1] * t + (1.0 - t) * y_in[i];
  }
  return yq;
}

std::vector<double> interp2(std::span<const double> x_in, std::span<const double> y_in, const_field_view z_in,
                            std::span<const double> xq, std::span<const double> yq) {
  require_two_points(x_in, "x_in");
  require_increasing(x_in, "x_in");
  require_two_points(y_in, "y_in");
  require_increasing(y_in, "y_in");
  assert(static_cast<std::size_t>(z_in.nx()) == x_in.size() &&
         static_cast<std::size_t>(z_in.ny()) == y_in.size());
  assert(yq.size() >= xq.size());
  const std::size_t nx = x_in.size(), ny = y_in.size();
  std::vector<double> zq(xq.size());
  for (std::size_t m = 0; m < xq.size(); ++m) {
    if (m % 65536 == 0) poll_stop_request();  // every mode of a large grid may be asked for
    const double x = xq[m];
    const double y = yq[m];
    if (x < x_in[0] || x > x_in[nx - 1]) outside_range(x_in, x, "x_in");
    const int i = interval_search(x_in, x);
    if (y < y_in[0] || y > y_in[ny - 1]) outside_range(y_in, y, "y_in");
    const int j = interval_search(y_in, y);
    const double dx1 = x - x_in[i], dx2 = x_in[i + 1] - x;
    const double dy1 = y - y_in[j], dy2 = y_in[j + 1] - y;
    const double a = z_in(i, j) * dy2 + z_in(i, j + 1) * dy1;
    const double b = z_in(i + 1, j) * dy2 + z_in(i + 1, j + 1) * dy1;
    zq[m] = (dx2 * a + dx1 * b) / ((x_in[i + 1] - x_in[i]) * (y_in[j + 1] - y_in[j]));
  }
  return zq;
}

std::vector<double> interp1_extrap(std::span<const double> x_in, std::span<const double> y_in,
                                   std::span<const double> xq) {
  if (x_in.empty()) {
    print_line("Input to interpolation routine x_in has no points.");
    error_stop();
  }
  assert(y_in.size() >= x_in.size());
  const std::size_t n = x_in.size();
  std::vector<double> yq(xq.size(), 0.0);
  if (n == 1) {
    std::fill(yq.begin(), yq.end(), y_in[0]);
    return yq;
  }
  auto on_interval = [&](std::size_t k, double x) {  // linear on [x_in[k], x_in[k+1]], also beyond
    const double t = (x - x_in[k]) / (x_in[k + 1] - x_in[k]);
    return (1.0 - t) * y_in[k] + y_in[k + 1] * t;
  };
  for (std::size_t m = 0; m < xq.size(); ++m) {
    const double x = xq[m];
    if (x <= x_in[0]) {
      yq[m] = on_interval(0, x);
    } else if (x >= x_in[n - 1]) {
      yq[m] = on_interval(n - 2, x);
    } else {
      // Linear scan; no interval qualifies only for unsorted abscissae, and then yq stays 0.
      for (std::size_t j = 1; j < n; ++j) {
        if (x_in[j - 1] <= x && x <= x_in[j]) {
          yq[m] = on_interval(j - 1, x);
          break;
        }
      }
    }
  }
  return yq;
}

int find_interval(std::span<const double> x_in, double x) {
  require_two_points(x_in, "x_in");
  if (x < x_in[0] || x > x_in[x_in.size() - 1]) return -1;
  return interval_search(x_in, x);
}

}  // namespace nerix
