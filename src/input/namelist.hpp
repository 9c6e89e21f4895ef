#pragma once
/// Reader and writer of the namelist group HOSM, whose one item is the record NML.
///
/// The reader works on text in memory. It understands the namelist forms an input file uses:
///
///   &HOSM                         opens the group (group and key names in any letter case;
///                                 text before it, and other groups, are passed over)
///   nml%NX = 512                  an item: the record NML, "%", a key of the key table
///   nml%OUTPUT(3) = 'swd'         an array element; values after it fill the next elements
///   nml%OUTPUT(2:4) = 3*'swd'     an array section
///   nml%TIME_SERIES_SHIP_SPEED = 1.5, , 2*0.0
///                                 a value list: values separated by commas and/or blanks,
///                                 `r*c` repeats c r times, `r*` is r null values, and an empty
///                                 place between commas is a null value (the element keeps
///                                 what it holds)
///   ! comment                     from "!" to the end of the line (outside quotes)
///   /                             closes the group
///
/// Values: integers (optional sign and digits, 32-bit range); reals (integer or decimal
/// mantissa, optional exponent with e, E, d or D); logicals (an optional ".", then T or F in
/// any case, then anything up to the next separator: T, .false., tRuE, .T.); texts between
/// apostrophes or quotation marks, a doubled delimiter standing for one. A text must end on the
/// line where it starts, and a text longer than its key's declared length (trailing blanks not
/// counted) is refused rather than cut: a cut file name would name a different file.
#include <string>
#include <string_view>

#include "input/input_parameters.hpp"

namespace nerix {

/// Why a namelist read stopped.
enum class namelist_error {
  none = 0,           ///< the group was read up to its closing "/"
  malformed = 1,      ///< an item or a value that does not follow the namelist forms
  unknown_key = 2,    ///< an item that the record does not have
  text_too_long = 3,  ///< a text longer than its key's declared length
  end_of_text = -1,   ///< the text ended before the group opened, or before it closed
};

/// Outcome of `read_namelist`.
struct namelist_status {
  namelist_error error = namelist_error::none;
  /// The key concerned (upper case), when the fault lies in a key's item; empty otherwise.
  std::string key;
  /// One sentence on the fault, for the listing; empty when the read succeeded.
  std::string detail;
  /// Line of the text (from 1) on which the reader stopped.
  int line = 0;
  /// Whether the group HOSM had been opened when the reader stopped.
  bool group_opened = false;

  /// 0 for a complete read, positive for a malformed item, an unknown key or an over-long text,
  /// negative when the text ended before the group opened or closed.
  int status() const { return static_cast<int>(error); }
};

/// Reads group HOSM from `text` into `record`. Items are assigned in reading order, so a key
/// given twice keeps its last value, and keys the text does not mention keep what `record`
/// holds. On an error the items before the faulty one have been assigned.
namelist_status read_namelist(std::string_view text, namelist_record& record);

/// The namelist text of group HOSM holding all 91 keys of `record` in the order of the key
/// table, one key per line ("&HOSM", " NML%KEY = value" lines, "/"), each line ended by a line
/// feed. Texts are written between apostrophes (a contained apostrophe doubled) without their
/// blank fill, reals in their shortest exact form, logicals as T or F, and runs of equal array
/// elements as `r*value`. `read_namelist` reads it back to an equal record.
std::string write_namelist(const namelist_record& record);

}  // namespace nerix
