/*
 * read_swd loads the file with read_bytes and walks it with a byte_cursor: the fixed header
 * fields, the namelist text of nid bytes, the sizes that depend on the shape, the depth for shapes
 * 2 and 5, then as many whole step records as the remaining bytes hold. A read past the end
 * throws, while the bytes of a partial last record are only counted.
 */
#pragma once
// A small independent reader of SWD files for the tests: decodes the little-endian header field
// by field and the step records that follow it.
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace nerix::test {

inline std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Sequential little-endian decoder over a byte vector.
class byte_cursor {
 public:
  explicit byte_cursor(const std::vector<unsigned char>& bytes) : b_(bytes) {}
  std::size_t offset() const { return pos_; }
  std::size_t left() const { return b_.size() - pos_; }
  std::uint32_t u32() {
    need(4);
    std::uint32_t v = 0;
    // Builds the value from the last byte down, so the bytes 01 00 00 00 give 1 whatever the host
    // byte order.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return v;
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  float f32() {
    const std::uint32_t u = u32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  std::string text(std::size_t n) {
    need(n);
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  void need(std::size_t n) const {
    // Throws when fewer than n bytes remain, so no read goes past the end.
    if (pos_ + n > b_.size()) throw std::runtime_error("SWD file ends early");
  }
  // Refers to the caller's vector, which must outlive the cursor.
  const std::vector<unsigned char>& b_;
  std::size_t pos_ = 0;
};

struct swd_file_contents {
  std::uint32_t magic_bits = 0;
  std::int32_t fmt = 0, shp = 0, amp = 0;
  std::string prog;  // all 30 bytes
  std::string date;  // all 20 bytes
  std::int32_t nid = 0;
  std::string cid;  // all nid bytes
  float grav = 0, lscale = 0;
  std::int32_t nstrip = 0, nsteps = 0;
  float dt = 0;
  std::int32_t order = 0;
  std::int32_t n = 0, nx = 0, ny = 0;  // n for shapes 1/2, nx/ny for 4/5
  float dkx = 0, dky = 0;
  bool has_depth = false;
  float depth = 0;
  std::size_t header_bytes = 0;
  // records[step][array][value], values in file order
  std::vector<std::vector<std::vector<std::complex<float>>>> records;
  std::size_t trailing_bytes = 0;  // bytes after the last complete record
};

/// Reads an SWD file of shape 1, 2, 4 or 5.
inline swd_file_contents read_swd(const std::string& path) {
  const auto bytes = read_bytes(path);
  byte_cursor c(bytes);
  swd_file_contents f;
  f.magic_bits = c.u32();
  f.fmt = c.i32();
  f.shp = c.i32();
  f.amp = c.i32();
  f.prog = c.text(30);
  f.date = c.text(20);
  f.nid = c.i32();
  f.cid = c.text(static_cast<std::size_t>(f.nid));
  f.grav = c.f32();
  f.lscale = c.f32();
  f.nstrip = c.i32();
  f.nsteps = c.i32();
  f.dt = c.f32();
  f.order = c.i32();
  std::size_t values = 0;
  if (f.shp == 1 || f.shp == 2) {
    f.n = c.i32();
    f.dkx = c.f32();
    // Shapes 1 and 2 hold n+1 values per array, for indices 0 through n.
    values = static_cast<std::size_t>(f.n + 1);
  } else if (f.shp == 4 || f.shp == 5) {
    f.nx = c.i32();
    f.ny = c.i32();
    f.dkx = c.f32();
    f.dky = c.f32();
    // Shapes 4 and 5 hold nx+1 rows of 2ny+1 values, so nx = ny = 4 gives 5 by 9 = 45.
    values = static_cast<std::size_t>(f.nx + 1) * static_cast<std::size_t>(2 * f.ny + 1);
  } else {
    throw std::runtime_error("unknown SWD shape");
  }
  f.has_depth = f.shp == 2 || f.shp == 5;
  if (f.has_depth) f.depth = c.f32();
  f.header_bytes = c.offset();

  // A step has four arrays when amp is below 3, else two. Each value is two floats, or 8 bytes, so
  // 45 values with amp 3 make 2 * 45 * 8 = 720 bytes.
  const std::size_t arrays = f.amp < 3 ? 4 : 2;
  const std::size_t record = arrays * values * 8;
  // Only whole records are read, and a shorter remainder ends the loop.
  while (c.left() >= record) {
    auto& step = f.records.emplace_back(arrays);
    for (auto& a : step) {
      a.resize(values);
      for (auto& v : a) {
        const float re = c.f32();
        const float im = c.f32();
        v = {re, im};
      }
    }
  }
  f.trailing_bytes = c.left();
  return f;
}

}  // namespace nerix::test
