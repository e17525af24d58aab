// The line-diff floor for unlike texts: the length of a longest common subsequence of two line
// lists, computed by the bit-parallel row recurrence (one machine word holds 64 cells of a row
// of the table), which any minimal line diff must in effect find. No Node header.
#pragma once

#include <cstdint>
#include <string_view>

namespace bench_floor {

// The number of lines of a longest common subsequence of the lines of `old_text` and
// `new_text`, cut at line feeds as the module cuts them (the empty text has no lines).
std::uint64_t lcs_length(std::string_view old_text, std::string_view new_text);

}  // namespace bench_floor
