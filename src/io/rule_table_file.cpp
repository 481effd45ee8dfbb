#include "io/rule_table_file.h"

#include <cstring>

#include "core/world.h"
#include "io/file_reader.h"
#include "io/io_check.h"

namespace tablife {

namespace {

constexpr int EndMark = 0x1A;  // Ctrl-Z: the data ends here; never consumed
constexpr int RetainedBytes = 32;

bool IsSeparator(int b) { return b >= 0 && b <= 0x20 && b != EndMark; }
bool IsTokenByte(int b) { return b >= 0x21; }

int HexDigit(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

// The value of a token's retained bytes, or false when they are no number.
bool ConvertToken(const uint8_t* tok, int n, uint32_t& value) {
  int i = 0;
  bool negative = false;
  if (i < n && (tok[i] == '+' || tok[i] == '-')) negative = tok[i++] == '-';
  if (i == n) return false;
  uint64_t v = 0;
  if (tok[i] == '$') {
    if (++i == n) return false;
    for (; i < n; ++i) {
      const int d = HexDigit(tok[i]);
      if (d < 0 || (v & 0xF0000000u) != 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
  } else {
    for (; i < n; ++i) {
      if (tok[i] < '0' || tok[i] > '9') return false;
      v = v * 10 + (tok[i] - '0');
      if (v > 2147483647u) return false;
    }
  }
  value = static_cast<uint32_t>(v);
  if (negative) value = 0u - value;
  return true;
}

class RuleTextReader {
 public:
  explicit RuleTextReader(FileReader& file) : file_(file) {}

  // The next record's value; 0 once the data has ended.
  uint32_t ReadInteger() {
    int b = file_.Peek();
    while (IsSeparator(b)) {
      file_.Advance();
      b = file_.Peek();
    }
    if (!IsTokenByte(b)) return 0;  // end mark, end of file or failed read

    uint8_t retained[RetainedBytes];
    int n = 0;
    while (IsTokenByte(b)) {
      if (n < RetainedBytes) retained[n++] = static_cast<uint8_t>(b);
      file_.Advance();
      b = file_.Peek();
    }
    if (pendingIoError != 0) return 0;
    uint32_t value = 0;
    if (!ConvertToken(retained, n, value)) {
      pendingIoError = ErrorInvalidNumber;
      return 0;
    }
    return value;
  }

  // Whether the data has ended (the end of the file or the end mark) before
  // the next record's token: every record from here on reads 0, and nothing
  // more is read.
  bool Ended() {
    int b = file_.Peek();
    while (IsSeparator(b)) {
      file_.Advance();
      b = file_.Peek();
    }
    return !IsTokenByte(b) && pendingIoError == 0;
  }

  // Consumes the rest of the line. CR, CR LF and a lone LF all end a line: a
  // file with Unix line ends must not lose every entry behind the first.
  void SkipLine() {
    if (pendingIoError != 0) return;
    for (int b = file_.Peek(); b >= 0 && b != EndMark; b = file_.Peek()) {
      file_.Advance();
      if (b == '\n') return;
      if (b == '\r') {
        if (file_.Peek() == '\n') file_.Advance();
        return;
      }
    }
  }

 private:
  FileReader& file_;
};

// The load, with `check` after each step as the caller's failure handling
// wants it: it stops the process, or it returns false and the load ends there.
template <typename Check>
bool Load(uint8_t* table, const char* path, Check check) {
  FileReader file;
  file.Open(path);
  if (!check(place::RuleFileOpen)) return false;
  RuleTextReader reader(file);
  for (int k = 0; k < RuleTableSize; ++k) {
    if (reader.Ended()) {
      std::memset(table + k, 0, static_cast<size_t>(RuleTableSize - k));
      break;
    }
    // Stored, checked, then shifted: a record that fails leaves its unshifted
    // low byte in the table, as a read into the entry and a check after it do.
    table[k] = static_cast<uint8_t>(reader.ReadInteger() & 0xFFu);
    reader.SkipLine();
    if (!check(place::RuleFileRecord)) return false;
    table[k] = static_cast<uint8_t>(table[k] >> 1);
  }
  file.Close();
  return check(place::RuleFileClose);
}

}  // namespace

void LoadRuleTable(uint8_t* table, const char* path) {
  // The stop comes with the file still open, as the process ends there.
  Load(table, path, [](ErrorPlace place) {
    CheckIo(place);
    return true;
  });
}

bool TryLoadRuleTable(uint8_t* table, const char* path, IoFailure* failure) {
  *failure = IoFailure{};
  return Load(table, path, [failure](ErrorPlace place) { return CheckIoInto(place, failure); });
}

}  // namespace tablife
