#pragma once
/// The banner: the header page at the top of every listing file.
///
/// A picture of the family name, a box with the program's name and title, and a block of
/// labelled lines (program id, release date, access time, user, computer, operating system,
/// host identifier, installation), then optional notes and installation address lines. The page
/// is composed in memory and written record by record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nerix {

class run_services;

/// The program's identity as the banner shows it (texts without their blank fill).
struct program_identity {
  std::string name;                   ///< e.g. "NERIX" (at most 30 characters)
  std::string title;                  ///< shown in pieces of columns 1-80, 81-160 and 161-255
  std::string version;                ///< e.g. "2.0-06"
  std::string implementation_update;  ///< may be blank
  std::string special_notes;          ///< may be blank; printed in pieces of 50 characters
  std::string release_date;           ///< e.g. "05-MAR-2024"
};

/// Everything the banner shows besides the identity.
struct banner_facts {
  std::string user_name;                     ///< blank leaves out the "User id" line
  bool batch_mode = false;                   ///< decides the layout of an unknown style text
  std::string processor;                     ///< processor type text
  std::string operating_system;              ///< operating-system text
  std::string installation;                  ///< installation text
  std::int32_t host_id = 0;                  ///< printed as ten digits
  bool upper_case = false;                   ///< print the whole page in upper case
  std::string access_date;                   ///< DD-MMM-YYYY
  std::string access_time;                   ///< hh:mm:ss
  std::vector<std::string> local_addresses;  ///< installation address lines (at most 5)
};

/// The facts of this process now: user and machine from `system_info`, today's date and time
/// from the clock, the installation's address lines, and the given batch decision.
banner_facts current_banner_facts(bool batch_mode);

/// The banner's records in the layout chosen by `style`: "SHORT", "SHORT/SMALL", "NARROW",
/// "NARROW/SMALL", "LONG" or "WIDE" (compared exactly); any other text is "LONG" in batch mode
/// and "SHORT" otherwise; "NONE" gives no records. Each record is the line's text without
/// trailing blanks (a blank line is one blank), at most 79 characters in the narrow layouts and
/// 131 in the wide one.
std::vector<std::string> compose_banner(const program_identity& identity, std::string_view style,
                                        const banner_facts& facts);

/// Writes the banner of `style` on the listing with the facts of this process; the batch
/// decision comes from `services` (asked only when the style is not "NONE").
void print_banner(const program_identity& identity, std::string_view style, run_services& services);
/// The same with the process-wide run services.
void print_banner(const program_identity& identity, std::string_view style);

/// Writes `text` as one record on the listing unless `suppress` is set.
void write_banner_line(bool suppress, std::string_view text);

/// Seven rows of big letters drawn with `fill`, and the number of columns they use.
struct big_text {
  std::vector<std::string> rows;  ///< 7 rows of the requested width
  std::size_t used_width = 0;
};

/// Draws the trimmed `text` in the 7-row big-letter font (A to Z, 0 to 9, "." and blank; lower
/// case is drawn as upper case), glyphs separated by two blank columns, into rows of `width`
/// columns. A character outside the font is left out without a gap; drawing stops at the first
/// glyph that does not fit.
big_text big_letters(std::string_view text, char fill, std::size_t width);

}  // namespace nerix
