#pragma once
/// Copies between a model's or a kinematics' own arrays and the caller's views, used by the
/// getters of every model and kinematics (`get_X_into`): no allocation, shapes checked by
/// `assert` only.
#include <algorithm>
#include <cassert>

#include "numerics/array2d.hpp"

namespace nerix {

/// Copies the array `from` into the view `to` of the same shape.
template <class T>
void copy_into(const array2d<T>& from, view2d<T> to) {
  assert(to.nx() == from.nx() && to.ny() == from.ny());
  std::copy(from.begin(), from.end(), to.data());
}

/// Copies the view `from` into the array `to` of the same shape.
template <class T>
void copy_into(view2d<const T> from, array2d<T>& to) {
  assert(to.nx() == from.nx() && to.ny() == from.ny());
  std::copy(from.data(), from.data() + from.size(), to.data());
}

}  // namespace nerix
