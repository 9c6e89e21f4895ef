// Telling the kinds of file apart, symbolic links followed, and the words the messages use.
#include "framework/file_kind.hpp"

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

TEST(FileKind, KindsOfFile) {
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
    file_kind kind;
    std::string name;  // as the messages name it
  };
  for (const row& r :
       {row{dir.file("plain"), file_kind::regular, "a regular file"},
        row{dir.file("."), file_kind::folder, "a folder"}, row{dir.file("none"), file_kind::none, ""},
        row{dir.file("pipe"), file_kind::named_pipe, "a named pipe"},
        row{dir.file("link"), file_kind::named_pipe, "a named pipe"},
        row{sock_path, file_kind::socket, "a socket"},
        row{"/dev/null", file_kind::character_device, "a character device"}}) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(kind_of_file(r.path), r.kind);
    EXPECT_EQ(file_kind_name(kind_of_file(r.path)), r.name);
  }
}

}  // namespace
}  // namespace nerix
