#pragma once
// The writing end of a named pipe for tests that feed a reader through one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace nerix::testing {

/// Opens the named pipe `path` for writing once a reader has it open (a writer's open without
/// waiting fails until then); -1 when no reader came within `limit`, so that a reader that never
/// opens the pipe fails its test in place of hanging it. The descriptor does not wait in writes.
inline int open_pipe_writer(const std::string& path, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace nerix::testing
