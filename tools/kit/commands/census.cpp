// tablife-kit census: what a rule makes, counted over many soups; merging
// census files; reporting one.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "census/apgcode.h"
#include "census/census.h"
#include "census/shard.h"
#include "commands/command.h"
#include "io/input_file.h"
#include "io/shown_value.h"
#include "patterns/writers.h"
#include "patterns/random_soup.h"
#include "rules/identify.h"
#include "rules/rule_string.h"
#include "sim/load_errors.h"

namespace tablife::kit {
namespace {

std::string Help() {
  return
    "Runs soups SEED (from --first K, default 0, N of them) of rule RULE (a rule\n"
    "table file, a rule string, or by default life.txt) each until its world\n"
    "repeats (found exactly, as 'run --until-cycle' finds it) or until\n"
    "--max-generations M (default 100000) pass, when the soup is listed as\n"
    "pathological with its reason. The settled world is separated into objects:\n"
    "groups of live cells that never come within the rule's reach of each other,\n"
    "each run alone for the world's period and confirmed to repeat as it does in\n"
    "the whole, then classified (still life, oscillator, spaceship) and named: the\n"
    "apgcode (xs4_33 block, xp2_7 blinker, xq4_153 glider), the smallest over the\n"
    "rule's symmetries and the object's phases.\n"
    "\n"
    "Soup k is made from the SHA-256 of ROOT (--root, default 'tablife') followed\n"
    "by the decimal k. --soup 16x16:0.5 (the default): the 16 x 16 soup apgsearch\n"
    "makes from that digest, in the middle of an empty world ('pattern soup:ID'\n"
    "makes it); a spaceship that leaves is counted and taken out once it is alone\n"
    "and its period and step are confirmed, so that it never comes back around the\n"
    "world; a soup that reaches the world's edge is pathological. Another density\n"
    "draws the 256 cells from a SplitMix generator seeded with the digest's first\n"
    "8 bytes. --soup world:D: every world cell, drawn so; nothing is taken out.\n"
    "--jobs J runs J threads (default: the cores); the file is the same for every J.\n"
    "\n"
    "The census file (-o, default standard output) is text: @FORMAT, @RULE (as\n"
    "'identify' names it), @TABLE_SHA256, @SYMMETRY, @WORLD, @SOUP, @ROOT,\n"
    "@MAX_GENERATIONS, @SEEDS (half-open ranges), @SOUPS, then @COUNTS (NAME COUNT,\n"
    "by the names' bytes), @SAMPLES (per name the 8 smallest soups that made it),\n"
    "@PATHOLOGICAL (INDEX REASON) and @DIGEST, the SHA-256 of every line above it.\n"
    "A pathological soup adds no counts. Rates go to standard error.\n"
    "\n"
    "'census merge' adds census files whose headers agree and whose seed ranges do\n"
    "not overlap: the same bytes as one run over all their soups. A file that is\n"
    "truncated, edited, from another rule, table or world, or hostile is refused\n"
    "with its line and the reason, and nothing is written.\n"
    "\n"
    "'census report' lists the objects by count, with their share against the\n"
    "commonest and their class; --sample NAME writes the smallest soup that made\n"
    "NAME as RLE (-o, default standard output); --png DIR draws each of the first\n"
    "20 objects (--pictures N) from its name, one NAME.png each in DIR (made when\n"
    "missing), at a scale that shows small objects.\n"
    "\n"
    "examples:\n"
    "  tablife-kit census B3/S23 --soups 10000 -o life.census\n"
    "  tablife-kit census B3/S23 --soups 5000 --first 5000 -o b.census\n"
    "  tablife-kit census merge a.census b.census -o total.census\n"
    "  tablife-kit census report total.census\n"
    "  tablife-kit census report total.census --png pictures\n"
  ;
}

// 1 GiB, the limit ReadCensusFile hands to ReadUpTo when it takes a census file into memory.
constexpr size_t MaxCensusFileBytes = size_t(1) << 30;

// lstat does not follow links, so a dangling symbolic link counts as existing. Census then takes
// the name for a table file and does not try it as a rule string.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Reads and parses one census file into `shard`. It reports a failure itself, so Merge and Report
// just return ExitBadInput when it gives false.
bool ReadCensusFile(const std::string& path, Shard* shard) {
  InputFile file;
  std::string bytes, error;
  if (!file.Open(path, &error) || !file.ReadUpTo(MaxCensusFileBytes, &bytes, &error)) {
    Complain(error);
    return false;
  }
  if (!ParseShard(bytes, shard, &error)) {
    Complain(ShownValue(path) + ": " + error + "; nothing written");
    return false;
  }
  return true;
}

// Parses all the files before adding them up, and writes in the last step alone, so a bad file or
// a failed merge leaves the output untouched. The file names go to MergeShards in the same order
// as their shards.
int Merge(const Arguments& args) {
  std::vector<std::string> positional;
  std::optional<std::string> output;
  CLI::App app;
  app.add_option("-o", output);
  if (const auto status = ParseOptions(app, args, CensusCommand, &positional)) return *status;
  if (positional.empty()) return Usage("census merge needs census FILES", CensusCommand);
  std::vector<Shard> shards(positional.size());
  for (size_t i = 0; i < positional.size(); ++i) {
    if (!ReadCensusFile(positional[i], &shards[i])) return ExitBadInput;
  }
  Shard total;
  std::string error;
  if (!MergeShards(shards, positional, &total, &error)) {
    Complain(error + "; nothing written");
    return ExitBadInput;
  }
  return Emit(output, FormatShard(total));
}

// Reads class and period off the name: in "xp2_7" the underscore is at 3, so one character from
// position 2 gives "2" and the result is "oscillator p2". The name needs at least two characters,
// or substr throws.
std::string ClassOf(const std::string& name) {
  const size_t underscore = name.find('_');
  const std::string period = name.substr(2, underscore == std::string::npos ? std::string::npos : underscore - 2);
  if (name.rfind("xs", 0) == 0) return "still life";
  if (name.rfind("xp", 0) == 0) return "oscillator p" + period;
  if (name.rfind("xq", 0) == 0) return "spaceship p" + period;
  return "other";
}

// A 16 x 16 soup as RLE.
std::string SoupRle(const Plane& plane, const std::string& rule, const std::string& name) {
  // Works in two passes: first the whole pattern as one string of run-length tags, then the line
  // breaks, so that the encoding need not know about line lengths.
  std::string rle = "#C soup " + name + "\nx = 16, y = 16, rule = " + rule + "\n";
  std::string body;
  // A count of 1 is left implicit, and a count of 0 writes nothing, which is what a live first row
  // needs when no row end is pending.
  const auto run = [&](int count, char tag) {
    if (count == 0) return;
    if (count > 1) body += std::to_string(count);
    body += tag;
  };
  // Rows end with '$', as many as there are rows to the next live one.
  int pending = 0;
  for (int y = 0; y < 16; ++y) {
    const int row = 232 + y;  // the soup's top row, Golly's y = -8
    std::vector<std::pair<bool, int>> runs;
    for (int x = 0; x < 16; ++x) {
      const int column = 312 + x;  // Golly's x = -8
      // The leftmost cell of a byte is its highest bit: column 312 is bit 7 of byte 39 in the row,
      // column 327 is bit 0 of byte 40.
      const bool on = (plane[size_t(row) * RowBytes + size_t(column / 8)] >> (7 - column % 8)) & 1;
      if (!runs.empty() && runs.back().first == on) {
        ++runs.back().second;
      } else {
        runs.emplace_back(on, 1);
      }
    }
    // Dead cells at the end of a row are not written. A wholly dead row is a single dead run, so
    // it ends up with no text at all and is counted as pending below.
    if (!runs.empty() && !runs.back().first) runs.pop_back();
    std::string rowText;
    for (const auto& [on, length] : runs) {
      if (length > 1) rowText += std::to_string(length);
      rowText += on ? 'o' : 'b';
    }
    if (rowText.empty()) {
      ++pending;
      continue;
    }
    // Live rows 0 and 3 show the count: row 0 leaves pending at 1, the dead rows 1 and 2 raise it
    // to 3, and row 3 is preceded by "3$". Dead rows above the first live one are written the same
    // way, while those below the last are never flushed, so an empty soup is just "!".
    run(pending, '$');
    body += rowText;
    pending = 1;
  }
  body += '!';
  // Wrap at 70 columns, at tag boundaries.
  std::string wrapped;
  size_t column = 0;
  for (size_t i = 0; i < body.size();) {
    size_t j = i;
    while (j < body.size() && std::isdigit(static_cast<unsigned char>(body[j]))) ++j;
    // A token is the digits of a count with the tag after them, such as "12b", and a line break
    // must not fall inside it. The closing '!' guarantees that a tag follows, so body[j] exists
    // here.
    const std::string token = body.substr(i, j + 1 - i);
    if (column + token.size() > 70) {
      wrapped += '\n';
      column = 0;
    }
    wrapped += token;
    column += token.size();
    i = j + 1;
  }
  return rle + wrapped + "\n";
}

// A picture of the object `name` names, drawn from its cells with a cell's
// margin around them, the scale the largest that keeps it within 256 pixels.
bool ObjectPng(const std::string& name, std::string* png, std::string* error) {
  // The decoding limits are two less than the world in both directions, which leaves room for the
  // margin of one cell on either side of the object.
  DecodedApgCode decoded;
  if (!DecodeApgCode(name, &decoded, error, WorldColumns - 2, WorldRows - 2)) return false;
  const Box box = BoxOf(decoded.cells);
  // With right as the last live column, a block two cells wide has right = 1 and gets 4 columns:
  // itself and one on either side. The max keeps a negative edge from making the picture smaller
  // than 3 x 3.
  const int columns = std::max(box.right, 0) + 3, rows = std::max(box.bottom, 0) + 3;
  Plane plane(PlaneBytes, 0);
  for (const Cell c : decoded.cells) {
    // Shifted by one cell right and down, into the margin counted above.
    const int column = c.x + 1, row = FirstWorldRow + c.y + 1;
    plane[size_t(row) * RowBytes + size_t(column / 8)] |= uint8_t(0x80 >> (column % 8));
  }
  WorldNotes notes;
  notes.source = name;
  // For 63 cells across, margin included, this is 256 / 64 = 4; for 64 it is 256 / 65 = 3, too
  // small for the grid. From 256 cells on the division gives 0, which the clamp lifts to 1.
  notes.look.scale = std::clamp(256 / (std::max(columns, rows) + 1), 1, MaxPngScale);
  notes.look.grid = notes.look.scale >= 4;
  return WriterNamed("png")->encode(plane, ExportRows(false, CellBox{0, FirstWorldRow, columns, rows}), notes, png,
                                    error);
}

// The pictures of the first `count` objects of `names` in `folder`.
int WritePictures(const std::string& folder, const std::vector<std::pair<std::string, uint64_t>>& names,
                  size_t count) {
  // mkdir makes the last path component only, so the parent must be there already. A name that
  // exists is accepted, which lets a second report write into the same folder.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    Complain("--png " + ShownValue(folder) + ": cannot be made: " + std::strerror(errno));
    return ExitOutputFailed;
  }
  int status = ExitOk;
  for (size_t i = 0; i < names.size() && i < count; ++i) {
    std::string png, error;
    if (!ObjectPng(names[i].first, &png, &error)) {
      Complain("no picture of " + ShownValue(names[i].first) + ": " + error);
      // A name that cannot be drawn is passed over and the others are still tried, but the command
      // ends with this status. A failed write, by contrast, stops at once.
      status = ExitBadInput;
      continue;
    }
    if (const int written = Emit(folder + "/" + names[i].first + ".png", png); written != ExitOk) return written;
  }
  return status;
}

// Has two separate outcomes: with --sample it writes one soup and returns before the table is
// made, so --png has no effect then; otherwise it writes the table and after it the pictures.
int Report(const Arguments& args) {
  std::vector<std::string> positional;
  std::optional<std::string> output, sample, pictures;
  long long pictureCount = 20;
  CLI::App app;
  app.add_option("-o", output);
  app.add_option("--sample", sample);
  app.add_option("--png", pictures);
  app.add_option("--pictures", pictureCount)->check(WholeNumber(0, 1ll << 30, "pictures"));
  if (const auto status = ParseOptions(app, args, CensusCommand, &positional)) return *status;
  if (positional.size() != 1) return Usage("census report takes one census FILE", CensusCommand);
  Shard shard;
  if (!ReadCensusFile(positional[0], &shard)) return ExitBadInput;
  if (sample) {
    const auto entry = shard.tally.names.find(*sample);
    if (entry == shard.tally.names.end()) {
      Complain(ShownValue(positional[0]) + " counts no " + ShownValue(*sample));
      return ExitBadInput;
    }
    SoupKind kind;
    std::string error;
    // SoupRle writes just the 16 x 16 cells in the middle, so a whole-world soup cannot be shown
    // by it and is refused.
    if (!ParseSoupKind(shard.header.soup, &kind, &error) || kind.wholeWorld) {
      Complain("--sample writes 16 x 16 soups; this census's soups are " + ShownValue(shard.header.soup));
      return ExitBadInput;
    }
    // Relies on the samples being in ascending order and on a listed name having at least one. The
    // name made here from root and index must match the one Census gave the runner, or a different
    // soup comes out.
    const std::string name = SoupName(shard.header.root, entry->second.samples.front());
    return Emit(output, SoupRle(MakeSoup(kind, name), shard.header.rule == "none" ? "B3/S23" : shard.header.rule, name));
  }
  std::vector<std::pair<std::string, uint64_t>> rows;
  for (const auto& [name, entry] : shard.tally.names) rows.emplace_back(name, entry.count);
  // Stable, so objects with equal counts stay in the order in which the tally lists their names.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text = "rule " + shard.header.rule + ", " + std::to_string(shard.soups) + " soups (" +
                     shard.header.soup + ", root " + shard.header.root + "), " +
                     std::to_string(shard.tally.pathological.size()) + " pathological\n";
  char line[512];
  std::snprintf(line, sizeof line, "%-6s %-28s %14s %10s  %s\n", "rank", "object", "count", "share", "class");
  text += line;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The base is the commonest object, not the total: counts of 200 and 50 give 100% and 25%.
    // rows[0] is there whenever this loop runs at all.
    const double share = 100.0 * double(rows[i].second) / double(rows[0].second);
    std::snprintf(line, sizeof line, "%-6zu %-28s %14llu %9.4f%%  %s\n", i + 1, rows[i].first.c_str(),
                  static_cast<unsigned long long>(rows[i].second), share, ClassOf(rows[i].first).c_str());
    text += line;
  }
  if (const int written = Emit(output, text); written != ExitOk || !pictures) return written;
  return WritePictures(*pictures, rows, size_t(pictureCount));
}

// Checks the options, the rule and the output place first, then shares the soups out among threads
// that tally on their own, and finally merges the tallies into one shard. Nothing is written to
// the output before that merge has succeeded.
int Census(const Arguments& args) {
  std::vector<std::string> positional;
  std::optional<std::string> output;
  long long soups = -1, first = 0, maxGenerations = 100000;
  // hardware_concurrency may return 0 when the number is not known; the default is then one job.
  long long jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string root = "tablife", soupText = "16x16:0.5";
  CLI::App app;
  app.add_option("-o", output);
  app.add_option("--soups", soups)->check(WholeNumber(1, (1ll << 62), "soups"));
  app.add_option("--first", first)->check(WholeNumber(0, (1ll << 62), "the first soup's index"));
  app.add_option("--root", root);
  app.add_option("--soup", soupText);
  app.add_option("--max-generations", maxGenerations)->check(WholeNumber(1, INT64_MAX / 4, "generations"));
  app.add_option("--jobs", jobs)->check(WholeNumber(1, 1024, "threads"));
  if (const auto status = ParseOptions(app, args, CensusCommand, &positional)) return *status;
  if (positional.size() > 1) return Usage("census takes one RULE", CensusCommand);
  // -1 stands for an option that was not given, since the check on --soups lets nothing below 1
  // through.
  if (soups < 0) return Usage("census needs --soups N", CensusCommand);
  if (!IsPlainToken(root)) return Usage("--root must be printable text without spaces", CensusCommand);
  SoupKind kind;
  std::string error;
  if (!ParseSoupKind(soupText, &kind, &error)) return Usage(error, CensusCommand);

  const std::string ruleText = positional.empty() ? "life.txt" : positional[0];
  std::vector<uint8_t> table(RuleTableSize);
  Rule rule;
  std::string why;
  // An existing file wins over a rule string of the same spelling. A text that is neither goes to
  // the loader too, so the user is told of a file that could not be loaded and `why` is not shown.
  // Without a RULE, life.txt is always loaded as a file.
  if (!positional.empty() && !Exists(ruleText) && ParseRule(ruleText, &rule, &why)) {
    table = BuildRuleTable(rule);
  } else {
    LoadFailure failure;
    if (!LoadRuleTableFile(ruleText, table.data(), &failure)) return ReportLoadFailure(failure);
  }
  if (const std::string refusal = CensusRefusal(table.data()); !refusal.empty()) {
    Complain("no census of " + ShownValue(ruleText) + ": " + refusal);
    return ExitBadInput;
  }
  // Looked at before the run, so that an unusable -o is reported at once and not after all the
  // soups have been computed.
  if (output) {
    if (const auto problem = OutputPlaceProblem(*output)) {
      Complain(OutputFailure("-o", *output, *problem));
      return ExitOutputFailed;
    }
  }

  const CensusRule censusRule(table.data());
  Shard shard;
  const TableIdentity identity = IdentifyTable(table.data());
  shard.header.rule = identity.rule.value_or("none");
  shard.header.tableSha256 =
      HexOf(Sha256(std::string_view(reinterpret_cast<const char*>(table.data()), table.size())));
  shard.header.symmetry = censusRule.SymmetryText();
  shard.header.soup = kind.text;
  shard.header.root = root;
  shard.header.maxGenerations = maxGenerations;
  // Half-open: --first 5000 --soups 5000 covers 5000 up to but not including 10000, so a run from
  // 0 with 5000 soups joins it without overlap. Both options are at most 2^62, so the sum fits in
  // 64 bits.
  shard.seeds = {{uint64_t(first), uint64_t(first) + uint64_t(soups)}};
  shard.soups = uint64_t(soups);

  const auto started = std::chrono::steady_clock::now();
  // No more threads than soups. Both numbers are at least 1, so worker 0 exists in any case.
  const size_t threads = size_t(std::min<long long>(jobs, soups));
  // One tally and one error text per worker. A worker touches its own slot alone, which is why no
  // lock is needed.
  std::vector<Tally> tallies(threads);
  std::vector<std::string> errors(threads);
  std::atomic<uint64_t> next{0};
  // Several jobs keep the processors busy by themselves: each job's kernel
  // then keeps to its job's thread, where a kernel that splits generations
  // would start workers of its own in every job.
  const int kernelThreads = threads > 1 ? 1 : 0;
  // Runs in each worker with a SoupRunner of its own; the table and censusRule are shared by all
  // of them and must not change while the pool runs.
  const auto work = [&](size_t t) {
    SoupRunner runner(table.data(), censusRule, kind, maxGenerations, kernelThreads);
    // fetch_add hands out each k once, to whichever worker is free, so a few long soups do not
    // hold up a fixed share of the others. A worker stops when the k it draws is past the end.
    for (uint64_t k; (k = next.fetch_add(1)) < uint64_t(soups);) {
      const uint64_t index = uint64_t(first) + k;
      // An error ends this worker only. The others carry on with the remaining soups, and the
      // merge loop below then fails the whole run.
      if (!tallies[t].Add(index, runner.Run(SoupName(root, index)), &errors[t])) return;
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  // The calling thread is worker 0, so a single job starts no thread at all.
  work(0);
  // All workers must be done before their tallies and errors are read, and before the locals that
  // `work` refers to go away.
  for (std::thread& thread : pool) thread.join();
  for (size_t t = 0; t < threads; ++t) {
    // Which soups fall into which tally differs from run to run. The file can be the same for
    // every --jobs only as long as Merge gives a result that does not depend on that split.
    if (!errors[t].empty() || !shard.tally.Merge(tallies[t], &errors[t])) {
      Complain(errors[t]);
      return ExitBadInput;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char rate[200];
  std::snprintf(rate, sizeof rate, "census: %lld soups in %.2f s on %zu threads: %.0f soups/s\n", soups, seconds,
                threads, double(soups) / seconds);
  // To standard error, because without -o the census itself goes to standard output.
  std::fputs(rate, stderr);
  return Emit(output, FormatShard(shard));
}

// The first argument alone decides, so a rule table file called "merge" or "report" has to be
// given with a path, such as ./merge.
int Run(const Arguments& args) {
  if (!args.empty() && args[0] == "merge") return Merge(Arguments(args.begin() + 1, args.end()));
  if (!args.empty() && args[0] == "report") return Report(Arguments(args.begin() + 1, args.end()));
  return Census(args);
}

}  // namespace

// The functions above already name this object when they report wrong usage, so it has to stay
// declared ahead of them.
const Command CensusCommand{
    "census",
    {"census [RULE] --soups N [--first K] [--root TEXT] [--soup 16x16:D|world:D] [--max-generations M] [--jobs J] "
     "[-o FILE]",
     "census merge FILE... [-o TOTAL]", "census report FILE [--sample NAME] [--png DIR [--pictures N]] [-o FILE]"},
    [] { return std::string("count the objects a rule makes from many soups; merge and report census files"); },
    Help,
    Run};

}  // namespace tablife::kit
