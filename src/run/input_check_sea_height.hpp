#pragma once
/// The input check's bound on the significant wave height of a random sea as the input gives it.
///
/// A height only scales the variance of a spectrum, so the check asks no more than its sign here;
/// the sea is judged against the depth, its grid and the height asked for once its variance per
/// mode is known, when it is built (initial_conditions/random_sea_bounds.hpp).

namespace nerix {

/// Refuses (`key` = `hs`, "Illegal value in input file.") a significant wave height that is
/// negative or not a number; 0 is a sea without waves.
void refuse_negative_height(const char* key, double hs);

}  // namespace nerix
