// tablife-kit export: a pattern or result file as PNG, PBM, RLE or plaintext
// for other software.
#include <unistd.h>

#include <filesystem>

#include "commands/command.h"
#include "io/file_name.h"
#include "io/rule_table_file.h"
#include "io/shown_value.h"
#include "patterns/pattern_import.h"
#include "sim/load_errors.h"

namespace tablife::kit {
namespace {

std::string Help() {
  std::string help =
    "Writes the pattern or result file FILE (read as the program reads \"1.bmp\": 61\n"
    "bytes skipped, then 480 rows of 80 bytes) as the format OUT's name ends in:\n"
    "  .png   a 1-bit PNG, live cells white on black as in the window\n"
    "  .pbm   a raw PBM (P4), live cells 1 (black on white)\n"
    "  .rle   RLE for Golly and other Life software: '#CXRLE Pos=-320,-239' puts\n"
    "         the rows on Golly's grid of this world, and the header names the rule\n"
    "         on it, e.g. 'rule = B3/S23:T640,478+1' (a 640 x 478 torus whose left\n"
    "         and right edges join with a shift of one row), so that Golly runs it\n"
    "         with no options as tablife does\n"
    "  .cells plaintext for Life software: a '!' comment line saying where the rows\n"
    "         come from, then '.' dead and 'O' live cells\n"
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
    "--format names the format instead; -o - (standard output) needs it.\n"
    "A PNG shows each cell as S x S pixels with --scale S (1 to MAXSCALE, default 1);\n"
    "--grid (with S 2 or more) draws grey lines one pixel wide between and around\n"
    "the cells, in an 8-bit picture one pixel wider and taller.\n"
    "\n"
    "examples:\n"
    "  tablife-kit export result.bmp -o result.png\n"
    "  tablife-kit export result.bmp -o big.png --scale 8 --grid\n"
  ;
  help.replace(help.find("MAXSCALE"), 8, std::to_string(MaxPngScale));
  return help;
}

// The notes of an exported RLE: the rule of the table --rule names, else of
// life.txt when the current folder has one.
RleNotes RleNotesFor(const std::string& input, ExportRows rows, const std::optional<std::string>& rulePath) {
  std::string path;
  std::error_code ec;
  if (rulePath) {
    path = *rulePath;
  } else if (std::filesystem::is_regular_file("life.txt", ec) && ::access("life.txt", R_OK) == 0) {
    path = "life.txt";
  }
  if (path.empty()) {
    return RleNotesForTable(input, rows, nullptr, "",
                            "no rule table was given (--rule TABLE) and the current folder has no life.txt");
  }
  std::vector<uint8_t> table(RuleTableSize);
  NameFilesInLoadErrors(path, "");
  LoadRuleTable(table.data(), path.c_str());
  return RleNotesForTable(input, rows, table.data(), path, "");
}

// The format --format names, or OUT's ending; "" when neither tells.
std::string FormatOf(const std::optional<std::string>& named, const std::string& output) {
  if (named) return *named;
  for (const char* format : {"png", "pbm", "rle", "cells"}) {
    if (HasExtension(output, std::string(".") + format)) return format;
  }
  return "";
}

int Run(const Arguments& args) {
  std::optional<std::string> output, formatName, rulePath;
  bool allRows = false;
  PngLook look;
  std::vector<std::string> positional;
  CLI::App app;
  app.add_option("-o", output);
  app.add_option("--format", formatName);
  app.add_option("--rule", rulePath);
  CLI::Option* scale = app.add_option("--scale", look.scale)->check(WholeNumber(1, MaxPngScale, "pixels a cell"));
  app.add_flag("--all-rows", allRows);
  app.add_flag("--grid", look.grid);
  if (const auto status = ParseOptions(app, args, ExportCommand, &positional)) return *status;
  if (positional.size() != 1) return Usage("export needs exactly one FILE", ExportCommand);
  if (!output) return Usage("export needs -o OUT, ending in .png, .pbm, .rle or .cells", ExportCommand);
  const std::string& input = positional[0];
  const std::string format = FormatOf(formatName, *output);
  if (format != "png" && format != "pbm" && format != "rle" && format != "cells") {
    if (formatName) return Usage("--format wants png, pbm, rle or cells, not '" + ShownValue(format) + "'", ExportCommand);
    if (*output == "-") return Usage("standard output has no name to tell the format by: give --format", ExportCommand);
    return Usage("cannot tell the format of '" + ShownValue(*output) + "': its name must end in .png, .pbm, .rle or .cells",
                 ExportCommand);
  }
  if (rulePath && format != "rle") return Usage("--rule names the rule of an RLE; PNG and PBM hold none", ExportCommand);
  if ((scale->count() > 0 || look.grid) && format != "png") {
    return Usage(std::string(look.grid ? "--grid" : "--scale") + " applies to PNG pictures only", ExportCommand);
  }
  if (look.grid && look.scale < 2) {
    return Usage("--grid needs --scale 2 or more: at one pixel a cell the lines would hide the cells", ExportCommand);
  }

  // A pattern file as the program reads it, or any pattern `pattern` reads,
  // centred as `pattern` places it.
  Plane plane;
  CellImage image;
  std::string error, importError;
  if (ImportPatternFile(input, &image, &importError)) {
    if (!PlaceImage(image, Placement{}, &plane, &error)) {
      Complain(ShownValue(input) + ": " + error);
      return ExitBadInput;
    }
  } else if (!ReadPatternFile(input, &plane, &error)) {
    Complain(error + " (and as a pattern to import: " + importError + ")");
    return ExitBadInput;
  }
  ExportRows rows;
  rows.allRows = allRows;
  std::string data;
  if (format == "png") {
    if (!EncodePng(plane, rows, &data, &error, look)) {
      Complain(error);
      return ExitOutputFailed;
    }
  } else if (format == "pbm") {
    data = EncodePbm(plane, rows);
  } else if (format == "cells") {
    data = EncodeCells(plane, rows,
                       std::string(rows.allRows ? "screen rows 0 to 479" : "world rows 1 to 478") + " of " + input);
  } else {
    data = EncodeRle(plane, rows, RleNotesFor(input, rows, rulePath));
  }
  return Emit(output, data);
}

}  // namespace

const Command ExportCommand{
    "export",
    {"export FILE -o OUT [--format png|pbm|rle|cells] [--all-rows] [--rule TABLE] [--scale S] [--grid]"},
    [] { return std::string("write a pattern or result file as PNG, PBM, RLE or plaintext (.cells)"); },
    Help,
    Run};

}  // namespace tablife::kit
