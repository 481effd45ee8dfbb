// The rule table loader against real files: the number syntax, the layout of
// records and lines, and the stops.
#include "io/rule_table_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/world.h"
#include "io/io_check.h"
#include "support/temp_dir.h"
#include "support/test_support.h"

namespace tablife {
namespace {

using namespace std::string_literals;
using ScratchDir = testing::TempDir;
using test::Stop;
using test::StopOf;

constexpr Stop InvalidNumber{ErrorInvalidNumber, place::RuleFileRecord};
constexpr uint8_t Untouched = 0xEE;  // never a loaded entry (those are 0..127)

struct Loaded {
  std::vector<uint8_t> table;
  std::optional<Stop> stop;
};

// The load through the stop; the load that reports instead must find the
// same and leave the same table, so every case checks both.
Loaded Load(const std::string& path) {
  Loaded out{std::vector<uint8_t>(RuleTableSize, Untouched), std::nullopt};
  out.stop = StopOf([&] { LoadRuleTable(out.table.data(), path.c_str()); });
  std::vector<uint8_t> table(RuleTableSize, Untouched);
  IoFailure failure;
  const bool loaded = TryLoadRuleTable(table.data(), path.c_str(), &failure);
  EXPECT_EQ(loaded, !out.stop) << path;
  if (out.stop) {
    EXPECT_EQ((Stop{failure.number, failure.place}), *out.stop) << path;
  }
  EXPECT_EQ(table, out.table) << path;
  EXPECT_EQ(pendingIoError, 0) << "a reported error is left pending";
  return out;
}

// `expected` followed by zeros up to the table's size.
std::vector<uint8_t> Entries(std::vector<uint8_t> expected) {
  expected.resize(RuleTableSize, 0);
  return expected;
}

// `count` records with values of 1 to 3 digits, and the entries they give.
struct Records {
  std::string text;
  std::vector<uint8_t> entries;
};
Records MakeRecords(int count, const std::string& lineEnd) {
  Records r;
  for (int k = 0; k < count; ++k) {
    const int value = (k * 37 + 11) % 256;
    r.text += std::to_string(value) + lineEnd;
    r.entries.push_back(static_cast<uint8_t>(value >> 1));
  }
  return r;
}

TEST(RuleTableFileTest, TokensGiveTheirEntries) {
  struct Case {
    std::string token;
    int entry;  // -1: invalid, the load stops with 106 at this record
  };
  const Case cases[] = {
      {"6", 3}, {"+6", 3}, {"0006", 3},
      {"$E", 7}, {"$e", 7}, {"$0000000E", 7}, {"$000000000000E", 7},
      {"255", 127}, {"256", 0}, {"258", 1},
      {"-1", 127}, {"-$1", 127}, {"$FFFFFFFF", 127},
      // The low byte of -6 is $FA: a shift that kept the sign would give $FD.
      {"-6", 125},
      {"2147483647", 127}, {"-2147483647", 0}, {"$7FFFFFFF", 127},
      {"$80000000", 0}, {"-$80000000", 0}, {"+$10", 8}, {"-0", 0},
      {"2147483648", -1}, {"-2147483648", -1}, {"99999999999", -1},
      {"$100000000", -1}, {"$0100000000", -1},
      {"+", -1}, {"-", -1}, {"$", -1}, {"-$", -1}, {"$G", -1}, {"$-1", -1},
      {"7.0", -1}, {"1e3", -1}, {"7x", -1}, {"--7", -1}, {"+-7", -1}, {";7", -1},
      {"0x10", -1}, {"7\x7F", -1}, {"\xA0" "7", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("token \"" + c.token + "\"");
    ScratchDir dir;
    // The token is the middle one of three records.
    const Loaded got = Load(dir.Write("life.txt", "4\r\n" + c.token + "\r\n6\r\n"));
    if (c.entry < 0) {
      EXPECT_EQ(got.stop, InvalidNumber);
      EXPECT_EQ(got.table[0], 2);
      EXPECT_EQ(got.table[2], Untouched) << "the load went on behind the invalid token";
    } else {
      EXPECT_EQ(got.stop, std::nullopt);
      EXPECT_EQ(got.table, Entries({2, static_cast<uint8_t>(c.entry), 3}));
    }
  }
}

TEST(RuleTableFileTest, LineEndsAndLayout) {
  const Records crlf = MakeRecords(RuleTableSize, "\r\n");
  const Records cr = MakeRecords(RuleTableSize, "\r");
  const Records lf = MakeRecords(RuleTableSize, "\n");
  const Records first20000 = MakeRecords(20000, "\r\n");
  const std::string zeros32(32, '0');
  std::string junk;
  for (int i = 0; i < 1000; ++i) junk += "not a number\r\n";

  struct Case {
    const char* name;
    std::string text;
    std::vector<uint8_t> entries;  // the rest are 0
    int failingRecord;             // -1: no stop; else 106 at that record
  };
  const Case cases[] = {
      {"CR LF, a full table", crlf.text, crlf.entries, -1},
      {"CR alone ends a line", cr.text, cr.entries, -1},
      // With Unix line ends every record must still be read.
      {"LF alone ends a line", lf.text, lf.entries, -1},
      {"LF CR and CR CR LF", "2\n\r4\r\r\n6", {1, 2, 3}, -1},
      {"blank and space-only lines are no records", "2\r\n\r\n \t \r\n\n\r\r\n\t4\r\n", {1, 2}, -1},
      {"control bytes separate", "\x00\x01\x1F 2\x00rest\r\n\x0B\x0C" "4\r\n"s, {1, 2}, -1},
      {"text and numbers behind a number are ignored", "2 more text 98\r\n4\tlabel\r\n6\r\n", {1, 2, 3}, -1},
      {"the last token ends the file", "2\r\n4", {1, 2}, -1},
      {"text as the first token", "2\r\nrule\r\n4\r\n", {1}, 1},
      {"letters directly behind a number", "2\r\n4abc\r\n", {1}, 1},
      {"a point directly behind a number", "2\r\n3.5\r\n", {1}, 1},
      // Nothing behind the end mark is read, not even an invalid token.
      {"end mark at the start of a line", "2\r\n4\r\n\x1A" "6\r\nzzz\r\n", {1, 2}, -1},
      {"end mark right behind a token", "2\r\n4\x1A" "6\r\n8\r\n", {1, 2}, -1},
      {"end mark in the rest of a line", "2 text\x1A\r\n6\r\n", {1}, -1},
      {"end mark first", "\x1A" "2\r\n", {}, -1},
      {"byte-order mark", "\xEF\xBB\xBF" "2\r\n4\r\n", {}, 0},
      // Only the first 32 bytes of a token are converted.
      {"32 zeros and letters", zeros32 + "abc\r\n4\r\n", {0, 2}, -1},
      {"32 zeros and a digit", zeros32 + "7\r\n4\r\n", {0, 2}, -1},
      {"31 zeros, a digit and letters", zeros32.substr(1) + "7abc\r\n4\r\n", {3, 2}, -1},
      {"fewer records", "2\r\n4\r\n", {1, 2}, -1},
      {"empty file", "", {}, -1},
      {"records behind the last are never read", crlf.text + junk, crlf.entries, -1},
      {"a record deep in the file fails", first20000.text + "12z\r\n" + crlf.text, first20000.entries, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const Loaded got = Load(dir.Write("life.txt", c.text));
    if (c.failingRecord < 0) {
      EXPECT_EQ(got.stop, std::nullopt);
      EXPECT_EQ(got.table, Entries(c.entries));
    } else {
      EXPECT_EQ(got.stop, InvalidNumber);
      ASSERT_EQ(c.entries.size(), static_cast<size_t>(c.failingRecord));
      EXPECT_TRUE(std::equal(c.entries.begin(), c.entries.end(), got.table.begin()))
          << "the entries before the failing record are not all stored";
      EXPECT_TRUE(std::all_of(got.table.begin() + c.failingRecord + 1, got.table.end(),
                              [](uint8_t e) { return e == Untouched; }))
          << "the load went on behind the failing record";
    }
  }
}

TEST(RuleTableFileTest, FailedOpenAndRead) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "life.txt");
  EXPECT_EQ(Load((dir.path() / "missing.txt").string()).stop, (Stop{ErrorFileNotFound, place::RuleFileOpen}));
  EXPECT_EQ(Load((dir.path() / "life.txt").string()).stop, (Stop{ErrorAccessDenied, place::RuleFileOpen}));
  // This file opens, but reading its offset 0 (an unmapped address) fails:
  // the record reports the read's own number.
  EXPECT_EQ(Load("/proc/self/mem").stop, (Stop{ErrorNumberFromErrno(EIO), place::RuleFileRecord}));
}

TEST(RuleTableFileTest, ReadOnlyFileLoads) {
  ScratchDir dir;
  const std::string path = dir.Write("life.txt", "6\r\n8\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // In a child without write access to the file; the default stop exits with
  // the error number.
  EXPECT_EXIT(
      {
        if (!test::DropPrivileges() || ::open(path.c_str(), O_RDWR) >= 0) ::_exit(test::NoReadOnlyFile);
        uint8_t table[RuleTableSize];
        LoadRuleTable(table, path.c_str());
        ::_exit(table[0] == 3 && table[1] == 4 && table[2] == 0 ? 0 : test::WrongContent);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tablife
