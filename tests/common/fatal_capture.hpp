#pragma once
// The fatal path seen from a test: what a call writes on the listing before it ends the run, and
// how it ends it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"

namespace nerix::test {

// How a call ended the run.
struct fatal_outcome {
  std::string listing;         // what it wrote on the listing
  bool end_framework = false;  // true for `error_stop`, false for the run-time error stop
  std::string stop_text;       // the run-time error stop's text
};

// Runs `f`, which must end the run through the fatal path (a test failure otherwise).
template <class F>
fatal_outcome run_to_fatal(F&& f) {
  fatal_outcome outcome;
  listing_capture capture;
  try {
    std::forward<F>(f)();
    ADD_FAILURE() << "the run did not stop";
  } catch (const fatal_stop& stop) {
    outcome.end_framework = stop.end_framework();
    outcome.stop_text = stop.stop_text();
  }
  outcome.listing = capture.text();
  return outcome;
}

// The listing written by `f`, which must end the run through the fatal path.
template <class F>
std::string listing_of_fatal(F&& f) {
  return run_to_fatal(std::forward<F>(f)).listing;
}

// The listing written by `f`, which must end the run through `error_stop`.
template <class F>
std::string listing_of_error_stop(F&& f) {
  const fatal_outcome outcome = run_to_fatal(std::forward<F>(f));
  EXPECT_TRUE(outcome.end_framework) << "expected error_stop, got the run-time error stop";
  return outcome.listing;
}

}  // namespace nerix::test
