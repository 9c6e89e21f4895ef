/*
 * Builds the key table from the NERIX_HOSM_KEYS list, one row per key with its name, kind, text
 * length, element count and a function that returns the key's first element in a record. Array
 * keys take the kind of their elements.
 */
#include "input/input_parameters.hpp"

#include <array>

#include "framework/text.hpp"

namespace nerix {
namespace {

#define NERIX_KEY_KIND_real key_kind::real
#define NERIX_KEY_KIND_integer key_kind::integer
#define NERIX_KEY_KIND_logical key_kind::logical
#define NERIX_KEY_KIND_text key_kind::text
#define NERIX_KEY_KIND_reals key_kind::real
#define NERIX_KEY_KIND_texts key_kind::text
#define NERIX_KEY_ADDRESS_real(NAME) &r.NAME
#define NERIX_KEY_ADDRESS_integer(NAME) &r.NAME
#define NERIX_KEY_ADDRESS_logical(NAME) &r.NAME
#define NERIX_KEY_ADDRESS_text(NAME) &r.NAME
#define NERIX_KEY_ADDRESS_reals(NAME) r.NAME.data()
#define NERIX_KEY_ADDRESS_texts(NAME) r.NAME.data()
#define NERIX_KEY_ROW(kind, NAME, length, count, value)                     \
  key_info{#NAME, NERIX_KEY_KIND_##kind, length, count,                     \
           [](namelist_record& r) -> void* { return NERIX_KEY_ADDRESS_##kind(NAME); }},

const std::array key_table{NERIX_HOSM_KEYS(NERIX_KEY_ROW)};

// Adding or removing a key in NERIX_HOSM_KEYS means changing this count.
static_assert(key_table.size() == 91, "group HOSM has 91 keys");

}  // namespace

std::span<const key_info> hosm_keys() { return key_table; }

const key_info* find_key(std::string_view name) {
  // Every name in the key list is written in upper case, so upcasing the wanted name makes the
  // match ignore letter case.
  const std::string wanted = upcased(name);
  for (const key_info& k : key_table)
    if (k.name == wanted) return &k;
  return nullptr;
}

}  // namespace nerix
