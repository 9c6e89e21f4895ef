/*
 * Checks the text formatters against the exact strings they must give. One table covers the
 * fixed-width edit descriptors: integers, fixed point, exponent forms, characters and logicals,
 * each with a field width and a digit count. The free-form writers cover plain values, values
 * rounded to some significant digits, labelled lines and output times.
 */
#include "framework/format.hpp"

#include <gtest/gtest.h>

namespace nerix {
namespace {

struct edit_case {
  std::string got;
  std::string want;
};

TEST(Format, EditDescriptors) {
  // A value wider than its field fills the field with asterisks, as 12 in width 1 or 1.0e9 in
  // width 8. A three-digit exponent takes the place of the E, as in 0.10-119.
  const edit_case cases[] = {
      {fmt_i(7, 1), "7"},
      {fmt_i(12, 1), "*"},
      {fmt_i(-5, 3), " -5"},
      {fmt_i(123456, 8), "  123456"},
      {fmt_i(42, 10, 10), "0000000042"},
      {fmt_i(123, 2), "**"},
      {fmt_f(12.34, 8, 1), "    12.3"},
      {fmt_f(0.5, 8, 1), "     0.5"},
      {fmt_f(1.0e9, 8, 1), "********"},
      {fmt_f(0.5, 4, 3), ".500"},
      {fmt_e(1.0e-3, 9, 2), " 0.10E-02"},
      {fmt_e(-123.456, 10, 3), "-0.123E+03"},
      {fmt_e(0.0, 9, 2), " 0.00E+00"},
      {fmt_e(1.0e-120, 10, 2), "  0.10-119"},
      {fmt_e(1.0, 4, 2), "****"},
      {fmt_es(1.0, 24, 16), "  1.0000000000000000E+00"},
      {fmt_es(-2.5e-7, 10, 2), " -2.50E-07"},
      {fmt_a("abc", 5), "  abc"},
      {fmt_a("abcdef", 3), "abc"},
      {fmt_l(true, 2), " T"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, FreeForm) {
  EXPECT_EQ(free_form(1200.0), "1200.0");
  EXPECT_EQ(free_form(0.1), "0.1");
  EXPECT_EQ(free_form(1.0e-14), "1E-14");
  EXPECT_EQ(free_form(-3), "-3");
  EXPECT_EQ(free_form(true), "T");
  // Rounding to the significant digits comes first, then the free form: 2689.0752 at four digits
  // is 2689, written with one decimal.
  EXPECT_EQ(free_form_rounded(21.299999999999997, 4), "21.3");
  EXPECT_EQ(free_form_rounded(2689.0752, 4), "2689.0");
  EXPECT_EQ(free_form_rounded(-0.00123456, 3), "-0.00123");
  EXPECT_EQ(free_line("relT = ", 0.002), " relT = 0.002");
  // An output time ((i - 1)/(n - 1)) TMAX reads as the multiple of the interval it stands for;
  // a time that is not round keeps 15 digits.
  EXPECT_EQ(time_text((3.0 / 11.0) * 1760.0), "480.0");  // 479.99999999999994 in full
  EXPECT_EQ(time_text((6.0 / 11.0) * 110.0), "60.0");
  EXPECT_EQ(time_text(1000.0 / 6.0), "166.666666666667");
  EXPECT_EQ(time_text(0.0), "0.0");
  EXPECT_EQ(free_line("Running rand_seed = ", 7), " Running rand_seed = 7");
}

}  // namespace
}  // namespace nerix
