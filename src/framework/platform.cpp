#include "framework/platform.hpp"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace nerix {

namespace {

platform*& installed_platform() {
  static platform* installed = nullptr;
  return installed;
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

platform& current_platform() {
  static posix_platform posix;
  platform* installed = installed_platform();
  return installed ? *installed : posix;
}

scoped_platform::scoped_platform(platform& replacement) : previous_(installed_platform()) {
  installed_platform() = &replacement;
}

scoped_platform::~scoped_platform() { installed_platform() = previous_; }

// ---- POSIX -------------------------------------------------------------------------------

platform_handle posix_platform::instance() { return 1; }

bool posix_platform::register_window_class(std::string_view class_name) {
  classes_.insert(std::string(class_name));
  return true;
}

platform_handle posix_platform::create_window(std::string_view class_name, std::string_view /*title*/,
                                              int /*left*/, int /*top*/, int /*width*/, int /*height*/) {
  // No display: a window is only a handle, valid when its class was registered.
  if (!classes_.contains(std::string(class_name))) return 0;
  return ++next_window_;
}

void posix_platform::show_window(platform_handle /*window*/, show_state /*state*/) {}

std::optional<screen_rect> posix_platform::desktop() { return std::nullopt; }

void posix_platform::message_box(std::string_view caption, std::string_view text, message_icon /*icon*/) {
  std::cout.flush();
  if (!caption.empty()) std::cerr << caption << ": ";
  std::cerr << text << std::endl;
}

bool posix_platform::file_exists(const std::string& path) { return path_exists(path); }

bool posix_platform::remove_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool posix_platform::rename_file(const std::string& from, const std::string& to) {
  // POSIX rename replaces `to` atomically: at every moment either the old or the new file is there.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

double posix_platform::cpu_seconds() {
  timespec used{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0.0;
  return static_cast<double>(used.tv_sec) + 1e-9 * static_cast<double>(used.tv_nsec);
}

local_date_time posix_platform::now() {
  const time_t seconds = ::time(nullptr);
  tm parts{};
  ::localtime_r(&seconds, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

void posix_platform::exit_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(status);  // runs the static destructors, which close the listing file
}

// ---- fake --------------------------------------------------------------------------------

bool fake_platform::register_window_class(std::string_view class_name) {
  if (refuse_class_registration) return false;
  registered_classes.emplace_back(class_name);
  return true;
}

platform_handle fake_platform::create_window(std::string_view class_name, std::string_view title, int left,
                                             int top, int width, int height) {
  if (refuse_window_creation) return 0;
  window_record record;
  record.handle = 0x1000 + windows.size();
  record.class_name = class_name;
  record.title = title;
  record.left = left;
  record.top = top;
  record.width = width;
  record.height = height;
  windows.push_back(record);
  return record.handle;
}

void fake_platform::show_window(platform_handle window, show_state state) {
  for (window_record& record : windows)
    if (record.handle == window) record.shows.push_back(state);
}

void fake_platform::message_box(std::string_view caption, std::string_view text, message_icon icon) {
  messages.push_back({std::string(caption), std::string(text), icon});
}

bool fake_platform::file_exists(const std::string& path) { return path_exists(path); }

bool fake_platform::remove_file(const std::string& path) {
  if (fail_remove || std::remove(path.c_str()) != 0) return false;
  removed.push_back(path);
  return true;
}

bool fake_platform::rename_file(const std::string& from, const std::string& to) {
  if (fail_rename || std::rename(from.c_str(), to.c_str()) != 0) return false;
  renamed.emplace_back(from, to);
  return true;
}

}  // namespace nerix
