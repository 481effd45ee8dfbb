// tablife-kit pattern: a start pattern file from a pattern in a common format
// or a random soup.
#include <unistd.h>

#include <algorithm>

#include "commands/command.h"
#include "core/world.h"
#include "io/file_output.h"
#include "io/rule_table_file.h"
#include "io/shown_value.h"
#include "patterns/formats.h"
#include "patterns/pattern_import.h"
#include "patterns/random_soup.h"
#include "rules/rule_string.h"

namespace tablife::kit {
namespace {

// The limits the help states.
static_assert(MaxTextPatternBytes == 4194304 && MaxBmpBytes == 1295510 && MaxP4Bytes == 103936);
// FormatList below writes these figures as plain text, such as "4,981,696 of PNG" and "5,047,232
// bytes" for gzip. Changing a limit stops the build here until the text is changed with it.
static_assert(MaxPngBytes == 4981696 && MaxGzipBytes == 5047232);

// The formats pattern reads, a line or more each, from the format table; then
// gzip, standard input and soups.
std::string FormatList() {
  // Labels that leave a gap before column 25 share a line with their text; longer ones, such as
  // "soup:ID, soup:ROOT:INDEX" with its 24 characters and 2 of indent, stand on a line of their
  // own.
  constexpr size_t Column = 25;
  std::string list;
  for (const PatternFormat& format : PatternFormats()) {
    list += Wrapped(format.summary, Listed(format.name, Column), Column);
  }
  list += Wrapped("any of these gzip-compressed (" + std::string(GzipEnding) + ", told by its first bytes)", "  ", 4);
  list += Wrapped("standard input, any of these, read once", Listed("-", Column), Column);
  list += Wrapped("every world cell live with probability DENSITY (0 to 1); the same SEED gives the same soup; "
                  "without one a seed is drawn and reported on standard error",
                  Listed("random:DENSITY[:SEED]", Column), Column);
  list += Wrapped("the 16 x 16 soup apgsearch makes from the SHA-256 of ID, a sample soup's name as a census "
                  "publishes it (k_abc12345), or of ROOT followed by the decimal INDEX (soup:k_abc123:45 is the "
                  "same soup); placed where Golly puts its top-left cell at -8,-8, the middle of the world",
                  Listed("soup:ID, soup:ROOT:INDEX", Column), Column);
  // How a file is told to be one of them.
  std::vector<std::string> magic, endings;
  for (const PatternFormat& format : PatternFormats()) {
    // Several rows of the format table may have the same name, so a name is added only once. The
    // linear search keeps the table's order, which a set would lose.
    if (format.hasMagic && std::find(magic.begin(), magic.end(), format.name) == magic.end()) {
      magic.emplace_back(format.name);
    }
    for (const std::string_view ending : format.endings) {
      if (std::find(endings.begin(), endings.end(), ending) == endings.end()) endings.emplace_back(ending);
    }
  }
  // Gzip is a wrapper and not a row of the format table, so it is added by hand, as the last item
  // of the list.
  magic.emplace_back("gzip");
  std::string told = "The format is known from " + JoinedList(magic, "and") + " magic bytes, then from the name (";
  for (size_t i = 0; i < endings.size(); ++i) told += (i ? ", " : "") + endings[i];
  told += "), then from the content. Life 1.05 and 1.06, macrocell and MCell give their cells' coordinates: the "
          "picture is the bounding box of the live cells, placed where Golly puts it (see below). A file is read no further than any "
          "valid one of a 640 x 480 picture reaches: 4,194,304 bytes of RLE, plaintext or P1 PBM, 1,295,510 bytes of "
          "BMP, 103,936 bytes of P4 PBM; 4,194,304 bytes of Life 1.05, 1.06, macrocell or MCell, 4,981,696 of PNG; a larger "
          "file, or a device or FIFO that goes on, is an error after that many. A gzip file may hold 5,047,232 bytes "
          "and is refused as soon as it decompresses to more than the limit of the format inside. An INPUT that "
          "begins with '-' goes after '--':";
  // The closing sentence ends in a colon because the line after FORMATS in Help is its example;
  // the two must stay next to each other.
  return list + Wrapped(told, "", 0);
}

std::string Help() {
  std::string help =
    "Writes a start pattern file (61 zero bytes, then 480 rows of 80 bytes, as\n"
    "\"1.bmp\" is read) to FILE, or to standard output (no -o, or -o -) when that is\n"
    "not a terminal.\n"
    "\n"
    "INPUT is one of:\n"
    "FORMATS"
    "tablife-kit pattern -o 1.bmp -- -x.rle\n"
    "\n"
    "PLACEMENT"
    "\n"
    "examples:\n"
    "  tablife-kit pattern patterns/gosper-glider-gun.rle -o 1.bmp --at 10,20\n"
    "  tablife-kit pattern glider.rle -o 1.bmp --pos -320,-239\n"
    "  tablife-kit pattern random:0.35:7 -o 1.bmp\n"
  ;
  // The markers are found by their first occurrence, so neither the text before them nor the text
  // put in for FORMATS may contain them in capitals. Both inserted texts end with a newline of
  // their own, so the markers have none.
  help.replace(help.find("FORMATS"), 7, FormatList());
  const std::string placement =
      "Placement: the pattern goes onto the world rows 1 to 478. " + PlacementHelp() +
      " Rows 0 and 479 (the halo rows, which the program refreshes from the opposite edge before every generation) "
      "stay empty unless --allow-halo opens all 480 rows. --invert swaps live and dead in a BMP, PBM or PNG "
      "(for white-on-black pictures such as the program's own window; a PNG the kit wrote is read by the "
      "polarity it records, and --invert swaps that). A pattern that does not fit, or a malformed "
      "file, is an error with the line or byte; nothing is written.";
  help.replace(help.find("PLACEMENT"), 9, Wrapped(placement, "", 0));
  return help;
}

// Whether life.txt of the current folder, read as the program reads it, is
// the table of `rule`.
bool FolderRunsRule(const Rule& rule) {
  std::vector<uint8_t> table(RuleTableSize);
  IoFailure failure;
  // A missing or unreadable life.txt simply counts as another rule: `failure` is dropped, because
  // the answer only decides whether a note is shown. The comparison covers every entry, so a table
  // that differs in one is another rule too.
  return TryLoadRuleTable(table.data(), "life.txt", &failure) && table == BuildRuleTable(rule);
}

// Tells what an imported pattern carries besides its cells: a reader's note
// and the rule it names, which a pattern file cannot hold, unless the
// folder's life.txt already is that rule's table.
void NoteWhatIsLeftOut(const std::string& input, const CellImage& image) {
  const std::string name = input == "-" ? "standard input" : ShownValue(input);
  if (!image.note.empty()) Complain("note: " + name + ": " + image.note);
  // The reader's note is given even for an image that names no rule; only the part about the rule
  // ends here.
  if (image.rule.empty()) return;
  // A command to copy only for a rule that 'rule' takes as it stands, and that
  // is short and plain enough to show whole; else why it cannot run.
  const std::string rule = ShownValue(image.rule);
  Rule parsed;
  std::string why;
  const bool runs = ParseRule(image.rule, &parsed, &why);
  // When the folder already runs this rule, the pattern file loses nothing and the user is told
  // nothing.
  if (runs && FolderRunsRule(parsed)) return;
  // Three endings: a rule that does not parse gets the parser's reason; one that ShownValue leaves
  // unchanged gets a command to copy; one that it had to alter gets neither, as the altered text
  // in a command would name a different rule.
  Complain("note: " + name + " names rule " + rule + "; a pattern file holds no rule" +
           (!runs                ? "; " + why
            : rule == image.rule ? " (make its table with: tablife-kit rule '" + rule + "' -o life.txt)"
                                 : ""));
}

// INPUT takes one of three routes to the same plane: a random soup fills the world, a hashed soup
// makes a small image to place, and anything else is imported as a file. Placement options are
// checked before the routes part, and the routes refuse those that make no sense for them. Only
// the last line writes, so an error on any route leaves the output as it was.
int Run(const Arguments& args) {
  std::optional<std::string> output, at, pos;
  bool allowHalo = false, invert = false;
  std::vector<std::string> positional;
  CLI::App app;
  app.add_option("-o", output);
  app.add_option("--at", at);
  app.add_option("--pos", pos);
  app.add_flag("--allow-halo", allowHalo);
  app.add_flag("--invert", invert);
  if (const auto status = ParseOptions(app, args, PatternCommand, &positional)) return *status;
  if (positional.size() != 1) return Usage("pattern needs exactly one INPUT", PatternCommand);
  const std::string& input = positional[0];
  // Checked before the input is read, so that binary data does not reach a terminal and standard
  // input is not used up in vain. No -o and "-o -" are treated alike, as both end on standard
  // output.
  if ((!output || IsStandardOutput(*output)) && ::isatty(STDOUT_FILENO)) {
    return Usage("a pattern file is binary: give -o FILE, or redirect standard output", PatternCommand);
  }

  Placement placement;
  // Must come before the two parsers, which take their row limits from it: with the flag, --at 0,0
  // is accepted, and without it row 0 is refused with a hint at --allow-halo.
  placement.allowHalo = allowHalo;
  std::string error;
  if (at && pos) return Usage("--at and --pos both place the pattern; give one of them", PatternCommand);
  if (at && !ParseAtOption(*at, &placement, &error, "--allow-halo")) return Usage(error, PatternCommand);
  if (pos && !ParsePosOption(*pos, &placement, &error, "--allow-halo")) return Usage(error, PatternCommand);

  Plane plane;
  // The soup forms are told by the text of INPUT and tried before any file is opened, so a file
  // with such a name is not looked for.
  if (IsRandomSoup(input)) {
    RandomSoup soup;
    if (!ParseRandomSoup(input, &soup, &error)) return Usage(error, PatternCommand);
    // Both parsers clear `centred`, so this means that a position was given. The two options
    // exclude each other, so `at` alone tells which to name.
    if (!placement.centred) {
      return Usage(std::string(at ? "--at" : "--pos") + " has no meaning for a random soup, which fills the world",
                   PatternCommand);
    }
    if (invert) return Usage("--invert applies to BMP, PBM and PNG pictures only", PatternCommand);
    Soup made = SoupPlane(soup, placement.allowHalo);
    // A seed given by the user is already known to them, but a drawn one would be lost with the
    // run. The note goes to standard error, so it cannot end up in a pattern file written to
    // standard output.
    if (made.seedDrawn) Complain(DrawnSeedNote(input, made.seed));
    plane = std::move(made.plane);
  } else if (IsHashedSoup(input)) {
    std::string name;
    if (!ParseHashedSoup(input, &name, &error)) return Usage(error, PatternCommand);
    if (invert) return Usage("--invert applies to BMP, PBM and PNG pictures only", PatternCommand);
    // This soup is a small picture and not a whole world, so unlike the random one it accepts --at
    // and --pos and can fail to fit.
    if (!PlaceImage(HashedSoupImage(name), placement, &plane, &error)) {
      Complain(ShownValue(input) + ": " + error);
      return ExitBadInput;
    }
  } else {
    CellImage image;
    if (!ImportPatternFile(input, &image, &error)) {
      Complain(error);
      return ExitBadInput;
    }
    if (invert) {
      // The format is known only after the import, so this usage error comes later than the others
      // and a broken file is reported first.
      if (image.format != "BMP" && image.format != "PBM" && image.format != "PNG") {
        return Usage("--invert applies to BMP, PBM and PNG pictures only", PatternCommand);
      }
      // Any nonzero cell counts as live. The swap is done on the picture before it is placed, so
      // the world around it stays empty: a 3 x 3 picture with 4 live cells places 5.
      for (uint8_t& cell : image.cells) cell = cell ? 0 : 1;
    }
    // Told before the placement, so the notes appear even when the pattern then turns out not to
    // fit.
    NoteWhatIsLeftOut(input, image);
    std::string note;
    if (!PlaceImage(image, placement, &plane, &error, &note)) {
      Complain(ShownValue(input) + ": " + error);
      return ExitBadInput;
    }
    if (!note.empty()) Complain("note: " + (input == "-" ? std::string("standard input") : ShownValue(input)) + ": " + note);
  }
  return Emit(output, EncodePatternFile(plane));
}

}  // namespace

const Command PatternCommand{"pattern",
                             {"pattern INPUT [-o FILE] [--at X,Y | --pos X,Y] [--allow-halo] [--invert]"},
                             [] {
                               std::vector<std::string> names;
                               for (const PatternFormat& format : PatternFormats()) {
                                 // Formats with several rows in the table are named once, in the
                                 // order of their first row. This runs when the main help asks for
                                 // the summary, so it follows the table.
                                 if (std::find(names.begin(), names.end(), format.name) == names.end()) {
                                   names.emplace_back(format.name);
                                 }
                               }
                               return "write a pattern file from " + JoinedList(names, "or") +
                                      " (any of them gzip-compressed), or a random soup";
                             },
                             Help,
                             Run};

}  // namespace tablife::kit
