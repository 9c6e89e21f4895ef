#pragma once
// A transform of the FFT layer as one expression in a check: the layer writes into arrays the
// caller owns (`_into` operations); `into` hands it a new array and returns it.
#include "numerics/fft.hpp"

namespace nerix::test {

/// `op`, one of the layer's `_into` operations, applied to `in` with `out` as its result array
/// (sized for that result, for example by the layer's `make_field`); returns `out`.
///   into(fft.make_field(), fft, &fft_layer::fft_backward_into, spectrum)
template <class Out, class In, class OutView, class Arg>
Out into(Out out, fft_layer& layer, void (fft_layer::*op)(In, OutView), const Arg& in) {
  (layer.*op)(in, out);
  return out;
}

}  // namespace nerix::test
