// The listing file: opened by the start of a run with the banner, kept as ".bak" by the next.
#include "framework/listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "framework/arguments.hpp"
#include "framework/fatal.hpp"
#include "framework/platform.hpp"
#include "framework/program_start.hpp"
#include "framework/run_services.hpp"
#include "framework/system_info.hpp"
#include "scratch_dir.hpp"
#include "short_banner.hpp"

namespace nerix {
namespace {

using testing::read_file;
using testing::scratch_dir;
using testing::write_file;

/// Run services of their own, the fixed clock and machine of the golden banner, and a scratch
/// directory; the process-wide listing is closed again at the end.
class ListingTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so each fake exists before the scoped object that
  // makes it current for the test's lifetime.
  ListingTest() : use_clock_(clock_), use_source_(source_) {}
  // Closing the process-wide listing here keeps a file one test opened from being written to by
  // the next.
  ~ListingTest() override { listing().close(); }

  // The tests store OUTNAME, INPNAME and INPFILE through this before starting or ending a run.
  void put(const std::string& name, std::string value) { services.name_value_store("PUT", name, value); }

  program_identity identity{"NERIX", "Talvo Ondrix", "2.0-06", "", "", "05-MAR-2024"};
  std::ostringstream parser_out;
  argument_parser args{parser_out};
  run_services services{args};
  scratch_dir dir;

 private:
  fake_platform clock_;  // 5 March 2024, 14:07:09
  fake_system_info_source source_;
  scoped_platform use_clock_;
  scoped_system_info_source use_source_;
};

// Each record followed by a line feed, as the listing file holds the banner lines.
std::string joined(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r + "\n";
  return text;
}

TEST_F(ListingTest, StartWritesTheBannerAndEndClosesTheListing) {
  const std::string name = dir.file("NERIX.LIS");
  put("OUTNAME", name);
  EXPECT_TRUE(program_start(services, identity, "SHORT"));
  EXPECT_EQ(listing_file_name(), name);
  std::string stored;
  services.program_name("GET", stored);
  EXPECT_EQ(stored, "NERIX");
  print_line("Starting integration in time...");
  program_end(services, "NERIX");
  EXPECT_FALSE(listing().is_open());
  // The banner records come first, then the printed line with the leading blank that print_line
  // adds.
  EXPECT_EQ(read_file(name), joined(testing::short_banner) + " Starting integration in time...\n");
  // A listing name with no file behind it before the start leaves no backup.
  EXPECT_FALSE(std::filesystem::exists(name + ".bak"));
}

TEST_F(ListingTest, EachStartKeepsOneBackup) {
  const std::string name = dir.file("NERIX.LIS");
  put("OUTNAME", name);
  for (const char* run : {"first", "second", "third"}) {
    ASSERT_TRUE(program_start(services, identity, "NONE"));
    print_line(run);
    program_end(services, "NERIX");
  }
  // Each start renames the existing listing to .bak, replacing the older backup, so after three
  // runs only the last two remain.
  EXPECT_EQ(read_file(name), " third\n");
  EXPECT_EQ(read_file(name + ".bak"), " second\n");
}

TEST_F(ListingTest, FatalPathClosesTheListingThroughTheServices) {
  const std::string name = dir.file("NERIX.LIS");
  put("OUTNAME", name);
  ASSERT_TRUE(program_start(services, identity, "NONE"));
  print_line("Error in input file:");
  // The services' own ending closes the listing just as program_end does.
  services.run_program_end();
  EXPECT_FALSE(listing().is_open());
  EXPECT_EQ(read_file(name), " Error in input file:\n");
}

TEST_F(ListingTest, ListingAlreadyOpenIsNotOpenedAgain) {
  const std::string name = dir.file("NERIX.LIS");
  put("OUTNAME", name);
  ASSERT_TRUE(program_start(services, identity, "NONE"));
  print_line("one");
  // A second start while the listing is open writes on into the same file, so both lines are there
  // and no backup is made.
  ASSERT_TRUE(program_start(services, identity, "NONE"));
  print_line("two");
  program_end(services, "NERIX");
  EXPECT_EQ(read_file(name), " one\n two\n");
  EXPECT_FALSE(std::filesystem::exists(name + ".bak"));
}

TEST_F(ListingTest, FileOpenElsewhereIsNotOpenedAgain) {
  const std::string name = dir.file("data.txt");
  write_file(name, "data\n");
  std::fstream other(name, std::ios::in | std::ios::out);
  ASSERT_TRUE(other.is_open());
  // The check must see that both spellings name one file; otherwise the listing would back up and
  // replace a file still open elsewhere.
  put("OUTNAME", dir.file("./data.txt"));  // another spelling of the same file
  listing_capture capture;
  ASSERT_TRUE(program_start(services, identity, "NONE"));
  print_line("message");
  EXPECT_FALSE(listing().is_open());  // the print unit writes where it wrote before
  // The message goes where print output went before, caught here by the capture, and the other
  // file keeps its text.
  EXPECT_EQ(capture.text(), " message\n");
  EXPECT_EQ(read_file(name), "data\n");
  EXPECT_FALSE(std::filesystem::exists(name + ".bak"));
}

// Standard output redirected into the listing's file (nerix case.inp > NERIX.LIS) is not a file
// the program opened: the listing is opened as usual, after the backup of that file.
TEST_F(ListingTest, StandardOutputOnTheListingFileIsNotTheListing) {
  const std::string name = dir.file("NERIX.LIS");
  // Both the C and the C++ stream are flushed before the descriptor is swapped, so nothing
  // buffered earlier lands in the file. They are flushed again before standard output is restored.
  std::fflush(stdout);
  std::cout.flush();
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  put("OUTNAME", name);
  const bool started = program_start(services, identity, "NONE");
  const bool opened = listing().is_open();
  program_end(services, "NERIX");
  std::fflush(stdout);
  std::cout.flush();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_TRUE(started);
  EXPECT_TRUE(opened);
  // The file standard output was writing to is renamed to .bak before the listing opens under that
  // name.
  EXPECT_TRUE(std::filesystem::exists(name + ".bak"));
}

TEST_F(ListingTest, BlankNameOpensProgramNameDotMlg) {
  const std::string program = dir.file("NERIX");
  write_file(program + ".MLG", "old\n");
  // With no OUTNAME stored, the name comes from the program name with .MLG added, and an existing
  // file of that name is kept as its backup.
  open_listing(services, program);
  EXPECT_TRUE(listing().is_open());
  EXPECT_EQ(listing_file_name(), program + ".MLG");
  EXPECT_EQ(read_file(program + ".MLG.bak"), "old\n");
}

TEST_F(ListingTest, NoopenKeepsStandardOutput) {
  put("OUTNAME", "NOOPEN");
  listing_capture capture;
  ASSERT_TRUE(program_start(services, identity, "SHORT"));
  EXPECT_FALSE(listing().is_open());
  EXPECT_EQ(capture.text(), joined(testing::short_banner));
  // NOOPEN is taken as a keyword, not a file name, so nothing is created under it.
  EXPECT_FALSE(std::filesystem::exists("NOOPEN"));
}

TEST_F(ListingTest, ListingThatCannotBeOpenedEndsTheProcess) {
  const std::string name = dir.file("missing/NERIX.LIS");
  put("OUTNAME", name);
  listing_capture capture;
  // A folder that does not exist makes the open fail before any banner is written.
  try {
    (void)program_start(services, identity, "SHORT");
    FAIL() << "the run went on";
  } catch (const fatal_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    EXPECT_FALSE(stop.end_framework());  // nothing was started, nothing to end
    // The stop text names the file, then the code and reason on an indented second line.
    EXPECT_EQ(stop.stop_text(), "Error opening " + name + "\n    29:FILE NOT FOUND");
  }
  EXPECT_FALSE(listing().is_open());
  EXPECT_EQ(capture.text(), "");  // no banner
}

TEST_F(ListingTest, InputUnitFromInpname) {
  const std::string input = dir.file("input.txt");
  write_file(input, "&HOSM /\n");
  put("OUTNAME", "NOOPEN");
  put("INPNAME", input);
  ASSERT_TRUE(program_start(services, identity, "NONE"));
  ASSERT_TRUE(input_unit().is_open());
  std::string line;
  std::getline(input_unit(), line);
  EXPECT_EQ(line, "&HOSM /");
  program_end(services, "NERIX");
  EXPECT_TRUE(input_unit().is_open());  // only a stored INPFILE closes it
  put("INPFILE", input);
  program_end(services, "NERIX");
  EXPECT_FALSE(input_unit().is_open());

  // open_input reads INPNAME again. A file that is not there stops the run with the same text as a
  // listing that cannot be opened.
  put("INPNAME", dir.file("absent.txt"));
  try {
    open_input(services, "NERIX");
    FAIL() << "the run went on";
  } catch (const fatal_stop& stop) {
    EXPECT_EQ(stop.stop_text(), "Error opening " + dir.file("absent.txt") + "\n    29:FILE NOT FOUND");
  }
}

}  // namespace
}  // namespace nerix
