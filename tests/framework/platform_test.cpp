#include "framework/platform.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "framework/message_box.hpp"

namespace nerix {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PosixPlatform, Files) {
  posix_platform os;
  const std::string a = ::testing::TempDir() + "nerix_platform_a.txt";
  const std::string b = a + ".bak";
  std::remove(a.c_str());
  std::remove(b.c_str());
  EXPECT_FALSE(os.file_exists(a));
  EXPECT_FALSE(os.remove_file(a));
  EXPECT_FALSE(os.rename_file(a, b));
  std::ofstream(a) << "new";
  std::ofstream(b) << "old";
  EXPECT_TRUE(os.file_exists(a));
  EXPECT_TRUE(os.rename_file(a, b));  // replaces the existing target
  EXPECT_FALSE(os.file_exists(a));
  EXPECT_EQ(read_file(b), "new");
  EXPECT_TRUE(os.remove_file(b));
  EXPECT_FALSE(os.file_exists(b));
}

TEST(PosixPlatform, ClockAndWindows) {
  posix_platform os;
  const double t0 = os.cpu_seconds();
  volatile double sink = 0.0;
  for (int i = 0; i < 200000; ++i) sink = sink + 1e-9 * i;
  EXPECT_GE(t0, 0.0);
  EXPECT_GE(os.cpu_seconds(), t0);
  const local_date_time now = os.now();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23 && now.minute >= 0 && now.minute <= 59);

  EXPECT_EQ(os.create_window("Unregistered", "t", 0, 0, 1, 1), 0u);
  EXPECT_TRUE(os.register_window_class("Main"));
  const platform_handle w = os.create_window("Main", "t", 0, 0, 1, 1);
  EXPECT_NE(w, 0u);
  os.show_window(w, show_state::minimised_no_activate);
  EXPECT_FALSE(os.desktop().has_value());
  EXPECT_NE(os.instance(), 0u);
}

TEST(PosixPlatform, MessageBoxIsOneLineOnStandardError) {
  posix_platform os;
  ::testing::internal::CaptureStderr();
  os.message_box("Error", "Error opening NERIX.LIS", message_icon::stop);
  os.message_box("", "Tovmain: Could not register main window", message_icon::none);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: Error opening NERIX.LIS\nTovmain: Could not register main window\n");
}

TEST(MessageBox, CaptionsAndText) {
  fake_platform fake;
  scoped_platform use(fake);
  EXPECT_EQ(&current_platform(), &fake);
  struct row {
    int code;
    std::string text;
    std::string caption;
    message_icon icon;
    std::string shown;
  };
  const row rows[] = {
      {102, std::string("Error opening      ") + '\0' + "  ", "Error", message_icon::stop, "Error opening"},
      {100, "note", "Information", message_icon::information, "note"},
      {101, "careful\t ", "Warning", message_icon::exclamation, "careful"},
      {110, "help", "Help", message_icon::question, "help"},
      {7, "odd", "", message_icon::stop, "odd"},
      {100, "      ", "Information", message_icon::information, ""},
  };
  for (const row& r : rows) message_box(r.code, r.text);
  ASSERT_EQ(fake.messages.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(fake.messages[i].caption, rows[i].caption);
    EXPECT_EQ(fake.messages[i].text, rows[i].shown);
    EXPECT_EQ(fake.messages[i].icon, rows[i].icon);
  }
}

TEST(VersionRegistry, Lookup) {
  version_registry registry;
  int status = -1;
  EXPECT_EQ(registry.GETVRS("Version_0", "X"), "");  // nothing registered: blank, even for a bad item
  registry.version_status(1, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(registry.get_version_text("Version_0", "Version"), std::nullopt);

  registry.register_routine("Version_0", [] {
    return version_texts{"NERIX", "special", "2.0-06   ", "impl", std::string(120, 'r'), "05-MAR-2024"};
  });
  registry.register_routine(
      "lib", [] { return version_texts{"LIB", "", "9", "", "", ""}; }, true);
  EXPECT_EQ(registry.GETVRS("Version_0", "Version"), "2.0-06");
  registry.version_status(1, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(registry.GETVRS("Version_0", "R"), std::string(100, 'r'));
  EXPECT_EQ(registry.GETVRS("Version_0", "X"), "Error in GETVRS");
  EXPECT_EQ(registry.GETVRS("version_0", "P"), "");  // exact name
  EXPECT_EQ(registry.GETVRS("LIB", "P"), "LIB");     // registered to ignore case
  EXPECT_EQ(registry.get_version_text("Version_0", "Date"), "05-MAR-2024");
}

}  // namespace
}  // namespace nerix
