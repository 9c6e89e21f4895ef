/*
 * Finds the water depth the run is judged against: the constant depth H, or, for a HOSM run with
 * VARDEPTH 1 or 2 and a usable bathymetry file, the shallowest bed depth on the plain and
 * dealiased grids, with a text naming where it lies.
 */
#include "run/shallowest_water.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "framework/format.hpp"
#include "framework/text.hpp"
#include "physics/bathymetry.hpp"

namespace nerix {

sea_depth shallowest_water(const input_parameters& input, const grid& plain, const grid& dealiased) {
  const namelist_record& r = input.NML;
  const sea_depth constant = constant_depth(r.H);
  // Every other solver or VARDEPTH reads no bed and keeps H.
  if ((r.VARDEPTH != 1 && r.VARDEPTH != 2) || !same_text(r.SOLVER, "HOSM")) return constant;
  const std::string file(rtrim(r.BATHYMETRY_FILE));
  const std::optional<bathymetry_on_grids> bed = bathymetry_if_usable(file, plain, dealiased);
  if (!bed) return constant;
  // The first shallowest point, the plain grid's before the dealiased grid's.
  double h = bed->plain.front(), x = plain.x_vector.front();
  const auto take_shallower = [&](const std::vector<double>& depth, const std::vector<double>& at) {
    for (std::size_t i = 0; i < depth.size(); ++i)
      if (depth[i] < h) {
        h = depth[i];
        x = at[i];
      }
  };
  take_shallower(bed->plain, plain.x_vector);
  take_shallower(bed->dealiased, dealiased.x_vector);
  // A positive H no deeper than the bed's minimum wins; e.g. H = 5 with a minimum of 8 returns H,
  // while H = 0 always takes the bed.
  if (r.H > 0.0 && r.H <= h) return constant;
  return {h, "at the shallowest depth the model uses, h = " + free_form_rounded(h, 6) +
                 " at x = " + free_form_rounded(x, 6) + " of its grid (bathymetry_file = " + file + ")"};
}

}  // namespace nerix
