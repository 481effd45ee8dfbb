// The rule table loader fed any bytes as "life.txt". The outcome must be the
// one a plain model of the file format gives: either every entry (all below
// 128), or error 106 at the first record whose token is no number, with every
// entry before it stored. The first input byte can put a run of valid records
// in front, so that the fuzzer's bytes straddle the 32,768th record and what
// lies behind it must go unread.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/world.h"
#include "loader_support.h"
#include "io/rule_table_file.h"

namespace {

using namespace tablife;

constexpr uint8_t EndMark = 0x1A;

// The value of a token's first 32 bytes, or nothing when they are no number.
std::optional<uint32_t> TokenValue(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  const bool hex = t[0] == '$';
  if (hex) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  for (char c : t) {
    const bool digit = c >= '0' && c <= '9';
    const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(hex && hexLetter)) return std::nullopt;
  }
  while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
  if (t.size() > (hex ? 8u : 10u)) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    const unsigned digit = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    v = v * (hex ? 16 : 10) + digit;
  }
  if (!hex && v > 2147483647u) return std::nullopt;
  uint32_t value = static_cast<uint32_t>(v);
  return negative ? 0u - value : value;
}

struct Expected {
  bool ok = true;
  int failedRecord = -1;
  std::vector<uint8_t> table = std::vector<uint8_t>(RuleTableSize, 0);
};

// The model from record `first` on, which begins at byte `pos`; the records
// before it are the caller's, entered in the table already.
Expected Model(const std::string& file, int first, size_t pos, Expected e) {
  size_t end = file.find(static_cast<char>(EndMark), pos);
  if (end == std::string::npos) end = file.size();
  for (int k = first; k < RuleTableSize; ++k) {
    while (pos < end && static_cast<uint8_t>(file[pos]) <= 0x20) ++pos;
    if (pos >= end) break;  // the data has ended: every entry from here on is 0
    uint32_t value = 0;
    {
      const size_t start = pos;
      while (pos < end && static_cast<uint8_t>(file[pos]) > 0x20) ++pos;
      const size_t length = pos - start < 32 ? pos - start : 32;
      const std::optional<uint32_t> v = TokenValue(std::string_view(file).substr(start, length));
      if (!v) {
        e.ok = false;
        e.failedRecord = k;
        return e;
      }
      value = *v;
    }
    // The rest of the line: up to CR (with one LF behind it) or a lone LF.
    while (pos < end) {
      const char c = file[pos++];
      if (c == '\n') break;
      if (c == '\r') {
        if (pos < end && file[pos] == '\n') ++pos;
        break;
      }
    }
    e.table[k] = static_cast<uint8_t>((value & 0xFFu) >> 1);
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile memory;
  std::string file;
  // The valid records in front, known to the model without a look.
  Expected front;
  int records = 0;
  if (size > 0 && (data[0] & 0x80)) {
    // Valid records up to a little before the last one, CR LF or LF ends.
    records = RuleTableSize - (data[0] & 0x3F);
    const bool two = data[0] & 0x40;
    const std::string_view record = two ? "2\r\n" : "13\n";
    file.resize(size_t(records) * record.size());
    for (size_t at = 0; at < file.size(); at += record.size()) std::memcpy(&file[at], record.data(), record.size());
    std::fill(front.table.begin(), front.table.begin() + records, uint8_t(two ? 1 : 6));
  }
  const size_t frontBytes = file.size();
  if (size > 0) file.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  memory.Write(reinterpret_cast<const uint8_t*>(file.data()), file.size());

  // Exactly the table's size on the heap, so that a stray store is caught.
  std::vector<uint8_t> table(RuleTableSize, 0xEE);
  fuzz::Stopped stop{};
  const bool loaded = fuzz::RunLoader([&] { LoadRuleTable(table.data(), memory.Path()); }, &stop);
  const Expected expected = Model(file, records, frontBytes, std::move(front));

  // The first entry below `count` where the loader and the model differ.
  const auto firstDifference = [&](int count) {
    if (std::memcmp(table.data(), expected.table.data(), size_t(count)) == 0) return count;
    return static_cast<int>(std::mismatch(table.begin(), table.begin() + count, expected.table.begin()).first -
                            table.begin());
  };
  if (expected.ok) {
    FUZZ_CHECK(loaded, "stopped with %d at %04X:%04X where the file is valid", stop.number, stop.place.segment,
               stop.place.offset);
    // The model's entries are all below 128, so equal entries are too.
    const int k = firstDifference(RuleTableSize);
    FUZZ_CHECK(k == RuleTableSize, "entry %d is %d, the file says %d", k, table[k], expected.table[k]);
  } else {
    FUZZ_CHECK(!loaded, "loaded although record %d is no number", expected.failedRecord);
    FUZZ_CHECK(stop.number == ErrorInvalidNumber, "stopped with %d, not 106", stop.number);
    FUZZ_CHECK(fuzz::SamePlace(stop.place, place::RuleFileRecord), "106 reported at %04X:%04X",
               stop.place.segment, stop.place.offset);
    const int k = firstDifference(expected.failedRecord);
    FUZZ_CHECK(k == expected.failedRecord, "entry %d before the failing record %d is %d, the file says %d", k,
               expected.failedRecord, table[k], expected.table[k]);
  }
  return 0;
}
