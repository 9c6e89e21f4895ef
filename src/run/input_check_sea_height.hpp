#pragma once
/// The input check's bounds on the significant wave height of a random sea.
#include <string_view>

#include "input/input_parameters.hpp"

namespace nerix {

/// Refuses (`key` = `hs`, "Illegal value in input file.") a significant wave height that is
/// negative or not a number; 0 is a sea without waves.
void refuse_negative_height(const char* key, double hs);

/// Refuses (error block, `error_stop`) HS above the depth limit of a random sea in finite depth H,
/// 0.594 H; nothing in deep water (H <= 0). `what` names the height in the message: the key and,
/// for crossing seas, how it is formed.
void check_depth_limited_height(const namelist_record& r, std::string_view what);

}  // namespace nerix
