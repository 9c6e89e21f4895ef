#include "framework/run_services.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/text.hpp"

namespace nerix {
namespace {

class RunServices : public ::testing::Test {
 protected:
  std::ostringstream out_;
  argument_parser args_{out_};
  run_services services_{args_};
};

TEST_F(RunServices, UnitPair) {
  int input = 0, print = 0;
  services_.unit_pair(2, input, print);
  EXPECT_EQ(input, 5);
  EXPECT_EQ(print, 6);
  int in = 15, pr = 16;
  services_.unit_pair(3, in, pr);  // unknown operation: nothing
  services_.unit_pair(2, input, print);
  EXPECT_EQ(print, 6);
  services_.unit_pair(1, in, pr);
  services_.unit_pair(2, input, print);
  EXPECT_EQ(input, 15);
  EXPECT_EQ(print, 16);
}

TEST(TrimLen, BlanksAndZeroBytesAreFill) {
  struct row {
    std::string text;
    std::size_t length;
  };
  const row rows[] = {
      {std::string("AB\0  ", 5), 2},  // a zero byte is fill like a blank
      {std::string("A\0B ", 4), 3},   // but not inside the text
      {" A  ", 2},                    // leading blanks count
      {"    ", 0},
      {"", 0},
  };
  for (const row& r : rows) EXPECT_EQ(trim_len(r.text), r.length) << r.text;
}

TEST_F(RunServices, NameValueStore) {
  std::string value = "old text";
  services_.name_value_store("GET", "OUTNAME", value);
  EXPECT_EQ(value, "");  // never put: blank, whatever the argument held

  value = "NERIX.LIS   ";
  services_.name_value_store("PUT", "OUTNAME", value);
  services_.name_value_store("GET", "OUTNAME  ", value = "x");
  EXPECT_EQ(value, "NERIX.LIS");
  services_.name_value_store("GET", "outname", value);
  EXPECT_EQ(value, "");  // names are case-sensitive
  services_.name_value_store("get", "OUTNAME", value = "kept");
  EXPECT_EQ(value, "kept");  // the operation is compared exactly

  value = std::string(95, 'v');
  services_.name_value_store("PUT", "LONG", value);
  services_.name_value_store("GET", "LONG", value);
  EXPECT_EQ(value, std::string(90, 'v'));  // cut to 90 characters

  const std::string long_name = std::string(90, 'n') + "X";
  services_.name_value_store("PUT", long_name, value = "a");
  services_.name_value_store("GET", long_name, value);
  EXPECT_EQ(value, "");  // a name longer than 90 characters never matches
  services_.name_value_store("GET", std::string(90, 'n'), value);
  EXPECT_EQ(value, "a");

  // Replacing keeps the count; the store holds 100 names and drops new ones silently.
  services_.name_value_store("PUT", "OUTNAME", value = "OTHER.LIS");
  for (int i = 0; i < 100; ++i) services_.name_value_store("PUT", "K" + std::to_string(i), value = "v");
  services_.name_value_store("GET", "K96", value);
  EXPECT_EQ(value, "v");
  services_.name_value_store("GET", "K97", value);  // the 101st distinct name was dropped
  EXPECT_EQ(value, "");
  services_.name_value_store("GET", "OUTNAME", value);
  EXPECT_EQ(value, "OTHER.LIS");
}

TEST_F(RunServices, ProgramName) {
  std::string name = "junk";
  services_.program_name("GET", name);
  EXPECT_EQ(name, "");
  name = "NERIX";
  services_.program_name("put", name);
  name = "   ";
  services_.program_name("PUT", name);  // a blank name keeps the earlier one
  services_.program_name("GET", name);
  EXPECT_EQ(name, "NERIX");
  name = "A-PROGRAM-NAME-LONGER-THAN-20";
  services_.program_name("P", name);
  services_.program_name("X", name);
  EXPECT_EQ(name, "A-PROGRAM-NAME-LONGE");
}

TEST(BatchMode, DecidedFromTheOptions) {
  struct row {
    std::string options;
    bool batch;
  };
  const row rows[] = {
      {"", false},           {"/RUN-MODE=batch", true}, {"/RUN=batch", false},  // an unknown name must be
                                                                                // given in full
      {"/BATCH=on", true},   {"/INTERFACE=line", true}, {"-L", true},          {"/INTER=COMMAND", false},
      {"/BATCH=ONE", false},
  };
  for (const row& r : rows) {
    std::ostringstream out;
    argument_parser args(out);
    args.tokenize_arguments(r.options);
    run_services services(args);
    EXPECT_EQ(services.batch_mode(), r.batch) << r.options;
  }
}

TEST_F(RunServices, BatchModeFromTheStoreIsDecidedOnce) {
  std::string on = "on";
  services_.name_value_store("PUT", "BATCH", on);
  EXPECT_TRUE(services_.batch_mode());

  std::ostringstream out;
  argument_parser args(out);
  run_services later(args);
  EXPECT_FALSE(later.batch_mode());
  later.name_value_store("PUT", "BATCH", on);
  EXPECT_FALSE(later.batch_mode());  // the answer does not change within the process
}

TEST_F(RunServices, ProgramEndHook) {
  services_.run_program_end();  // nothing registered: nothing happens
  int ends = 0;
  services_.set_program_end([&] { ++ends; });
  services_.run_program_end();
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace nerix
