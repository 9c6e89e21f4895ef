// Reading a pipe without letting it hold the program past a stop request, and telling the kinds
// of file a data file must not be.
#include "framework/stream_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/pipe_writer.hpp"
#include "framework/platform.hpp"
#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

using testing::open_pipe_writer;
using testing::scratch_dir;

TEST(StreamRead, KindsOfFileThatAreNotRegular) {
  const scratch_dir dir;
  testing::write_file(dir.file("plain"), "1 2\n");
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  std::filesystem::create_symlink("pipe", dir.file("link"));
  // A socket bound to a name in the folder (the name outlives the descriptor).
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.file("sock");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  const int bound = ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(sock);
  ASSERT_EQ(bound, 0);
  struct row {
    std::string path;
    std::string kind;
  };
  for (const row& r : {row{dir.file("plain"), ""}, row{dir.file("."), ""}, row{dir.file("none"), ""},
                       row{dir.file("pipe"), "a named pipe"}, row{dir.file("link"), "a named pipe"},
                       row{sock_path, "a socket"}, row{"/dev/null", "a character device"}}) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(special_file_kind(r.path), r.kind);
  }
}

// A named pipe that no writer ever opens: with a stop request pending the read returns at once,
// having read nothing, where a plain open would wait for ever.
TEST(StreamRead, StopRequestEndsTheWaitForAWriter) {
  const scratch_dir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  // Should the read wait in spite of the request, a writer that comes and goes after ten seconds
  // ends it, and the test fails in place of hanging.
  std::atomic<bool> done = false;
  std::thread rescue([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) ::close(::open(dir.file("pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  });
  set_stop_signal(SIGTERM);
  const stream_text read = read_stream_heeding_stop(dir.file("pipe"));
  set_stop_signal(0);
  done = true;
  rescue.join();
  EXPECT_EQ(read.stop_signal, SIGTERM);
  EXPECT_FALSE(read.whole());
  EXPECT_TRUE(read.text.empty());
}

// A writer that comes late, pauses between its pieces (the reader meets an empty pipe with a
// writer, then the data) and then goes: the text is whole, in order, and ends when it goes.
TEST(StreamRead, WriterWithPausesGivesTheWholeText) {
  const scratch_dir dir;
  const std::string path = dir.file("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  const std::string first = "&HOSM\n  NX = 8\n";
  const std::string second(100000, 'x');  // more than one read and more than the pipe holds
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const int fd = open_pipe_writer(path, std::chrono::seconds(10));
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);  // writes that wait for the reader to take the data
    (void)!::write(fd, first.data(), first.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    (void)!::write(fd, second.data(), second.size());
    ::close(fd);
  });
  const stream_text read = read_stream_heeding_stop(path);
  writer.join();
  EXPECT_TRUE(read.whole());
  EXPECT_EQ(read.text, first + second);
}

TEST(StreamRead, NameThatCannotBeOpened) {
  const scratch_dir dir;
  const stream_text read = read_stream_heeding_stop(dir.file("none"));
  EXPECT_EQ(read.open_error, ENOENT);
  EXPECT_FALSE(read.whole());
}

}  // namespace
}  // namespace nerix
