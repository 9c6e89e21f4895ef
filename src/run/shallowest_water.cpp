#include "run/shallowest_water.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "framework/format.hpp"
#include "framework/text.hpp"
#include "numerics/interpolation.hpp"
#include "physics/data_table.hpp"

namespace nerix {

sea_depth shallowest_water(const input_parameters& input, const grid& plain, const grid& dealiased) {
  const namelist_record& r = input.NML;
  const sea_depth constant = constant_depth(r.H);
  if ((r.VARDEPTH != 1 && r.VARDEPTH != 2) || !same_text(r.SOLVER, "HOSM")) return constant;
  const std::string file(rtrim(r.BATHYMETRY_FILE));
  const two_column_table table = read_two_column_table(file);
  for (const double d : table.second)
    if (!(d > 0.0)) return constant;
  std::vector<double> x(plain.x_vector.begin(), plain.x_vector.end());
  x.insert(x.end(), dealiased.x_vector.begin(), dealiased.x_vector.end());
  if (interp1_fault(table.first, x)) return constant;
  const std::vector<double> depth = interp1(table.first, table.second, x);
  std::size_t shallowest = 0;
  for (std::size_t i = 1; i < depth.size(); ++i)
    if (depth[i] < depth[shallowest]) shallowest = i;
  const double h = depth[shallowest];
  if (r.H > 0.0 && r.H <= h) return constant;
  return {h, "at the shallowest depth the model uses, h = " + free_form_rounded(h, 6) + " at x = " +
                 free_form_rounded(x[shallowest], 6) + " of its grid (bathymetry_file = " + file + ")"};
}

}  // namespace nerix
