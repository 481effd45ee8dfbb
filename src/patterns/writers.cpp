/*
 * Writes a world out in each listed format and finds the format that a path or a name asks for. A
 * constant table ties names and endings to encode functions of one signature, so a caller looks up
 * an entry and calls it with the plane, the rows and the notes. The text formats first turn the
 * notes into comment text, escaped to one line, and the gzip entries wrap those same functions.
 * The crop functions work apart from the table.
 */
#include "patterns/writers.h"

#include <cstdio>
#include <optional>

#include "io/file_name.h"
#include "patterns/gzip.h"
#include "rules/identify.h"

namespace tablife {

namespace {

// `text` on one line of a comment: a line end or another control byte in a
// file's name would break the file it is written into.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or more is negative and would pass for a control byte;
    // the cast lets the non-ASCII letters of a name through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    line += escaped;
  }
  return line;
}

// "world rows 1 to 478 of SOURCE", or the screen rows.
std::string RowsNote(ExportRows rows, const WorldNotes& notes) {
  return std::string(rows.allRows ? "screen rows " : "world rows ") + std::to_string(rows.First()) + " to " +
         std::to_string(rows.First() + rows.Count() - 1) + " of " + notes.source;
}

std::string TorusNote() {
  return "the world is a " + std::to_string(WorldColumns) + " x " + std::to_string(WorldRows) +
         " torus whose left and right edges join with a shift of one row, in Golly the bounded grid " + GollyRule("");
}

std::string HaloNote() {
  return "rows 0 and " + std::to_string(GridRows - 1) +
         " are halo rows, copies of the opposite edges that tablife makes before each generation, not part of the "
         "torus";
}

// What an RLE says besides its cells: where they come from and the rule Golly
// runs them under, or why there is none.
RleNotes RleNotesOf(ExportRows rows, const WorldNotes& notes) {
  RleNotes rle;
  rle.comments.push_back(OneLine(RowsNote(rows, notes)));
  const std::string path = OneLine(notes.rule.tableName);
  std::optional<std::string> rule;
  std::string why = OneLine(notes.rule.whyNone);
  if (notes.rule.table) {
    rule = RuleAsGollyRunsIt(IdentifyTable(notes.rule.table), &why);
    // `why` is read only in the last branch below, for world rows without a rule, so what it holds
    // beside a found rule does not matter.
    why = path + ": " + why;
  }
  // With the halo rows included the cells are not the torus alone, so rle.rule stays unset even
  // when a rule is known; the comment names the rule and the rows that form the torus.
  if (rows.allRows) {
    // A MAP string would be cut across comment lines: 'identify' writes it whole.
    const auto named = [&](const std::string& r) {
      return r.size() <= 40 ? "is " + r : "is what 'tablife-kit identify " + path + "' names";
    };
    rle.comments.push_back("no rule: " + HaloNote() + "; " +
                           (rule ? "the rule of " + path + " " + named(*rule) + ", and " : std::string()) +
                           TorusNote() + " on rows " + std::to_string(FirstWorldRow) + " to " +
                           std::to_string(LastWorldRow));
  } else if (rule) {
    rle.rule = GollyRule(*rule);
    rle.comments.push_back("rule from " + path + "; " + TorusNote());
  } else {
    rle.comments.push_back("no rule: " + why + "; " + TorusNote());
  }
  return rle;
}

// The '!' line of a plaintext file: the rows, and what they are on.
std::string CellsComment(ExportRows rows, const WorldNotes& notes) {
  // The source is still raw here. OneLine at the end escapes the whole comment, so a part added to
  // it must go in before that call.
  std::string comment = RowsNote(rows, notes) + "; ";
  if (rows.allRows) comment += HaloNote() + "; ";
  comment += TorusNote();
  if (rows.allRows) comment += " on rows " + std::to_string(FirstWorldRow) + " to " + std::to_string(LastWorldRow);
  return OneLine(comment);
}

bool WritePng(const Plane& plane, ExportRows rows, const WorldNotes& notes, std::string* out, std::string* error) {
  return EncodePng(plane, rows, out, error, notes.look);
}

bool WritePbm(const Plane& plane, ExportRows rows, const WorldNotes&, std::string* out, std::string*) {
  *out = EncodePbm(plane, rows);
  return true;
}

bool WriteRle(const Plane& plane, ExportRows rows, const WorldNotes& notes, std::string* out, std::string*) {
  *out = EncodeRle(plane, rows, RleNotesOf(rows, notes));
  return true;
}

bool WriteCells(const Plane& plane, ExportRows rows, const WorldNotes& notes, std::string* out, std::string*) {
  *out = EncodeCells(plane, rows, CellsComment(rows, notes));
  return true;
}

bool WriteMacrocell(const Plane& plane, ExportRows rows, const WorldNotes& notes, std::string* out, std::string*) {
  *out = EncodeMacrocell(plane, rows, RleNotesOf(rows, notes));
  return true;
}

// A text format's file, gzip-compressed whole.
template <auto Write>
bool Gzipped(const Plane& plane, ExportRows rows, const WorldNotes& notes, std::string* out, std::string* error) {
  // The text goes to a buffer of its own, and && stops before Gzip when Write fails, so `out`
  // never receives uncompressed text. Write is a template argument, which makes each instance a
  // plain function that fits the table's pointer.
  std::string text;
  return Write(plane, rows, notes, &text, error) && Gzip(text, out, error);
}

bool WritePatternFile(const Plane& plane, ExportRows, const WorldNotes&, std::string* out, std::string*) {
  *out = EncodePatternFile(plane);
  return true;
}

// The entry with no ending is the fallback of WriterForPath, which keeps the last such entry it
// meets, so there should be only one. The flags after the ending are takesRule and takesScale;
// plaintext has neither, as CellsComment does not read the rule.
constexpr WorldWriter Writers[] = {
    {"png", ".png", false, true,
     "a 1-bit PNG, live cells white on black as in the window (8-bit with grid lines)", WritePng},
    {"pbm", ".pbm", false, false, "a raw PBM (P4), live cells 1 (black on white)", WritePbm},
    {"rle", ".rle", true, false,
     "RLE for Golly and other Life software: '#CXRLE Pos=-320,-239' puts the rows on Golly's grid of this world, "
     "and the header names the rule on it, e.g. 'rule = B3/S23:T640,478+1' (a 640 x 478 torus whose left and "
     "right edges join with a shift of one row), so that Golly runs it with no options as tablife does",
     WriteRle},
    {"mc", ".mc", true, false,
     "macrocell ([M2]), Golly's quadtree format: every cell where Golly's grid of this world has it, and the rule "
     "on its #R line as for RLE (HashLife reads it: bgolly -a HashLife)",
     WriteMacrocell},
    {"cells", ".cells", false, false,
     "plaintext, 'O' live and '.' dead, after a '!' line that says where the rows come from", WriteCells},
    {"rle.gz", ".rle.gz", true, false, "RLE, gzip-compressed", Gzipped<WriteRle>},
    {"mc.gz", ".mc.gz", true, false, "macrocell, gzip-compressed", Gzipped<WriteMacrocell>},
    {"cells.gz", ".cells.gz", false, false, "plaintext, gzip-compressed", Gzipped<WriteCells>},
    {"pattern", "", false, false,
     "the pattern file tablife reads: 61 zero bytes, then rows 0 to 479 as the window shows them",
     WritePatternFile},
};

}  // namespace

std::span<const WorldWriter> WorldWriters() { return Writers; }

const WorldWriter* WriterForPath(std::string_view path) {
  const WorldWriter* other = nullptr;
  for (const WorldWriter& writer : Writers) {
    if (writer.ending.empty()) {
      other = &writer;
    } else if (HasExtension(std::string(path), writer.ending)) {
      return &writer;
    }
  }
  // The ending is what follows the last dot of the last name, a dot that
  // does not begin it (".hidden" has none).
  const std::string_view name = path.substr(path.find_last_of('/') == std::string_view::npos
                                                ? 0
                                                : path.find_last_of('/') + 1);
  // The directory is cut off first so that its dots do not count: "runs.v2/world" leaves "world",
  // which has no dot and gets the pattern file. "out.gif" matches no entry and has its dot at 3,
  // so it gets nullptr.
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || HasExtension(std::string(name), PatternFileEnding)) return other;
  return nullptr;
}

// Compares exactly, case included: "RLE" finds nothing here, though a path may end in ".RLE".
const WorldWriter* WriterNamed(std::string_view name) {
  for (const WorldWriter& writer : Writers)
    if (writer.name == name) return &writer;
  return nullptr;
}

// `box` is written only after every check has passed; on failure it keeps its old value.
bool ParseCropBox(std::string_view text, bool allRows, CellBox* box, std::string* error) {
  const int firstRow = allRows ? 0 : FirstWorldRow, lastRow = allRows ? GridRows - 1 : LastWorldRow;
  // Four numbers of 1 to 6 digits between three commas.
  long long values[4] = {};
  size_t at = 0;
  bool wellFormed = true;
  for (int k = 0; k < 4 && wellFormed; ++k) {
    const size_t start = at;
    // Stops after a seventh digit, which is enough to fail the six-digit test below and keeps a
    // long run of digits from overflowing.
    while (at < text.size() && at - start < 7 && text[at] >= '0' && text[at] <= '9') {
      values[k] = values[k] * 10 + (text[at++] - '0');
    }
    const size_t digits = at - start;
    // The test itself consumes the comma, so the next number starts just past it, while the fourth
    // must end the text. "10,20,30,40" starts its numbers at 0, 3, 6 and 9 and ends at 11; a
    // trailing comma or an empty field fails.
    wellFormed = digits >= 1 && digits <= 6 && (k == 3 ? at == text.size() : at < text.size() && text[at++] == ',');
  }
  if (!wellFormed) {
    return *error = "--crop wants X,Y,W,H, four whole numbers (a column, a " +
                    std::string(allRows ? "row" : "world row") + ", a width and a height), not '" + OneLine(text) +
                    "'",
           false;
  }
  const auto [x, y, w, h] = values;
  const std::string rowsNamed = allRows ? "rows 0 to " + std::to_string(GridRows - 1)
                                        : "world rows " + std::to_string(FirstWorldRow) + " to " +
                                              std::to_string(LastWorldRow);
  if (w < 1 || h < 1) return *error = "--crop " + OneLine(text) + ": a box of no cells", false;
  // The digits above allow no sign, so x needs no lower test. With 640 columns, x 600 and w 40
  // just fit, while w 41 makes 641 and fails; y 470 and h 9 end on row 478, the last world row.
  if (x + w > WorldColumns || y < firstRow || y + h - 1 > lastRow) {
    return *error = "--crop " + OneLine(text) + " reaches outside the world: columns 0 to " +
                    std::to_string(WorldColumns - 1) + " of " + rowsNamed +
                    (allRows ? "" : " (--all-rows adds the halo rows 0 and " + std::to_string(GridRows - 1) + ")"),
           false;
  }
  *box = {int(x), int(y), int(w), int(h)};
  return true;
}

CellBox LiveCropBox(const Plane& plane, const ExportRows& rows, int margin, std::string* note) {
  // Built from allRows alone, so a crop already set in `rows` does not narrow the search.
  const ExportRows whole(rows.allRows);
  const int last = whole.First() + whole.Count() - 1;
  const CellBox live = LiveCellBox(plane.data(), whole.First(), last);
  if (live.Empty()) {
    *note = "nothing to crop to: no cell of " + std::string(rows.allRows ? "rows 0 to 479" : "the world rows") +
            " is live; the picture is the one cell at column 0 of row " + std::to_string(whole.First());
    // The margin is not applied to this single cell. `note` is set only on this path, so otherwise
    // it keeps what the caller put there.
    return {0, whole.First(), 1, 1};
  }
  return WithMargin(live, margin, whole.First(), last);
}

}  // namespace tablife
