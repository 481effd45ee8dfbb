/*
 * Makes text of unknown content fit for a message, and groups the digits of counts. Shown walks
 * the text a character at a time and asks SequenceAt whether an acceptable UTF-8 sequence begins
 * there; ShownValue and ShownPath differ only in the limit they pass.
 */
#include "io/shown_value.h"

#include <cstdint>
#include <cstdio>

namespace tablife {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when none begins there.
// C1 controls (U+0080 to U+009F) count as none: some terminals act on them.
size_t SequenceAt(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length;
  uint32_t code;
  if (lead < 0x80) return lead < 0x20 || lead == 0x7F ? 0 : 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3Fu);
  }
  // The smallest code each length may carry, which rules out overlong forms: E0 80 AF decodes to
  // 0x2F, below 0x800, and is refused.
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code <= 0x9F) return 0;
  return length;
}

// Escapes as ShownValue says, cut after `most` characters.
std::string Shown(std::string_view text, size_t most) {
  std::string shown;
  size_t characters = 0;
  // Counting goes on past the cut, so that the suffix can give the whole length. An escaped byte
  // counts as one character.
  for (size_t i = 0; i < text.size(); ++characters) {
    size_t length = SequenceAt(text, i);
    if (characters < most) {
      if (length > 0) {
        shown.append(text.substr(i, length));
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<uint8_t>(text[i]));
        shown += escaped;
      }
    }
    i += length > 0 ? length : 1;
  }
  if (characters > most) shown += "... (" + std::to_string(characters) + " characters)";
  return shown;
}

}  // namespace

std::string ShownValue(std::string_view text) { return Shown(text, ShownValueChars); }

std::string ShownPath(std::string_view path) { return Shown(path, SIZE_MAX); }

std::string WithSeparators(int64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t left = digits.size() - i;
    // For 1234567 the commas fall where 6 and 3 digits are left. The '-' test keeps -123456 from
    // becoming "-,123456".
    if (i > 0 && digits[i - 1] != '-' && left % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace tablife
