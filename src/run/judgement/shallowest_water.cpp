#include "run/judgement/shallowest_water.hpp"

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
  if ((r.VARDEPTH != 1 && r.VARDEPTH != 2) || !same_text(r.SOLVER, "HOSM")) return constant;
  const std::string file(rtrim(r.BATHYMETRY_FILE));
  const std::optional<bathymetry_on_grids> bed = bathymetry_if_usable(file, plain, dealiased);
  if (!bed) return constant;
  // The first shallowest point, the plain grid's before the dealiased grid's: a point of the
  // dealiased grid wins only where it is shallower than every point of the plain grid, and so is
  // none of them. The user knows the plain grid; the dealiased one, on which the nonlinear terms
  // are formed, is named as such.
  double h = bed->plain.front(), x = plain.x_vector.front();
  bool on_dealiased = false;
  const auto take_shallower = [&](const std::vector<double>& depth, const std::vector<double>& at,
                                  bool dealiased_points) {
    for (std::size_t i = 0; i < depth.size(); ++i)
      if (depth[i] < h) {
        h = depth[i];
        x = at[i];
        on_dealiased = dealiased_points;
      }
  };
  take_shallower(bed->plain, plain.x_vector, false);
  take_shallower(bed->dealiased, dealiased.x_vector, true);
  if (r.H > 0.0 && r.H <= h) return constant;
  const std::string grid_named =
      on_dealiased
          ? "of its dealiased grid, the finer grid on which it forms the nonlinear terms of order M = " +
                free_form(r.M) + " "
          : "of its grid ";
  return {h, "at the shallowest depth the model uses, h = " + free_form_rounded(h, 6) + " at x = " +
                 free_form_rounded(x, 6) + " " + grid_named + "(bathymetry_file = " + file + ")"};
}

}  // namespace nerix
