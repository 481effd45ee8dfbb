// tablife-kit export: a pattern or result file as PNG, PBM, RLE or plaintext
// for other software.
#include <unistd.h>

#include <filesystem>

#include "commands/command.h"
#include "io/rule_table_file.h"
#include "io/shown_value.h"
#include "patterns/pattern_import.h"
#include "patterns/writers.h"
#include "sim/load_errors.h"

namespace tablife::kit {
namespace {

// Converts one pattern or result file into the picture or text format named by --format or by the
// output's ending. Run checks the option combinations before it opens the input, then fills a
// plane of cells, settles the crop, finds the rule if the format carries one, encodes into memory
// and emits the result in one go. The writer table drives the help, the summary, the error
// messages and the choice of encoder, so they agree on what is offered. Usage and input errors end
// with ExitBadInput, encoding and writing errors with ExitOutputFailed, and a failed rule table
// with the loader's own report.
std::string ExportFormats(bool endings);

std::string Help() {
  std::string help =
    "Writes the pattern or result file FILE (read as the program reads \"1.bmp\": 61\n"
    "bytes skipped, then 480 rows of 80 bytes) as the format OUT's name ends in:\n"
    "WRITERS"
    "The rule comes from the rule table TABLE (--rule), by default \"life.txt\" of\n"
    "the current folder when there is one, read with the program's loader (a failed\n"
    "load ends with the program's report, as for 'run'), and named as 'identify'\n"
    "names it. With no table, or a table that is no rule Golly runs as tablife does\n"
    "(no 3 x 3 rule, entries above 7, or entry 0 not 0), the header has no rule\n"
    "and a #C comment says why.\n"
    "Only the world rows 1 to 478 go out unless --all-rows adds the two halo rows,\n"
    "to show all 480 rows as the window does. Those rows are no torus (the halo rows\n"
    "are copies of the opposite edges), so their RLE names no rule, only in a\n"
    "comment, and sits one row higher (Pos=-320,-240) to keep the world rows in\n"
    "place.\n"
    "FORMATOPTION"
    "A PNG shows each cell as S x S pixels with --scale S (1 to MAXSCALE, default 1);\n"
    "--grid (with S 2 or more) draws grey lines one pixel wide between and around\n"
    "the cells, in an 8-bit picture one pixel wider and taller. A text chunk says\n"
    "so, and 'pattern' reads such a PNG back cell for cell.\n"
    "--crop cuts the file to the box of the live cells, with --margin M cells\n"
    "around it (default 0; a world with no live cell gives its top-left cell alone,\n"
    "with a note); --crop X,Y,W,H cuts W columns from column X and H rows from\n"
    "world row Y. An RLE's Pos and a macrocell's tree keep every cell in place.\n"
    "\n"
    "examples:\n"
    "  tablife-kit export result.bmp -o result.png\n"
    "  tablife-kit export result.bmp -o big.png --scale 8 --grid\n"
    "  tablife-kit export result.bmp -o gun.png --scale 4 --crop --margin 2\n"
    "  tablife-kit export result.bmp -o result.mc.gz\n"
  ;
  // Each marker must occur in the text, because replace throws when find returns npos, and the
  // number beside it must be the marker's length.
  help.replace(help.find("MAXSCALE"), 8, std::to_string(MaxPngScale));
  std::string writers;
  for (const WorldWriter& writer : WorldWriters()) {
    // Wrapped ends each entry with a newline, which is why WRITERS and FORMATOPTION have none
    // after them in the text above. A writer without an ending is not offered to the user and is
    // left out.
    if (!writer.ending.empty()) writers += Wrapped(writer.summary, Listed(writer.ending, 9), 9);
  }
  help.replace(help.find("WRITERS"), 7, writers);
  help.replace(help.find("FORMATOPTION"), 12,
               Wrapped("--format F names the format instead (F is " + ExportFormats(false) +
                           "); -o - (standard output) needs it.",
                       "", 0));
  return help;
}

// The rule an exported world runs under: that of the rule table `rulePath`,
// by default "life.txt" of the current folder when there is one, read into
// `table` with the program's loader; false, with `failure`, when that fails.
bool WorldRuleFor(const std::optional<std::string>& rulePath, std::vector<uint8_t>* table, WorldRule* rule,
                  LoadFailure* failure) {
  std::string path;
  std::error_code ec;
  // A table named by the user is taken unchecked, so that a missing one fails in the loader with
  // its report. The default is taken only when it is a readable regular file; otherwise the export
  // goes on without a rule. The error_code form keeps is_regular_file from throwing.
  if (rulePath) {
    path = *rulePath;
  } else if (std::filesystem::is_regular_file("life.txt", ec) && ::access("life.txt", R_OK) == 0) {
    path = "life.txt";
  }
  // Having no table counts as success: the rule gets a null table and the reason in words, which a
  // writer can give in place of a rule.
  if (path.empty()) {
    *rule = {nullptr, "", "no rule table was given (--rule TABLE) and the current folder has no life.txt"};
    return true;
  }
  // The loader writes through a bare pointer, so the vector needs its full size first. The rule
  // then points into this vector, which must stay alive and keep its size until the world is
  // encoded.
  table->assign(RuleTableSize, 0);
  if (!LoadRuleTableFile(path, table->data(), failure)) return false;
  *rule = {table->data(), path, ""};
  return true;
}

// The writers export offers, "png, pbm, rle or cells" (or with `endings`
// ".png, ..."): those with an ending of their own.
std::string ExportFormats(bool endings) {
  std::vector<std::string> names;
  for (const WorldWriter& writer : WorldWriters()) {
    if (!writer.ending.empty()) names.emplace_back(endings ? writer.ending : writer.name);
  }
  return JoinedList(names, "or");
}

int Run(const Arguments& args) {
  std::optional<std::string> output, formatName, rulePath, cropBox;
  bool allRows = false;
  int margin = 0;
  PngLook look;
  std::vector<std::string> positional;
  CLI::App app;
  app.add_option("-o", output);
  app.add_option("--format", formatName);
  app.add_option("--rule", rulePath);
  CLI::Option* scale = app.add_option("--scale", look.scale)->check(WholeNumber(1, MaxPngScale, "pixels a cell"));
  app.add_flag("--all-rows", allRows);
  app.add_flag("--grid", look.grid);
  // The value is optional: a bare --crop asks for the box of the live cells. The variable alone
  // cannot tell a bare --crop from none, so the checks below ask count() as well.
  CLI::Option* crop = app.add_option("--crop", cropBox)->expected(0, 1);
  CLI::Option* marginOption =
      app.add_option("--margin", margin)->check(WholeNumber(0, WorldColumns, "cells around the live ones"));
  // The rows and the picture's look are filled from these variables, so nothing may read them
  // before this returns none.
  if (const auto status = ParseOptions(app, args, ExportCommand, &positional)) return *status;
  if (positional.size() != 1) return Usage("export needs exactly one FILE", ExportCommand);
  if (!output) return Usage("export needs -o OUT, ending in " + ExportFormats(true), ExportCommand);
  const std::string& input = positional[0];
  // --format wins over the name, so "-o out.dat --format png" works. A writer can be found by name
  // and still have no ending, and the next check refuses it like an unknown one.
  const WorldWriter* writer = formatName ? WriterNamed(*formatName) : WriterForPath(*output);
  if (!writer || writer->ending.empty()) {
    if (formatName) {
      return Usage("--format wants " + ExportFormats(false) + ", not '" + ShownValue(*formatName) + "'", ExportCommand);
    }
    if (*output == "-") return Usage("standard output has no name to tell the format by: give --format", ExportCommand);
    return Usage("cannot tell the format of '" + ShownValue(*output) + "': its name must end in " + ExportFormats(true),
                 ExportCommand);
  }
  std::string error;
  // Refused rather than ignored, so that nobody takes a PNG or PBM to record the rule they named.
  if (rulePath && !writer->takesRule) {
    return Usage("--rule names the rule of an RLE; PNG and PBM hold none", ExportCommand);
  }
  // count() tells whether --scale was typed: "--scale 1" has the default's value, yet it is still
  // refused for a format without pixels to scale. With both options given, --grid is the one
  // named.
  if ((scale->count() > 0 || look.grid) && !writer->takesScale) {
    return Usage(std::string(look.grid ? "--grid" : "--scale") + " applies to PNG pictures only", ExportCommand);
  }
  // This also catches --grid on its own, as the scale is then the default 1.
  if (look.grid && look.scale < 2) {
    return Usage("--grid needs --scale 2 or more: at one pixel a cell the lines would hide the cells", ExportCommand);
  }

  // Again count() matters: even "--margin 0" is refused without --crop or beside an explicit box,
  // where there are no live cells to measure from.
  if (marginOption->count() > 0 && (crop->count() == 0 || (cropBox && !cropBox->empty()))) {
    return Usage("--margin widens the box --crop finds around the live cells; give --crop alone", ExportCommand);
  }
  ExportRows rows(allRows);
  // An explicit box is parsed before the file is read, so a mistake in it is reported at once. It
  // also sets rows.crop, which later keeps the live box from being computed over it.
  if (cropBox && !cropBox->empty()) {
    CellBox box;
    if (!ParseCropBox(*cropBox, allRows, &box, &error)) return Usage(error, ExportCommand);
    rows.crop = box;
  }

  // A pattern file as the program reads it, or any pattern `pattern` reads,
  // placed as `pattern` places it.
  Plane plane;
  CellImage image;
  std::string importError;
  // The import is tried first and the program's own reading second. Only when both fail is the
  // file refused, and then both reasons are told, since either could be the one the user needs.
  if (ImportPatternFile(input, &image, &importError)) {
    std::string note;
    if (!PlaceImage(image, Placement{}, &plane, &error, &note)) {
      Complain(ShownPath(input) + ": " + error);
      return ExitBadInput;
    }
    if (!note.empty()) {
      Complain("note: " + (input == "-" ? std::string("standard input") : ShownPath(input)) + ": " + note);
    }
  } else if (!ReadPatternFile(input, &plane, &error)) {
    Complain(error + " (and as a pattern to import: " + importError + ")");
    return ExitBadInput;
  }
  // Only a bare --crop gets here without a box. The live cells are known only once the plane is
  // filled, so this cannot move up to the other option checks.
  if (crop->count() > 0 && !rows.crop) {
    std::string note;
    rows.crop = LiveCropBox(plane, rows, margin, &note);
    if (!note.empty()) Complain("note: " + note);
  }
  // Declared before `notes`, whose rule points into it, and not touched again before encode has
  // run.
  std::vector<uint8_t> table;
  WorldNotes notes{input, {}, look};
  LoadFailure failure;
  // The rule is looked up only for writers that carry one, so a damaged life.txt in the current
  // folder cannot stop a PNG or PBM export.
  if (writer->takesRule && !WorldRuleFor(rulePath, &table, &notes.rule, &failure)) return ReportLoadFailure(failure);
  std::string data;
  // The whole file is built in `data` before Emit opens the output, so a failed encoding leaves an
  // existing output file alone.
  if (!writer->encode(plane, rows, notes, &data, &error)) {
    Complain(error);
    return ExitOutputFailed;
  }
  return Emit(output, data);
}

}  // namespace

const Command ExportCommand{
    "export",
    {"export FILE -o OUT [--format F] [--all-rows] [--rule TABLE] [--scale S] [--grid] [--crop [X,Y,W,H]] "
     "[--margin M]"},
    [] {
      // Built from the writer table at each call, so a writer added there with an ending shows up
      // in the main help without a change here.
      std::vector<std::string> names;
      for (const WorldWriter& writer : WorldWriters()) {
        if (!writer.ending.empty()) names.emplace_back(std::string(writer.name) + " (" + std::string(writer.ending) + ")");
      }
      return "write a pattern or result file as " + JoinedList(names, "or");
    },
    Help,
    Run};

}  // namespace tablife::kit
