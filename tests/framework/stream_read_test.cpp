// Telling the kinds of file a data file must not be.
#include "framework/stream_read.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/scratch_dir.hpp"

namespace nerix {
namespace {

using testing::scratch_dir;

TEST(StreamRead, KindsOfFileThatAreNotRegular) {
  const scratch_dir dir;
  testing::write_file(dir.file("plain"), "1 2\n");
  // A named pipe made with mode 0644; the assertion stops the test if it cannot be made.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  // The relative target "pipe" resolves inside the folder; the row expecting "a named pipe" shows
  // the link is followed to its target.
  std::filesystem::create_symlink("pipe", dir.file("link"));
  // A socket bound to a name in the folder (the name outlives the descriptor).
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.file("sock");
  // sun_path is a fixed array, so the path and its terminating zero must fit, hence strictly less.
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  const int bound = ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(sock);
  // Checked after close so the descriptor is released even when bind fails.
  ASSERT_EQ(bound, 0);
  struct row {
    std::string path;
    std::string kind;
  };
  // A plain file, the folder itself and a name that does not exist all give an empty kind.
  for (const row& r : {row{dir.file("plain"), ""}, row{dir.file("."), ""}, row{dir.file("none"), ""},
                       row{dir.file("pipe"), "a named pipe"}, row{dir.file("link"), "a named pipe"},
                       row{sock_path, "a socket"}, row{"/dev/null", "a character device"}}) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(special_file_kind(r.path), r.kind);
  }
}

}  // namespace
}  // namespace nerix
