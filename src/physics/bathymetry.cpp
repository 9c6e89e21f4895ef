#include "physics/bathymetry.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/format.hpp"
#include "numerics/finite.hpp"
#include "numerics/interpolation.hpp"
#include "physics/data_table.hpp"

namespace nerix {
namespace {

// The bathymetry holds water depths, within the bounds of the depth H. A depth of zero or less is
// dry land (or a slip of sign) on which neither method has water to carry a wave; a depth beyond
// the range of the 4-byte reals is no depth of water, and would silently turn the table into deep
// water everywhere; a depth below the smallest normal 4-byte real, where H is refused, is no
// water either, and the dispersion relation has no solution in doubles there (at 5E-324 m the
// wavenumber of the peak wave came out as NaN).
std::string water_depth_problem(double, double h) {
  if (!(h > 0.0)) return "the depth " + free_form(h) + " is not positive; the table must hold water depths.";
  if (!fits_binary32(h))
    return "the depth " + free_form(h) +
           " is beyond the range of the 4-byte reals, as the depth H may not be.";
  if (!normal_binary32(h))
    return "the depth " + free_form(h) +
           " is below 1.2E-38, the smallest normal 4-byte real, as the depth H may not be.";
  return {};
}

// When x[i] is not above x[i-1], the index of the one of the two that breaks the order: the one
// whose removal leaves its neighbours in order while the other's does not (a stray x far above
// the rest breaks it before the line that follows it, one far below on its own line). Evidence
// from a neighbour counts over the mere lack of one at an end of the table; when both or neither
// would do, the later one is named.
std::size_t out_of_order_index(const std::vector<double>& x, std::size_t i) {
  const int earlier_wrong = i == 1 ? 1 : (x[i - 2] < x[i] ? 2 : 0);
  const int later_wrong = i + 1 == x.size() ? 1 : (x[i - 1] < x[i + 1] ? 2 : 0);
  return earlier_wrong > later_wrong ? i - 1 : i;
}

// Every x of the plain grid, then every x of the dealiased grid.
std::vector<double> grid_x(const grid& plain, const grid& dealiased) {
  std::vector<double> x(plain.x_vector.begin(), plain.x_vector.end());
  x.insert(x.end(), dealiased.x_vector.begin(), dealiased.x_vector.end());
  return x;
}

// The last x that a table must reach, `x`, as the refusal of a table that ends before it names
// it. The dealiased grid, (FX+1)/2 times finer than the grid of NX points, reaches furthest (to
// Lx - Lx/nxd): the model forms its nonlinear terms on it and needs the depth at its every point,
// though the user's grid has none there.
std::string last_grid_x(const grid& plain, const grid& dealiased, double x) {
  if (!(dealiased.nx > plain.nx && x > plain.x_vector.back()))
    return "the last grid x = " + free_form(x) + ".";
  return "x = " + free_form(x) + ", the last point of the dealiased grid (" + free_form(dealiased.nx) +
         " points, where the grid has " + free_form(plain.nx) +
         "), on which the nonlinear terms of order M are formed; a table that reaches the end of the "
         "domain, x = " +
         free_form_rounded(plain.lx, 12) + ", covers both grids.";
}

// The interpolation onto the grids refuses a table with fewer than two points, positions that do
// not increase strictly, or a grid x outside the table, in its own words but without knowing the
// file. Its checks are asked here before it, so that the refusal also names the file and the line
// to mend.
void check_table_fits_grids(const std::string& file, const two_column_table& table, const grid& plain,
                            const grid& dealiased) {
  const std::optional<interpolation_fault> fault = interp1_fault(table.first, grid_x(plain, dealiased));
  if (!fault) return;
  using kind = interpolation_fault::kind;
  switch (fault->what) {
    case kind::too_few_points:
      refuse_table(file, 0, fault->message);
    case kind::not_increasing: {
      const std::size_t i = fault->index;
      const std::size_t culprit = out_of_order_index(table.first, i);
      const std::size_t other = culprit == i ? i - 1 : i;
      refuse_table(file, table.line[culprit],
                   fault->message + " x = " + free_form(table.first[culprit]) + " on line " +
                       free_form(table.line[culprit]) + (culprit == i ? " is not above" : " is not below") +
                       " x = " + free_form(table.first[other]) + " on line " + free_form(table.line[other]) +
                       ".");
    }
    case kind::before_table:
      refuse_table(file, table.line[fault->index],
                   fault->message + " The table begins at x = " + free_form(table.first[fault->index]) +
                       ", after the first grid x = " + free_form(fault->point) + ".");
    case kind::after_table:
      refuse_table(file, table.line[fault->index],
                   fault->message + " The table ends at x = " + free_form(table.first[fault->index]) +
                       ", before " + last_grid_x(plain, dealiased, fault->point));
  }
}

bathymetry_on_grids at_grids(const two_column_table& table, const grid& plain, const grid& dealiased) {
  return {interp1(table.first, table.second, plain.x_vector),
          interp1(table.first, table.second, dealiased.x_vector)};
}

// The table of `file` when every depth is one `read_bathymetry` takes, else nothing.
std::optional<two_column_table> table_of_water_depths(const std::string& file) {
  two_column_table table = read_two_column_table(file);
  for (std::size_t i = 0; i < table.second.size(); ++i)
    if (!water_depth_problem(table.first[i], table.second[i]).empty()) return std::nullopt;
  return table;
}

}  // namespace

bathymetry_on_grids read_bathymetry(const std::string& file, const grid& plain, const grid& dealiased) {
  const two_column_table table = read_two_column_table(file, water_depth_problem);
  check_table_fits_grids(file, table, plain, dealiased);
  return at_grids(table, plain, dealiased);
}

std::optional<bathymetry_on_grids> bathymetry_if_usable(const std::string& file, const grid& plain,
                                                        const grid& dealiased) {
  const std::optional<two_column_table> table = table_of_water_depths(file);
  if (!table || interp1_fault(table->first, grid_x(plain, dealiased))) return std::nullopt;
  return at_grids(*table, plain, dealiased);
}

std::optional<double> bathymetry_depth_if_usable(const std::string& file, double x) {
  const std::optional<two_column_table> table = table_of_water_depths(file);
  const std::span<const double> at(&x, 1);
  if (!table || interp1_fault(table->first, at)) return std::nullopt;
  return interp1(table->first, table->second, at).front();
}

}  // namespace nerix
