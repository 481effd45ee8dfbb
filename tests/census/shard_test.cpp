// Census files: written and read back the same, merged in any grouping to
// the same bytes, and refused with the line and the reason when truncated,
// edited, overlapping or hostile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census/shard.h"
#include "patterns/random_soup.h"

namespace tablife {
namespace {

// Builds synthetic shards whose tallies follow from the seed number alone, so any split of a seed
// range can be compared with the whole range. Tests format such a shard to text, then parse, merge
// or damage it. Text equality stands in for comparing fields. Damaged text is made either with its
// old digest or with a fresh one, depending on which check must refuse it.
Shard Sample(uint64_t first, uint64_t end) {
  Shard shard;
  shard.header = {"B3/S23", std::string(64, 'a'), "all 8 rotations and reflections", "640x478+1", "16x16:0.5",
                  "tablife", 1000};
  shard.seeds = {{first, end}};
  shard.soups = end - first;
  std::string error;
  for (uint64_t k = first; k < end; ++k) {
    SoupOutcome outcome;
    // The remainders fix the counts that later tests spell out. For seeds 0 to 19, seeds 3, 10 and
    // 17 are pathological, leaving 17 xs4_33, 8 xp2_7 (ten odd seeds less 3 and 17) and 3 xq4_153
    // (0, 5, 15).
    if (k % 7 == 3) {
      outcome.pathological = true;
      outcome.reason = "no repeat within 1000 generations";
    } else {
      outcome.objects.push_back({"xs4_33"});
      if (k % 2) outcome.objects.push_back({"xp2_7"});
      if (k % 5 == 0) outcome.objects.push_back({"xq4_153"});
    }
    EXPECT_TRUE(shard.tally.Add(k, outcome, &error)) << error;
  }
  return shard;
}

// `text` with its digest made right again, as a forger would.
std::string Redigested(std::string text) {
  // The digest covers everything before its own line, so that line must go before hashing.
  text.erase(text.rfind("@DIGEST "));
  return text + "@DIGEST " + HexOf(Sha256(text)) + "\n";
}

TEST(Shard, RoundTripAndMergeInAnyGrouping) {
  const std::string whole = FormatShard(Sample(0, 40));
  Shard read;
  std::string error;
  ASSERT_TRUE(ParseShard(whole, &read, &error)) << error;
  EXPECT_EQ(FormatShard(read), whole);

  const std::vector<Shard> parts{Sample(30, 40), Sample(0, 10), Sample(20, 30), Sample(10, 20)};
  Shard merged;
  ASSERT_TRUE(MergeShards(parts, {"a", "b", "c", "d"}, &merged, &error)) << error;
  EXPECT_EQ(FormatShard(merged), whole);
  Shard left, right, total;
  ASSERT_TRUE(MergeShards({parts[0], parts[2]}, {"a", "c"}, &left, &error));
  ASSERT_TRUE(MergeShards({parts[3], parts[1]}, {"d", "b"}, &right, &error));
  ASSERT_TRUE(MergeShards({left, right}, {"l", "r"}, &total, &error));
  EXPECT_EQ(FormatShard(total), whole);
}

TEST(Shard, MergeRefusesOverlapsAndOtherHeaders) {
  std::string error;
  Shard merged;
  EXPECT_FALSE(MergeShards({Sample(0, 10), Sample(5, 15)}, {"a", "b"}, &merged, &error));
  EXPECT_NE(error.find("overlap"), std::string::npos) << error;
  // The seeds 10 to 19 do not overlap 0 to 9, leaving the rule as the only ground for refusal.
  Shard other = Sample(10, 20);
  other.header.rule = "B36/S23";
  EXPECT_FALSE(MergeShards({Sample(0, 10), other}, {"a", "b"}, &merged, &error));
  EXPECT_NE(error.find("@RULE"), std::string::npos) << error;
}

TEST(Shard, RefusesDamagedAndHostileFiles) {
  const std::string good = FormatShard(Sample(0, 20));
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    // `from` must occur in the good text: find would otherwise give npos and replace would throw.
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Redigested cases get past the digest check to the rule they break. The seeds case keeps a
  // length of 20, so the range still agrees with the tallies, but its end passes 2^63 =
  // 9223372036854775808.
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "truncated"},
      {"no digest", good.substr(0, good.rfind("@DIGEST")), "truncated"},
      {"edited", replaced("xs4_33 17", "xs4_33 18"), "digest"},
      {"overflowing count", Redigested(replaced("xs4_33 17", "xs4_33 18446744073709551616")), "below 2^64"},
      {"control byte", Redigested(replaced("xs4_33 17", "xs4\x01_33 17")), "control byte"},
      {"seeds past 2^63", Redigested(replaced("@SEEDS 0-20", "@SEEDS 9223372036854775800-9223372036854775820")),
       "2^63"},
      {"other world", Redigested(replaced("@WORLD 640x478+1", "@WORLD 640x480")), "another world"},
      {"unsorted names", Redigested(replaced("xp2_7 8\nxq4_153 3\nxs4_33 17", "xs4_33 17\nxp2_7 8\nxq4_153 3")),
       "sorted"},
  };
  for (const auto& c : cases) {
    Shard shard;
    std::string error;
    EXPECT_FALSE(ParseShard(c.text, &shard, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << c.what << ": " << error;
  }
}

TEST(Shard, MergedCountsThatOverflowAreRefused) {
  Shard a = Sample(0, 10), b = Sample(10, 20);
  // Seeds and headers still fit together; only the sum fails, since b adds 8 more xs4_33.
  a.tally.names["xs4_33"].count = UINT64_MAX;
  Shard merged;
  std::string error;
  EXPECT_FALSE(MergeShards({a, b}, {"a", "b"}, &merged, &error));
  EXPECT_NE(error.find("2^64"), std::string::npos) << error;
}

}  // namespace
}  // namespace tablife
