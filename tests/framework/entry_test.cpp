#include "framework/entry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fatal.hpp"
#include "framework/listing.hpp"
#include "framework/run_services.hpp"

namespace nerix {
namespace {

class FrameworkInit : public ::testing::Test {
 protected:
  int init(const std::string& command_line, int batch) {
    return framework_init(args_, fake_.instance(), "NERIX", "/NOHEADER /NAME=NERIX" + command_line, batch);
  }
  fake_platform fake_;
  scoped_platform use_{fake_};
  std::ostringstream out_;
  argument_parser args_{out_};
};

TEST_F(FrameworkInit, BatchWindow) {
  EXPECT_EQ(init(" case.nml", 1), 0);
  EXPECT_EQ(fake_.registered_classes, std::vector<std::string>{"TovMainClass"});
  ASSERT_EQ(fake_.windows.size(), 1u);
  const fake_platform::window_record& w = fake_.windows.front();
  EXPECT_EQ(w.title, "NERIX: Batch mode");
  EXPECT_EQ(w.class_name, "TovMainClass");
  EXPECT_EQ(std::vector<int>({w.left, w.top, w.width, w.height}), std::vector<int>({0, 0, 500, 100}));
  EXPECT_EQ(w.shows, std::vector<show_state>{show_state::minimised_no_activate});
  EXPECT_EQ(args_.entry("HWND")->integer, static_cast<int>(w.handle));
  EXPECT_EQ(args_.entry("HINST")->integer, static_cast<int>(fake_.instance_handle));
  EXPECT_EQ(args_.entry("HWND")->type, argument_type::integer);
  EXPECT_EQ(args_.entry("ARG1")->text, "case.nml");
  EXPECT_TRUE(fake_.messages.empty());
}

TEST_F(FrameworkInit, BatchFlagFromTheOptions) {
  struct row {
    std::string command_line;
    bool batch;
  };
  const row rows[] = {
      {"", false},
      {" /RUN-MODE=batch", true},
      {" /RUN-MODE=B", false},      // the value is the key: "BATCH" must name it, not abbreviate it
      {" /INTERFACE=LINE", false},  // LINE needs FORCED-EXIT as well
      {" /INTERFACE=LINEAR /FORCED-EXIT", true},  // "LINE" abbreviates the value
      {" -L /FORCED-EXIT", true},
      {" /INTERFACE=COMMAND", true},
  };
  for (const row& r : rows) {
    fake_platform fake;
    scoped_platform use(fake);
    std::ostringstream out;
    argument_parser args(out);
    framework_init(args, 1, "NERIX", "/NOHEADER /NAME=NERIX" + r.command_line, 0);
    ASSERT_EQ(fake.windows.size(), 1u);
    const fake_platform::window_record& w = fake.windows.front();
    EXPECT_EQ(w.title, r.batch ? "NERIX: Batch mode" : "NERIX: System window") << r.command_line;
    if (!r.batch) {
      EXPECT_EQ(w.top, 768);  // bottom of the default desktop
      EXPECT_EQ(w.shows.front(), show_state::normal);
    }
  }
}

TEST_F(FrameworkInit, WindowFailuresLeaveTheRunGoing) {
  fake_.refuse_class_registration = true;
  EXPECT_EQ(init("", 1), 0);
  ASSERT_EQ(fake_.messages.size(), 1u);
  EXPECT_EQ(fake_.messages[0].caption, "");
  EXPECT_EQ(fake_.messages[0].text, "Tovmain: Could not register main window");
  EXPECT_EQ(args_.entry("HWND"), nullptr);

  fake_.refuse_class_registration = false;
  fake_.refuse_window_creation = true;
  EXPECT_EQ(init("", 1), 0);
  EXPECT_EQ(fake_.messages.size(), 1u);  // no message for a failed creation
  EXPECT_EQ(args_.entry("HINST"), nullptr);
}

TEST(CommandLine, Text) {
  const char* argv[] = {"nerix", "/ARGINFO=ALL", "case.nml"};
  EXPECT_EQ(command_line_text(3, argv), "/ARGINFO=ALL case.nml");
  EXPECT_EQ(command_line_text(1, argv), "");
}

class RunProcess : public ::testing::Test {
 protected:
  void TearDown() override { framework_services().set_program_end(nullptr); }
  fake_platform fake_;
  scoped_platform use_{fake_};
};

TEST_F(RunProcess, StatusOfTheRun) {
  struct row {
    std::function<void()> body;
    int status;
    int program_ends;
    std::string stderr_text;
  };
  const row rows[] = {
      {[] {}, 0, 0, ""},
      {[] { error_stop(); }, 1, 1, ""},
      {[] { runtime_error_stop("Illegal value in input file."); }, 1, 0, "Illegal value in input file.\n"},
      // An allocation that fails ends the run with one line, as a fatal error does.
      {[] { throw std::bad_alloc(); }, 1, 1,
       "Error: The run ran out of memory: an array could not be allocated. Reduce the grid (nx, ny, fx, fy), "
       "the order m or the number of outputs, or run where more memory is granted (a larger machine, or a "
       "higher memory limit of the job or the shell).\n"},
  };
  for (const row& r : rows) {
    fake_.exit_status.reset();
    int ends = 0;
    framework_services().set_program_end([&] { ++ends; });
    std::vector<std::string> seen;
    const char* argv[] = {"nerix", "case.nml"};
    ::testing::internal::CaptureStderr();
    const int status = run_process(2, argv, [&](const std::vector<std::string>& args) {
      seen = args;
      r.body();
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.stderr_text);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(fake_.exit_status, r.status);  // the process exit was asked for with that status
    EXPECT_EQ(ends, r.program_ends);
    EXPECT_EQ(seen, (std::vector<std::string>{"nerix", "case.nml"}));
  }
}

// A listing that cannot take its lines (a full disk) is reported once on standard error, the line
// it could not take and the later ones go to standard error in its place (but for a line that the
// run shows on a standard stream itself, a progress line), and the run that otherwise ends well
// ends with a non-zero status.
TEST_F(RunProcess, ListingThatCannotBeWrittenEndsNonZero) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const char* argv[] = {"nerix", "case.nml"};
  ::testing::internal::CaptureStderr();
  const int status = run_process(2, argv, [](const std::vector<std::string>&) {
    std::fstream full("/dev/full", std::ios::out);
    ASSERT_TRUE(full.is_open());
    listing().adopt(std::move(full), "/dev/full");
    print_line("first line");
    print_shown_record("45% [ 0D  0: 1: 2]");
    print_line("second line");
    // A new listing file takes records again, but the lines the first one lost stay lost.
    listing().adopt(std::fstream("/dev/null", std::ios::out), "/dev/null");
    print_line("third line");
    EXPECT_FALSE(listing().write_failed());
    listing().close();
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fake_.exit_status, 1);
  EXPECT_EQ(
      err,
      "Error: The listing file /dev/full cannot be written (No space left on device); its further lines go "
      "to standard error, and the run will end with a non-zero exit status.\n first line\n second line\n");
  // The next listing opened starts clean.
  listing().adopt(std::fstream("/dev/null", std::ios::out), "/dev/null");
  listing().close();
  EXPECT_FALSE(listing().write_failed());
}

}  // namespace
}  // namespace nerix
