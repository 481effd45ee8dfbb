// A value someone gave, as an error message shows it back to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tablife {

// Values longer than this many characters are cut short in messages.
inline constexpr size_t ShownValueChars = 60;

// `text` fit to stand in a message: as given, but with control characters
// (which a terminal would act on) and bytes that are not UTF-8 written as
// \xNN, and past ShownValueChars characters cut short with "..." and its
// whole length, "B3/S23xxxx... (100006 characters)".
std::string ShownValue(std::string_view text);

// A file's name escaped as ShownValue escapes, never cut short: a path in a
// message must stay whole to be found.
std::string ShownPath(std::string_view path);

// 1234567 as "1,234,567": counts as people read them.
std::string WithSeparators(int64_t n);

}  // namespace tablife
