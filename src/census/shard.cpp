/*
 * Gathers what soups produced into tallies, writes a tally with its settings as text, reads that
 * text back strictly and adds several such results into one. Tally::Add takes one soup's outcome
 * at a time; FormatShard turns the finished shard into lines closed by a digest, and ParseShard
 * accepts only text whose digest and ordering rules hold. MergeShards then joins shards that share
 * one header and whose seed ranges do not overlap. Writer and reader must agree line for line, so
 * a change to Body needs the same change in ParseShard. Failures return false with a message in
 * *error and may leave the result partly filled.
 */
#include "census/shard.h"

#include <algorithm>

#include "patterns/random_soup.h"

namespace tablife {

// Names and the root sit in lines that are split at spaces, so a space or control byte inside one
// would break the format. Bytes from 128 up fail whether char is signed (they are negative) or
// unsigned (they are not below 127).
bool IsPlainToken(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
}

namespace {

// Keeps the smallest SamplesKept distinct indices in ascending order, whatever order they arrive
// in, so merging shards in another order gives the same samples. If the limit were 3, adding 4 to
// {2, 5, 9} would give {2, 4, 5, 9} and then drop the 9.
void AddSample(std::vector<uint64_t>& samples, uint64_t index) {
  const auto at = std::lower_bound(samples.begin(), samples.end(), index);
  // A soup that holds the same object twice, or an index met again in a merge, is kept once.
  if (at != samples.end() && *at == index) return;
  samples.insert(at, index);
  if (samples.size() > SamplesKept) samples.pop_back();
}

bool AddCount(uint64_t& count, uint64_t more, const std::string& name, std::string* error) {
  // Compared by subtraction because count + more could itself wrap round. On failure the count is
  // left as it was.
  if (count > UINT64_MAX - more) {
    *error = "the count of " + name + " passes 2^64 - 1";
    return false;
  }
  count += more;
  return true;
}

}  // namespace

// A pathological soup adds only its reason and no objects. Otherwise each object adds 1 to its
// name's count, so a soup with three blocks adds 3 to the count but only one sample. When a count
// would overflow, the objects before it stay added.
bool Tally::Add(uint64_t index, const SoupOutcome& outcome, std::string* error) {
  if (outcome.pathological) {
    pathological[index] = outcome.reason;
    return true;
  }
  for (const CensusObject& object : outcome.objects) {
    NameTally& entry = names[object.name];
    if (!AddCount(entry.count, 1, object.name, error)) return false;
    AddSample(entry.samples, index);
  }
  return true;
}

// Counts add up and samples go through AddSample again, so the result holds the smallest indices
// of both sides. It does not check that the two tallies come from different soups; MergeShards
// does that with the seed ranges.
bool Tally::Merge(const Tally& other, std::string* error) {
  for (const auto& [name, entry] : other.names) {
    NameTally& into = names[name];
    if (!AddCount(into.count, entry.count, name, error)) return false;
    for (const uint64_t s : entry.samples) AddSample(into.samples, s);
  }
  for (const auto& [index, reason] : other.pathological) pathological[index] = reason;
  return true;
}

namespace {

// Ranges are half-open: {0, 100} and {200, 300} give "0-100,200-300", which is 200 soups. No
// ranges give an empty text, which ParseRanges reads back as none.
std::string RangesText(const SeedRanges& seeds) {
  std::string text;
  for (const auto& [first, end] : seeds) {
    if (!text.empty()) text += ',';
    text += std::to_string(first);
    text += '-';
    text += std::to_string(end);
  }
  return text;
}

// Appends the pieces and a newline (one append each: the compiler's
// overlap check misreads chains of string sums).
template <typename... Pieces>
void Line(std::string& text, const Pieces&... pieces) {
  (text.append(pieces), ...);
  text += '\n';
}

// Everything the digest covers, in the exact order ParseShard reads it. The names must come out in
// ascending byte order in both sections, since the reader refuses any other.
std::string Body(const Shard& shard) {
  const CensusHeader& h = shard.header;
  std::string text;
  Line(text, "@FORMAT tablife-census 1");
  Line(text, "@RULE ", h.rule);
  Line(text, "@TABLE_SHA256 ", h.tableSha256);
  Line(text, "@SYMMETRY ", h.symmetry);
  Line(text, "@WORLD ", h.world);
  Line(text, "@SOUP ", h.soup);
  Line(text, "@ROOT ", h.root);
  Line(text, "@MAX_GENERATIONS ", std::to_string(h.maxGenerations));
  Line(text, "@SEEDS ", RangesText(shard.seeds));
  Line(text, "@SOUPS ", std::to_string(shard.soups));
  Line(text, "@COUNTS");
  for (const auto& [name, entry] : shard.tally.names) Line(text, name, " ", std::to_string(entry.count));
  Line(text, "@SAMPLES");
  for (const auto& [name, entry] : shard.tally.names) {
    // One line a name: the name, then each sample index after a single space.
    text += name;
    for (const uint64_t s : entry.samples) {
      text += ' ';
      text += std::to_string(s);
    }
    text += '\n';
  }
  Line(text, "@PATHOLOGICAL");
  for (const auto& [index, reason] : shard.tally.pathological) Line(text, std::to_string(index), " ", reason);
  return text;
}

// A decimal number of at most 2^64 - 1, without signs or leading zeros.
bool ParseCount(std::string_view text, uint64_t* value) {
  // 2^64 - 1 has 20 digits, so anything longer is refused before the loop.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  // One spelling for each number: "0" passes, "07" does not.
  if (text.size() > 1 && text[0] == '0') return false;
  uint64_t v = 0;
  for (const char c : text) {
    const uint64_t digit = uint64_t(c - '0');
    // Tests whether v * 10 + digit would pass 2^64 - 1 before computing it. With v =
    // 1844674407370955161 a last digit of 5 just fits, while 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

// Accepts just the form RangesText writes for sorted, merged ranges, and leaves *seeds in that
// state. On failure *why holds the reason, and the caller adds the line number.
bool ParseRanges(std::string_view text, SeedRanges* seeds, std::string* why) {
  seeds->clear();
  if (text.empty()) return true;
  size_t start = 0;
  // Runs also when start equals the size, so that a trailing comma, as in "0-5,", yields an empty
  // range and is refused. After the last range start is one past the size and the loop ends.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view range = text.substr(start, comma - start);
    const size_t dash = range.find('-');
    uint64_t first = 0, end = 0;
    if (dash == std::string_view::npos || !ParseCount(range.substr(0, dash), &first) ||
        !ParseCount(range.substr(dash + 1), &end)) {
      *why = "a seed range is not FIRST-END";
      return false;
    }
    if (end > SoupIndexLimit) {
      *why = "a seed range passes 2^63";
      return false;
    }
    if (first >= end) {
      *why = "a seed range is empty or backwards";
      return false;
    }
    // Ranges that merely touch are refused too: "0-5,5-9" has to be written "0-9", so a set of
    // seeds has one text only.
    if (!seeds->empty() && first <= seeds->back().second) {
      *why = "the seed ranges are not sorted, apart and merged";
      return false;
    }
    seeds->emplace_back(first, end);
    start = comma + 1;
  }
  return true;
}

// The end is exclusive: for 0-100, index 99 is inside and 100 is not.
bool InRanges(const SeedRanges& seeds, uint64_t index) {
  for (const auto& [first, end] : seeds) {
    if (index >= first && index < end) return true;
  }
  return false;
}

}  // namespace

std::string FormatShard(const Shard& shard) {
  const std::string body = Body(shard);
  // The digest is taken over the body with its final newline; ParseShard has to hash exactly the
  // same bytes.
  return body + "@DIGEST " + HexOf(Sha256(body)) + "\n";
}

// Works in passes: split into lines, refuse control bytes, check the digest, then read header and
// sections in fixed order with n as the cursor. The line views point into `text`; what goes into
// *shard is copied.
bool ParseShard(std::string_view text, Shard* shard, std::string* error) {
  *shard = Shard{};
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      *error = "line " + std::to_string(lines.size() + 1) + ": the file ends inside a line (truncated)";
      return false;
    }
    lines.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
  size_t n = 0;
  // Reads n by reference, so n must stand on the offending line when this is called. It returns
  // false so that callers can return its result directly.
  const auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(n + 1) + ": " + why;
    return false;
  };
  for (n = 0; n < lines.size(); ++n) {
    for (const char c : lines[n]) {
      // The cast matters where char is signed: bytes from 128 up would otherwise be negative and
      // count as control bytes.
      if (static_cast<unsigned char>(c) < ' ' || c == 127) return fail("a control byte");
    }
  }
  // The digest first: an edited file is refused as edited.
  n = lines.empty() ? 0 : lines.size() - 1;
  if (lines.empty() || lines.back().rfind("@DIGEST ", 0) != 0) return fail("no @DIGEST line at the end (truncated)");
  // The body is all but the last line and its newline; the newline that ends the line before stays
  // in, as FormatShard hashed it.
  const size_t bodyBytes = text.size() - lines.back().size() - 1;
  if (lines.back().substr(8) != HexOf(Sha256(text.substr(0, bodyBytes)))) {
    return fail("the digest does not match the lines above it (edited or damaged)");
  }
  // The index of the @DIGEST line, where every reader below has to stop.
  const size_t last = lines.size() - 1;
  n = 0;
  // Reads "KEY value" at the cursor and moves past it. The space after the key is required, so a
  // longer key that starts the same does not match; the value may be empty.
  const auto field = [&](std::string_view key, std::string_view* value) {
    if (n >= last || lines[n].substr(0, key.size()) != key || lines[n].size() < key.size() + 1 ||
        lines[n][key.size()] != ' ') {
      return fail("expected " + std::string(key));
    }
    *value = lines[n].substr(key.size() + 1);
    ++n;
    return true;
  };
  std::string_view value;
  CensusHeader& h = shard->header;
  if (!field("@FORMAT", &value)) return false;
  // field has already moved on, so n steps back to make the message name the line just read. The
  // later value checks do the same.
  if (value != "tablife-census 1") return --n, fail("not a census file of format 1");
  if (!field("@RULE", &value)) return false;
  h.rule = value;
  if (!field("@TABLE_SHA256", &value)) return false;
  if (value.size() != 64 || value.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return --n, fail("the table's SHA-256 is not 64 hex digits");
  }
  h.tableSha256 = value;
  if (!field("@SYMMETRY", &value)) return false;
  h.symmetry = value;
  if (!field("@WORLD", &value)) return false;
  if (value != "640x478+1") return --n, fail("from another world than 640x478+1");
  h.world = value;
  if (!field("@SOUP", &value)) return false;
  h.soup = value;
  if (!field("@ROOT", &value)) return false;
  if (!IsPlainToken(value)) return --n, fail("the root is not printable text without spaces");
  h.root = value;
  if (!field("@MAX_GENERATIONS", &value)) return false;
  uint64_t number = 0;
  // Bounded by INT64_MAX because the header keeps the limit as a signed number.
  if (!ParseCount(value, &number) || number == 0 || number > uint64_t(INT64_MAX)) {
    return --n, fail("the generation limit is not a number from 1 to 2^63 - 1");
  }
  h.maxGenerations = int64_t(number);
  if (!field("@SEEDS", &value)) return false;
  std::string why;
  if (!ParseRanges(value, &shard->seeds, &why)) return --n, fail(why);
  if (!field("@SOUPS", &value)) return false;
  if (!ParseCount(value, &shard->soups)) return --n, fail("the soup count is not a number below 2^64");
  uint64_t soups = 0;
  for (const auto& [first, end] : shard->seeds) soups += end - first;  // below 2^63 each, apart: no overflow
  if (soups != shard->soups) return --n, fail("the soup count is not the size of the seed ranges");

  // A section heading has to be the whole line, with nothing after it.
  const auto section = [&](std::string_view name) {
    if (n >= last || lines[n] != name) return fail("expected " + std::string(name));
    ++n;
    return true;
  };
  if (!section("@COUNTS")) return false;
  std::string previous;
  for (; n < last && lines[n][0] != '@'; ++n) {
    const size_t space = lines[n].find(' ');
    if (space == std::string_view::npos) return fail("a count is not NAME COUNT");
    const std::string name(lines[n].substr(0, space));
    uint64_t count = 0;
    if (!IsPlainToken(name)) return fail("a name is not printable text without spaces");
    if (!ParseCount(lines[n].substr(space + 1), &count)) return fail("the count of " + name + " is not a number below 2^64");
    if (count == 0) return fail("the count of " + name + " is 0");
    // Strictly ascending order also rules out a repeated name, which would otherwise overwrite the
    // earlier count.
    if (!previous.empty() && name <= previous) return fail("the names are not sorted by their bytes, once each");
    previous = name;
    shard->tally.names[name].count = count;
  }
  if (!section("@SAMPLES")) return false;
  previous.clear();
  for (; n < last && lines[n][0] != '@'; ++n) {
    const std::string_view line = lines[n];
    const size_t space = line.find(' ');
    const std::string name(line.substr(0, space));
    const auto entry = shard->tally.names.find(name);
    if (entry == shard->tally.names.end()) return fail("samples of a name that has no count");
    if (!previous.empty() && name <= previous) return fail("the samples' names are not sorted, once each");
    previous = name;
    std::vector<uint64_t>& samples = entry->second.samples;
    // `at` stands on the space before a number. Two spaces in a row or one at the end give an
    // empty number, which ParseCount refuses; a line with no space skips the loop and fails below
    // for want of samples.
    for (size_t at = space; at != std::string_view::npos;) {
      const size_t next = line.find(' ', at + 1);
      uint64_t index = 0;
      if (!ParseCount(line.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1),
                      &index)) {
        return fail("a sample is not a soup index");
      }
      if (!InRanges(shard->seeds, index)) return fail("a sample lies outside the seed ranges");
      if (!samples.empty() && index <= samples.back()) return fail("the samples are not ascending");
      samples.push_back(index);
      at = next;
    }
    // Samples are distinct soups that each hold the object at least once, so there cannot be more
    // of them than the count: a count of 2 allows at most two.
    if (samples.empty() || samples.size() > std::min<uint64_t>(SamplesKept, entry->second.count)) {
      return fail("a name needs from 1 to " + std::to_string(SamplesKept) + " samples, no more than its count");
    }
  }
  // The loop above refuses samples without a count; this catches the reverse, a counted name that
  // has no line under @SAMPLES.
  for (const auto& [name, entry] : shard->tally.names) {
    if (entry.samples.empty()) return fail("no samples of " + name);
  }
  if (!section("@PATHOLOGICAL")) return false;
  // Tells the first entry apart, since soup 0 is a valid index and would otherwise fail the
  // comparison with before = 0.
  bool any = false;
  uint64_t before = 0;
  for (; n < last; ++n) {
    const std::string_view line = lines[n];
    const size_t space = line.find(' ');
    uint64_t index = 0;
    // Cut at the first space only, so a reason may contain spaces but may not be empty.
    if (space == std::string_view::npos || !ParseCount(line.substr(0, space), &index) || space + 1 >= line.size()) {
      return fail("a pathological soup is not INDEX REASON");
    }
    if (!InRanges(shard->seeds, index)) return fail("a pathological soup lies outside the seed ranges");
    if (any && index <= before) return fail("the pathological soups are not ascending");
    any = true;
    before = index;
    shard->tally.pathological[index] = std::string(line.substr(space + 1));
  }
  return true;
}

// names[i] labels shards[i] in the messages, so `names` needs an entry for each shard. No shards
// give an empty total and success. Tallies are added before overlaps are looked for, so after a
// failure *total must not be used.
bool MergeShards(const std::vector<Shard>& shards, const std::vector<std::string>& names, Shard* total,
                 std::string* error) {
  *total = Shard{};
  if (shards.empty()) return true;
  total->header = shards[0].header;
  // Each range carries the index of its shard, so that an overlap can be blamed on the right two
  // names after sorting.
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, size_t>> ranges;
  for (size_t i = 0; i < shards.size(); ++i) {
    const CensusHeader& a = shards[0].header;
    const CensusHeader& b = shards[i].header;
    const auto differs = [&](const char* what, const std::string& x, const std::string& y) {
      *error = names[i] + ": " + what + " " + y + " differs from " + x + " in " + names[0];
      return false;
    };
    if (a.rule != b.rule) return differs("@RULE", a.rule, b.rule);
    if (a.tableSha256 != b.tableSha256) return differs("@TABLE_SHA256", a.tableSha256, b.tableSha256);
    if (a.symmetry != b.symmetry) return differs("@SYMMETRY", a.symmetry, b.symmetry);
    if (a.world != b.world) return differs("@WORLD", a.world, b.world);
    if (a.soup != b.soup) return differs("@SOUP", a.soup, b.soup);
    if (a.root != b.root) return differs("@ROOT", a.root, b.root);
    if (a.maxGenerations != b.maxGenerations) {
      return differs("@MAX_GENERATIONS", std::to_string(a.maxGenerations), std::to_string(b.maxGenerations));
    }
    for (const auto& range : shards[i].seeds) ranges.emplace_back(range, i);
    if (!total->tally.Merge(shards[i].tally, error)) {
      *error = names[i] + ": " + *error;
      return false;
    }
    total->soups += shards[i].soups;
  }
  std::sort(ranges.begin(), ranges.end());
  for (size_t r = 0; r < ranges.size(); ++r) {
    const auto [first, end] = ranges[r].first;
    // Comparing neighbours is enough: the ranges are sorted by start and those before are already
    // known to be apart, so the previous one has the largest end. 0-10 followed by 5-8 is refused,
    // since 5 < 10.
    if (r > 0 && first < ranges[r - 1].first.second) {
      const auto& [p, q] = ranges[r - 1].first;
      *error = names[ranges[r].second] + ": seeds " + std::to_string(first) + "-" + std::to_string(end) +
               " overlap seeds " + std::to_string(p) + "-" + std::to_string(q) + " of " + names[ranges[r - 1].second];
      return false;
    }
    // Ranges that touch are joined, 0-100 and 100-200 into 0-200, because ParseRanges refuses them
    // unmerged and the total has to be readable as a shard again.
    if (!total->seeds.empty() && total->seeds.back().second == first) {
      total->seeds.back().second = end;
    } else {
      total->seeds.emplace_back(first, end);
    }
  }
  return true;
}

}  // namespace tablife
