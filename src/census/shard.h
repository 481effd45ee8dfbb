// Census files: line-based text, exact and mergeable. A header that names
// what was counted (format, rule, table, symmetries, world, soups, root,
// limit), the soups counted as sorted half-open ranges, the counts by name,
// the smallest soups that made each name, the soups given up and why, and
// the SHA-256 of every line before the last. Nothing in it depends on the
// machine, the time or the number of threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "census/census.h"

namespace tablife {

// Sample soups kept per name: the smallest indices that made it.
inline constexpr size_t SamplesKept = 8;
// Soup indices are below 2^63.
inline constexpr uint64_t SoupIndexLimit = uint64_t(1) << 63;

struct NameTally {
  uint64_t count = 0;
  std::vector<uint64_t> samples;  // ascending, at most SamplesKept
};

// What soups made: counts and samples by name (ordered by the name's bytes),
// pathological soups by index.
struct Tally {
  std::map<std::string, NameTally> names;
  std::map<uint64_t, std::string> pathological;
  // Adds soup `index`'s outcome. False, with why, when a count would pass
  // 2^64 - 1.
  bool Add(uint64_t index, const SoupOutcome& outcome, std::string* error);
  bool Merge(const Tally& other, std::string* error);
};

struct CensusHeader {
  std::string rule;         // as identify names it, or "none"
  std::string tableSha256;  // hex of the table's 32,768 entries
  std::string symmetry;
  std::string world = "640x478+1";
  std::string soup;  // "16x16:0.5"
  std::string root;
  int64_t maxGenerations = 0;
  bool operator==(const CensusHeader&) const = default;
};

using SeedRanges = std::vector<std::pair<uint64_t, uint64_t>>;  // [first, end), sorted, apart

struct Shard {
  CensusHeader header;
  SeedRanges seeds;
  uint64_t soups = 0;
  Tally tally;
};

std::string FormatShard(const Shard& shard);
// Reads a census file; false with "line N: REASON" when it is truncated,
// edited (the digest does not match), malformed or hostile.
bool ParseShard(std::string_view text, Shard* shard, std::string* error);
// One shard of all of `shards`, whose headers must agree and whose seed
// ranges must not overlap.
bool MergeShards(const std::vector<Shard>& shards, const std::vector<std::string>& names, Shard* total,
                 std::string* error);

// Whether `text` may be a name or a root: printable ASCII, no spaces.
bool IsPlainToken(std::string_view text);

}  // namespace tablife
