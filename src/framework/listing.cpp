#include "framework/listing.hpp"

#include <iostream>

namespace nerix {

bool print_unit::open(const std::string& path) {
  if (file_.is_open()) file_.close();
  file_.open(path, std::ios::out | std::ios::trunc);
  return file_.is_open();
}

void print_unit::close() {
  if (file_.is_open()) file_.close();
}

void print_unit::write(std::string_view record) {
  std::ostream& out = redirect_ ? *redirect_ : (file_.is_open() ? static_cast<std::ostream&>(file_) : std::cout);
  out << record << '\n';
}

void print_unit::flush() {
  if (redirect_) redirect_->flush();
  if (file_.is_open()) file_.flush();
  std::cout.flush();
}

print_unit& listing() {
  static print_unit unit;
  return unit;
}

}  // namespace nerix
