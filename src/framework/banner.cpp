/*
 * Builds the listing's banner page in memory on a 70-line by 131-column grid and turns it into
 * trimmed records. compose_banner picks a layout with banner_style, then draws the head section.
 * narrow_head draws the block-letter family picture or the small head, and wide_head draws the
 * picture with the name in big letters from big_letters. Later sections are placed below the line
 * the head returns: the title pieces, the labelled identity and machine block, then notes and
 * address lines. print_banner gathers the process facts with current_banner_facts and writes each
 * composed record through write_banner_line.
 */
#include "framework/banner.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "framework/dates.hpp"
#include "framework/format.hpp"
#include "framework/listing.hpp"
#include "framework/run_services.hpp"
#include "framework/system_info.hpp"
#include "framework/text.hpp"

namespace nerix {
namespace {

// ---- the family-name pictures ------------------------------------------------------------------

// "talvo" in lower-case block letters, ten rows: ascenders on rows 1 to 3, the x-height on
// rows 4 to 10.
constexpr std::array<std::array<std::string_view, 10>, 5> family_letters = {{
    {"   **    ", "   **    ", "   **    ", "*********", "   **    ", "   **    ", "   **    ", "   **    ",
     "   **  **", "    **** "},
    {"           ", "           ", "           ", " ********  ", "**      ** ", "        ** ", " ********* ",
     "**      ** ", "**     *** ", " ****** ***"},
    {"****  ", "  **  ", "  **  ", "  **  ", "  **  ", "  **  ", "  **  ", "  **  ", "  **  ", "******"},
    {"           ", "           ", "           ", "**       **", "**       **", " **     ** ", " **     ** ",
     "  **   **  ", "   ** **   ", "    ***    "},
    {"           ", "           ", "           ", "  *******  ", " **     ** ", "**       **", "**       **",
     "**       **", " **     ** ", "  *******  "},
}};

// Every family-picture row is filled to this width. The narrow gaps give 9+11+6+11+11+16 = 64
// drawn columns and the wide gaps give 66; the remaining columns are blank.
constexpr std::size_t picture_width = 100;

/// The family name drawn with the given blank columns between the letters, rows of 100
/// characters.
std::vector<std::string> family_picture(const std::array<std::size_t, 4>& gaps) {
  // There is one output row per drawing row (ten). Each row joins the five letters' pieces for
  // that row, with the gap placed before every letter except the first.
  std::vector<std::string> rows(family_letters[0].size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t l = 0; l < family_letters.size(); ++l) {
      if (l > 0) rows[r].append(gaps[l - 1], ' ');
      rows[r].append(family_letters[l][r]);
    }
    rows[r] = blank_filled(rows[r], picture_width);
  }
  return rows;
}

/// Narrow picture: 10 rows.
const std::vector<std::string>& narrow_picture() {
  // The picture is built on the first call; every later call returns the same rows.
  static const std::vector<std::string> rows = family_picture({4, 4, 4, 4});
  return rows;
}

/// Wide picture: 2 blank rows, then the same drawing with one more blank column between the
/// letters around the "l".
const std::vector<std::string>& wide_picture() {
  static const std::vector<std::string> rows = [] {
    // The two leading blank rows make the drawing land two lines lower than its placement line.
    std::vector<std::string> r(2, std::string(picture_width, ' '));
    const std::vector<std::string> drawing = family_picture({4, 5, 5, 4});
    r.insert(r.end(), drawing.begin(), drawing.end());
    return r;
  }();
  return rows;
}

// narrow_head writes this at column 33 when the style asks for the small head instead of the
// picture.
constexpr std::string_view small_head = "T  A  L  V  O";

// ---- the big-letter font -----------------------------------------------------------------------

struct glyph {
  char letter;
  std::array<std::string_view, 7> rows;  // all rows of one glyph have its width
};

// Looked up in this order; every glyph is 7 columns wide except "K", "1" (6 and 5) and ".".
constexpr std::array<glyph, 38> font = {{
    {'A', {"  ###  ", " #   # ", "#     #", "#     #", "#######", "#     #", "#     #"}},
    {'B', {"###### ", "#     #", "#     #", "###### ", "#     #", "#     #", "###### "}},
    {'C', {" ##### ", "#     #", "#      ", "#      ", "#      ", "#     #", " ##### "}},
    {'D', {"###### ", "#     #", "#     #", "#     #", "#     #", "#     #", "###### "}},
    {'E', {"#######", "#      ", "#      ", "#####  ", "#      ", "#      ", "#######"}},
    {'F', {"#######", "#      ", "#      ", "#####  ", "#      ", "#      ", "#      "}},
    {'G', {" ##### ", "#     #", "#      ", "#  ####", "#     #", "#     #", " ##### "}},
    {'H', {"#     #", "#     #", "#     #", "#######", "#     #", "#     #", "#     #"}},
    {'I', {" ##### ", "   #   ", "   #   ", "   #   ", "   #   ", "   #   ", " ##### "}},
    {'J', {"      #", "      #", "      #", "      #", "#     #", "#     #", " ##### "}},
    {'K', {"#    #", "#   # ", "#  #  ", "###   ", "#  #  ", "#   # ", "#    #"}},
    {'L', {"#      ", "#      ", "#      ", "#      ", "#      ", "#      ", "#######"}},
    {'M', {"#     #", "##   ##", "# # # #", "#  #  #", "#     #", "#     #", "#     #"}},
    {'N', {"#     #", "##    #", "# #   #", "#  #  #", "#   # #", "#    ##", "#     #"}},
    {'O', {" ##### ", "#     #", "#     #", "#     #", "#     #", "#     #", " ##### "}},
    {'P', {"###### ", "#     #", "#     #", "###### ", "#      ", "#      ", "#      "}},
    {'Q', {" ##### ", "#     #", "#     #", "#     #", "#   # #", "#    # ", " #### #"}},
    {'R', {"###### ", "#     #", "#     #", "###### ", "#   #  ", "#    # ", "#     #"}},
    {'S', {" ##### ", "#     #", "#      ", " ##### ", "      #", "#     #", " ##### "}},
    {'T', {"#######", "   #   ", "   #   ", "   #   ", "   #   ", "   #   ", "   #   "}},
    {'U', {"#     #", "#     #", "#     #", "#     #", "#     #", "#     #", " ##### "}},
    {'V', {"#     #", "#     #", "#     #", "#     #", " #   # ", "  # #  ", "   #   "}},
    {'W', {"#     #", "#  #  #", "#  #  #", "#  #  #", "#  #  #", "#  #  #", " ## ## "}},
    {'X', {"#     #", " #   # ", "  # #  ", "   #   ", "  # #  ", " #   # ", "#     #"}},
    {'Y', {"#     #", " #   # ", "  # #  ", "   #   ", "   #   ", "   #   ", "   #   "}},
    {'Z', {"#######", "     # ", "    #  ", "   #   ", "  #    ", " #     ", "#######"}},
    {'0', {"  ###  ", " #   # ", "#     #", "#     #", "#     #", " #   # ", "  ###  "}},
    {'1', {"  #  ", " ##  ", "# #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'2', {" ##### ", "#     #", "      #", " ##### ", "#      ", "#      ", "#######"}},
    {'3', {" ##### ", "#     #", "      #", " ##### ", "      #", "#     #", " ##### "}},
    {'4', {"#      ", "#    # ", "#    # ", "#    # ", "#######", "     # ", "     # "}},
    {'5', {"#######", "#      ", "#      ", "###### ", "      #", "#     #", " ##### "}},
    {'6', {" ##### ", "#     #", "#      ", "###### ", "#     #", "#     #", " ##### "}},
    {'7', {"#######", "#    # ", "    #  ", "   #   ", "  #    ", "  #    ", "  #    "}},
    {'8', {" ##### ", "#     #", "#     #", " ##### ", "#     #", "#     #", " ##### "}},
    {'9', {" ##### ", "#     #", "#     #", " ######", "      #", "#     #", " ##### "}},
    {'.', {"     ", "     ", "     ", "     ", " ### ", " ### ", " ### "}},
    {' ', {"       ", "       ", "       ", "       ", "       ", "       ", "       "}},
}};

// The scan is linear, so the first entry with the letter wins. Any character outside the table
// gives null, and big_letters then skips it.
const glyph* find_glyph(char c) {
  for (const glyph& g : font)
    if (g.letter == c) return &g;
  return nullptr;
}

// ---- layout ------------------------------------------------------------------------------------

/// Layout properties of a style.
struct style_properties {
  bool double_spacing = false;
  bool wide = false;
  bool small_head = false;
};

// The checks run in this order, so "SHORT" or "NARROW" text keeps its own layout even in batch
// mode. Only text matching none of the names falls to the batch decision. "NONE" gives no
// properties, which makes compose_banner return no records.
std::optional<style_properties> banner_style(std::string_view style, bool batch) {
  if (same_text(style, "NONE")) return std::nullopt;
  if (same_text(style, "SHORT")) return style_properties{false, false, false};
  if (same_text(style, "SHORT/SMALL")) return style_properties{false, false, true};
  if (same_text(style, "NARROW")) return style_properties{true, false, false};
  if (same_text(style, "NARROW/SMALL")) return style_properties{true, false, true};
  if (same_text(style, "LONG") || same_text(style, "WIDE") || batch)
    return style_properties{true, true, false};
  return style_properties{false, false, false};
}

/// The page: 70 lines of 131 columns, numbered from 1. Text that would fall outside the page
/// is cut off; a text placed left of column 1 starts in column 1.
class page {
 public:
  static constexpr int lines = 70;
  static constexpr int columns = 131;

  page() : rows_(lines, std::string(columns, ' ')) {}

  /// Writes `text` from `column` on, leaving the rest of the line as it is.
  void put(int line, int column, std::string_view text) {
    if (line < 1 || line > lines) return;
    column = std::max(column, 1);
    if (column > columns) return;
    const auto start = static_cast<std::size_t>(column - 1);
    // The copy is limited to what remains of the row. For example, 10 characters put at column 126
    // keep only 6 (columns 126 to 131), and the row stays 131 long.
    const std::size_t n = std::min(text.size(), rows_[line - 1].size() - start);
    rows_[line - 1].replace(start, n, text.substr(0, n));
  }
  /// Writes `text` from `column` and blanks the line from there to the page's end first.
  void put_to_end(int line, int column, std::string_view text) {
    if (line < 1 || line > lines) return;
    column = std::max(column, 1);
    if (column > columns) return;
    // The tail is replaced by the same number of blanks, so the row keeps its 131 columns before
    // put writes over it.
    rows_[line - 1].replace(static_cast<std::size_t>(column - 1), std::string::npos,
                            std::string(static_cast<std::size_t>(columns - column + 1), ' '));
    put(line, column, text);
  }
  void put_char(int line, int column, char c) {
    if (line < 1 || line > lines || column < 1 || column > columns) return;
    rows_[line - 1][static_cast<std::size_t>(column - 1)] = c;
  }
  // There is no range check, so the caller must pass a line from 1 to lines.
  const std::string& row(int line) const { return rows_[line - 1]; }

 private:
  std::vector<std::string> rows_;
};

// Returns the length without trailing blanks, as an int for the signed column arithmetic below.
int length_of(std::string_view text) { return static_cast<int>(trim_len(text)); }

/// Characters `from` (0-based) to `from + count` of `text`; empty past its end.
std::string_view piece(std::string_view text, std::size_t from, std::size_t count) {
  // substr cuts `count` at the text's end. For example, a 100-character title read from 80 for 80
  // gives 20 characters.
  return from < text.size() ? text.substr(from, count) : std::string_view{};
}

// The box is drawn with '*' on all four sides, and the corners are shared. Cells off the page are
// dropped by put_char.
void draw_box(page& p, int top, int bottom, int left, int right) {
  for (int col = left; col <= right; ++col) {
    p.put_char(top, col, '*');
    p.put_char(bottom, col, '*');
  }
  for (int line = top; line <= bottom; ++line) {
    p.put_char(line, left, '*');
    p.put_char(line, right, '*');
  }
}

/// Narrow head: the picture (or the small head), the spaced name and the title in a box.
/// Returns the line after the head section.
int narrow_head(page& p, const program_identity& id, const style_properties& s) {
  const bool ds = s.double_spacing;
  const int n = length_of(id.name);
  const std::string_view title = piece(id.title, 0, 80);
  const int t = length_of(title);
  int left = 0, right = 0, top = 0, name_line = 0;
  if (!s.small_head) {
    const std::vector<std::string>& picture = narrow_picture();
    for (std::size_t r = 0; r < picture.size(); ++r) p.put(4 + static_cast<int>(r), 7, picture[r]);
    top = ds ? 12 : 16;
    name_line = top + 2;
  } else {
    const int head_line = ds ? 6 : 5;
    p.put(head_line, 33, small_head);
    top = 3;
    name_line = head_line + (ds ? 3 : 2);
    left = 28;
    right = 51;
  }
  std::string spaced;
  // Each character is followed by a blank, so the spaced name is 2n columns wide. Starting it at
  // 40-n centres it on column 40; "NERIX" (n=5) spans 35 to 44.
  for (char c : rtrim(id.name)) {
    spaced += c;
    spaced += ' ';
  }
  p.put(name_line, 40 - n, spaced);
  // This keeps five clear columns around the spaced name. In the picture layout right is still 0,
  // so the widening always happens. With the small head, only names of 7 or more characters widen
  // the box beyond 28 to 51. For n=5 the picture layout gets a box from 30 to 49.
  if (right <= 44 + n) {
    left = 35 - n;
    right = 44 + n;
  }
  const int step = (s.small_head && ds) ? 3 : 2;
  const int title_line = name_line + step;
  p.put(title_line, 40 - t / 2, rtrim(title));
  // The same widening is done for the title centred on 40. A 20-character title covers 30 to 49
  // and needs right at 55, so the box becomes 25 to 55.
  if (right < 45 + t - t / 2) {
    left = 35 - t / 2;
    right = 45 + t - t / 2;
  }
  const int bottom = title_line + step;
  // The box is drawn only while left stays positive. A title of 70 or more characters gives left =
  // 35-35 = 0, so no box is drawn, but the name and title still are.
  if (left > 0) draw_box(p, top, bottom, left, right);
  // This leaves one blank line below the box, plus two more with double spacing.
  return bottom + 2 + (ds ? 2 : 0);
}

/// Columns of the big-letter rows in the wide layout: the widest name whose box still ends
/// inside the page.
constexpr std::size_t big_letter_width = 118;

/// Wide head: the picture, the name in big letters and the title in a double box.
int wide_head(page& p, const program_identity& id) {
  const std::vector<std::string>& picture = wide_picture();
  for (std::size_t r = 0; r < picture.size(); ++r) p.put(5 + static_cast<int>(r), 32, picture[r]);
  const big_text big = big_letters(id.name, '*', big_letter_width);
  const int w = static_cast<int>(big.used_width);
  // Only the used_width columns are copied, so the blank remainder of the big rows leaves the page
  // untouched. The rows are centred on column 65; a width of 43 starts at column 44.
  for (std::size_t r = 0; r < big.rows.size(); ++r)
    p.put(24 + static_cast<int>(r), 65 - w / 2, std::string_view(big.rows[r]).substr(0, big.used_width));
  // The box keeps seven columns of clearance on each side of the big letters. For w=43 it spans 37
  // to 94, and w=118 puts right at 131.
  int left = 58 - w / 2;
  int right = 72 + w - w / 2;
  const std::string_view title = piece(id.title, 0, 80);
  const int t = length_of(title);
  const int c = 65 - t / 2;
  p.put(33, c, rtrim(title));
  if (right < c + 6 + t) {
    left = c - 7;
    right = c + 7 + t;
  }
  if (left > 0) {
    for (int line : {20, 21, 36, 37})
      for (int col = left; col <= right; ++col) p.put_char(line, col, '*');
    for (int line = 20; line <= 37; ++line)
      for (int col : {left, left + 1, right - 1, right}) p.put_char(line, col, '*');
  }
  return 40;
}

}  // namespace

big_text big_letters(std::string_view text, char fill, std::size_t width) {
  big_text out;
  out.rows.assign(7, std::string(width, ' '));
  // p holds the left column of the next glyph. Starting at -2 makes the first character's
  // two-column gap land at column 0.
  long p = -2;
  for (char c : rtrim(text)) {
    p += 2;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const glyph* g = find_glyph(c);
    if (g == nullptr) {
      p -= 2;  // unknown characters leave no gap
      continue;
    }
    const std::size_t glyph_width = g->rows[0].size();
    // Drawing stops at the first glyph that would overflow. p already includes the gap before that
    // glyph, so used_width then counts those two columns.
    if (p + static_cast<long>(glyph_width) > static_cast<long>(width)) break;
    for (std::size_t r = 0; r < 7; ++r)
      for (std::size_t col = 0; col < glyph_width; ++col)
        if (g->rows[r][col] != ' ') out.rows[r][static_cast<std::size_t>(p) + col] = fill;
    p += static_cast<long>(glyph_width);
  }
  // Empty text, or text made only of unknown characters, leaves p at -2, which is clamped to 0.
  // For "NERIX", five 7-wide glyphs plus four gaps give 43.
  out.used_width = static_cast<std::size_t>(std::max(p, 0L));
  return out;
}

std::vector<std::string> compose_banner(const program_identity& id, std::string_view style,
                                        const banner_facts& facts) {
  const std::optional<style_properties> s = banner_style(style, facts.batch_mode);
  if (!s) return {};
  const bool ds = s->double_spacing;
  // Titles and the labelled block centre on this column. The record width is the full page in the
  // wide layout and 79 otherwise.
  const int centre = s->wide ? 65 : 40;
  const std::size_t record_width = s->wide ? 131 : 79;

  page p;
  // In double-spaced layouts the first record starts with "1".
  if (ds) p.put(1, 1, "1");
  // Each head returns its first free line, and every later section is positioned from it.
  int next = s->wide ? wide_head(p, id) : narrow_head(p, id, *s);

  // Second piece of the title, centred below the box.
  const std::string_view title2 = rtrim(piece(id.title, 80, 80));
  // The second title piece is shown only when characters 81 to 160 hold non-blank text.
  if (!title2.empty()) {
    p.put(next, centre - static_cast<int>(title2.size()) / 2, title2);
    next += (!s->wide && ds) ? 3 : 2;
  }

  // Labelled block: identity on the left, machine on the right.
  const int l0 = next + (ds ? 4 : 2);
  // The label columns come from the centre: narrow (40) gives a=3 and b=43, and wide (65) gives
  // a=16 and b=80.
  const int a = centre - centre / 2 - 17;
  const int b = centre - 17 + centre / 2;
  // The left labels are written before the right ones on each line. Writing on the right blanks
  // from b onward, so left text reaching column b is cut there.
  p.put_to_end(l0, a, "Program id   : " + id.version);
  p.put_to_end(l0 + 1, a, "Release date : " + id.release_date);
  p.put_to_end(l0 + 2, a, "Access time  : " + facts.access_date + " " + facts.access_time);
  if (!rtrim(facts.user_name).empty()) p.put_to_end(l0 + 3, a, "User id      : " + facts.user_name);
  p.put_to_end(l0, b, "Computer         : " + std::string(piece(facts.processor, 0, 25)));
  p.put_to_end(l0 + 1, b, "Impl. update     : " + id.implementation_update);
  p.put_to_end(l0 + 2, b, "Operating system : " + std::string(piece(facts.operating_system, 0, 25)));
  // The label is written with its tail blanked, and the number then goes right after the
  // 19-character label.
  p.put_to_end(l0 + 3, b, "CPU id           : ");
  p.put(l0 + 3, b + 19, fmt_i(facts.host_id, 10, 10));
  p.put_to_end(l0 + 4, b, "Installation     : " + std::string(piece(facts.installation, 0, 25)));
  int last = l0 + 4;

  const std::size_t notes_length = trim_len(id.special_notes);
  if (notes_length > 0) {
    const int head = l0 + (ds ? 7 : 6);
    p.put_to_end(head, a, "Special notes for this program version :");
    // This is ceiling division. For example, 120 characters give 3 pieces on lines head+1 to
    // head+3, and the last piece holds 20 characters.
    const std::size_t pieces = (notes_length + 49) / 50;
    for (std::size_t i = 0; i < pieces; ++i)
      p.put_to_end(head + 1 + static_cast<int>(i), a + 3, piece(id.special_notes, 50 * i, 50));
    last = head + static_cast<int>(pieces);
  }

  // The closing line counts as written even when title3 is blank and there are no addresses, so
  // the page always reaches it.
  const int closing = last + (ds ? 3 : 2);
  const std::string_view title3 = rtrim(piece(id.title, 160, 95));
  if (!title3.empty()) p.put_to_end(closing, a, title3);
  last = closing;
  // At most five address lines are shown, each cut to 50 characters.
  for (std::size_t i = 0; i < facts.local_addresses.size() && i < 5; ++i) {
    p.put_to_end(closing + 1 + static_cast<int>(i), a + 3, piece(facts.local_addresses[i], 0, 50));
    last = closing + 1 + static_cast<int>(i);
  }

  std::vector<std::string> records;
  // The page ends two lines after the last written line, capped at 70.
  const int end = std::min(last + 2, page::lines);
  for (int line = 1; line <= end; ++line) {
    // Rows are cut to the record width before trimming, so narrow layouts drop anything beyond
    // column 79.
    std::string record(rtrim(std::string_view(p.row(line)).substr(0, record_width)));
    // A blank line becomes a one-blank record, never an empty one.
    if (record.empty()) record.assign(1, ' ');
    if (facts.upper_case) upcase(record);
    records.push_back(std::move(record));
  }
  return records;
}

banner_facts current_banner_facts(bool batch) {
  const system_facts& sys = system_info();
  banner_facts facts;
  facts.user_name = sys.user_name;
  facts.batch_mode = batch;
  facts.processor = sys.processor;
  facts.operating_system = sys.operating_system;
  facts.installation = sys.installation;
  facts.host_id = sys.host_id;
  facts.upper_case = sys.upper_case;
  facts.access_date = today_long();
  facts.access_time = time_of_day();
  // Only the first `found` entries of the lookup results are copied.
  const ident_result addresses = ident_lookup("GET", "LOCAL-ADDRESSES", 5, 50, installation_idents());
  facts.local_addresses.assign(addresses.results.begin(), addresses.results.begin() + addresses.found);
  return facts;
}

void write_banner_line(bool suppress, std::string_view text) {
  if (!suppress) print_record(text);
}

void print_banner(const program_identity& identity, std::string_view style, run_services& services) {
  // The style "NONE" writes nothing, so the facts (and the batch decision) are not even asked.
  if (same_text(style, "NONE")) return;
  // Records are written in page order, none suppressed.
  for (const std::string& record :
       compose_banner(identity, style, current_banner_facts(services.batch_mode())))
    write_banner_line(false, record);
}

void print_banner(const program_identity& identity, std::string_view style) {
  // This overload uses the process-wide framework_services() as the source of the batch decision.
  print_banner(identity, style, framework_services());
}

}  // namespace nerix
