// tablife-kit: makes rule tables and start patterns for tablife, turns its
// files into pictures and patterns other software reads, and runs its engine
// without a window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/kernel.h"
#include "core/world.h"
#include "sim/cycle.h"
#include "patterns/export.h"
#include "io/file_name.h"
#include "io/file_output.h"
#include "sim/headless_run.h"
#include "sim/load_errors.h"
#include "sim/world_source.h"
#include "rules/identify.h"
#include "io/rule_table_file.h"
#include "patterns/pattern_import.h"
#include "patterns/placement.h"
#include "patterns/random_soup.h"
#include "record/recorders.h"
#include "rules/rule_string.h"
#include "view/viewer.h"
#include "io/shown_value.h"

using tablife::HasExtension;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitOutputFailed = 1;
constexpr int ExitBadInput = 2;

const char* const MainHelp =
    "usage: tablife-kit SUBCOMMAND [ARGUMENTS]\n"
    "\n"
    "Makes the two files tablife reads from its current directory (the rule table\n"
    "\"life.txt\" and the start pattern \"1.bmp\"), turns pattern and result files into\n"
    "pictures and patterns other Life software reads, and runs the engine without a\n"
    "window.\n"
    "\n"
    "subcommands:\n"
    "  rule RULE [-o FILE]             write the rule table for a rule string\n"
    "  pattern INPUT [-o FILE] [--at X,Y] [--allow-halo] [--invert]\n"
    "                                  write a pattern file from RLE, plaintext, BMP,\n"
    "                                  PBM or a random soup\n"
    "  export FILE -o OUT [--format F] [--all-rows] [--rule TABLE] [--scale S] [--grid]\n"
    "                                  write a pattern or result file as PNG, PBM or RLE\n"
    "  identify [TABLE]                say which rule a rule table holds\n"
    "  run [--rule FILE] [--pattern FILE] -n N [-o FILE] [--kernel NAME]\n"
    "      [--stats FILE.csv] [--plot FILE.png|.svg] [--gif FILE.gif] [--every K]\n"
    "                                  run N generations headless and report the speed;\n"
    "                                  record the population and an animation\n"
    "  run --until-cycle [-n MAX]      find when the world first comes back\n"
    "  view [--rule FILE] [--pattern FILE] [--at X,Y] [--kernel NAME]\n"
    "                                  watch the same run in a window: pause, step,\n"
    "                                  zoom, pan, save a picture\n"
    "\n"
    "'tablife-kit SUBCOMMAND --help' tells more about each. '--' ends the options:\n"
    "what follows is taken as names, even when it begins with '-'.\n"
    "\n"
    "Output (-o FILE): '-' is standard output. A file is written whole or not at\n"
    "all, through a temporary file renamed over it that keeps its mode; a symbolic\n"
    "link's target is replaced and the link kept; a file with more than one name\n"
    "(hard link) is rewritten in place; a device, FIFO or socket is written\n"
    "straight through.\n"
    "\n"
    "Exit status: 0 done; 2 bad arguments or input (nothing is written); 1 an output\n"
    "file could not be written; for 'run', a failed load ends with the program's own\n"
    "report and status.\n"
    "\n"
    "example:\n"
    "  tablife-kit rule B3/S23 -o life.txt && tablife-kit pattern glider.rle -o 1.bmp\n";

const char* const RuleHelp =
    "usage: tablife-kit rule RULE [-o FILE]\n"
    "\n"
    "Writes the rule table for RULE to FILE (to standard output without -o, or with\n"
    "-o -): 32,768 numbers, one per line with CR LF, in the layout of \"life.txt\".\n"
    "Each entry gives the three middle cells of its 3 x 5 window their next states\n"
    "under RULE, each from its own 3 x 3 neighbourhood.\n"
    "\n"
    "RULE, case-insensitive, spaces ignored:\n"
    "  B3/S23, b36/s23, B3S23, S23/B3   birth and survival neighbour counts\n"
    "  23/3                             no letters: survival first, then birth\n"
    "  B/S                              empty sets are allowed\n"
    "  B2-a/S12, B3-cnqy/S23-a4i        isotropic non-totalistic (Hensel) letters:\n"
    "                                   a count with letters takes only those shapes,\n"
    "                                   with '-' all shapes but those\n"
    "  MAP<86 base64 characters>        all 512 neighbourhoods in Golly's bit order\n"
    "  Life, HighLife, Day & Night ...  a name of LifeWiki's list of Life-like rules\n"
    "                                   (case, spaces, '&', '_', '-' and \"'\" aside):\n"
    "    Life, Conway's Life     B3/S23        HighLife         B36/S23\n"
    "    Seeds                   B2/S          Day & Night      B3678/S34678\n"
    "    Life without Death      B3/S012345678 2x2              B36/S125\n"
    "    34 Life                 B34/S34       Maze             B3/S12345\n"
    "    Mazectric               B3/S1234      Move, Morley     B368/S245\n"
    "    Replicator              B1357/S1357   Fredkin          B1357/S02468\n"
    "    Diamoeba                B35678/S5678  Anneal           B4678/S35678\n"
    "    Coral                   B3/S45678     Gnarl            B1/S1\n"
    "    Long Life               B345/S5       Amoeba           B357/S1358\n"
    "    Assimilation            B345/S4567    Stains           B3678/S235678\n"
    "    Walled Cities           B45678/S2345  Serviettes       B234/S\n"
    "    Flock                   B3/S12        Live Free or Die B2/S0\n"
    "    DotLife                 B3/S023       Pedestrian Life  B38/S23\n"
    "    HoneyLife               B38/S238      EightLife        B3/S238\n"
    "    DryLife                 B37/S23       LowLife          B3/S13\n"
    "    Pseudo Life             B357/S238     Iceballs         B25678/S5678\n"
    "    Bacteria                B34/S456      Blinkers         B345/S2\n"
    "    Shoots and Roots        B3/S245678    Coagulations     B378/S235678\n"
    "    Gems                    B3457/S4568   Holstein         B35678/S4678\n"
    "    H-trees                 B1/S012345678 SnowLife         B3/S1237\n"
    "    Corrosion of Conformity B3/S124       Vote, Majority   B5678/S45678\n"
    "    Neon Blobs              B08/S4        AntiLife         B0123478/S01234678\n"
    "    Fuzz                    B1/S014567    Snakeskin        B1/S134567\n"
    "    Feux                    B1358/S0247   Invertamaze      B028/S0124\n"
    "A suffix ':T640,478+1' (Golly's name for this world's torus) is accepted.\n"
    "Rules the world cannot run are refused, and the message says why: von Neumann\n"
    "(V) and hexagonal (H) neighbourhoods, Generations rules (a state count, as in\n"
    "B2/S/3 or 23/3/2), Larger than Life (R2,C0,...), Wolfram's one-dimensional\n"
    "rules (W110), LifeHistory and other grids (':T100,100', ':P', ':K', ':C', ':S').\n"
    "A rule with B0 is written as it is (entry 0 is then not 0) with a warning: the\n"
    "program does not look entry 0 up where the neighbourhood is empty.\n"
    "An invalid rule is an error naming the offending character; nothing is written.\n"
    "\n"
    "example:\n"
    "  tablife-kit rule B36/S23 -o life.txt\n";

const char* const PatternHelp =
    "usage: tablife-kit pattern INPUT [-o FILE] [--at X,Y] [--allow-halo] [--invert]\n"
    "\n"
    "Writes a start pattern file (61 zero bytes, then 480 rows of 80 bytes, as\n"
    "\"1.bmp\" is read) to FILE, or to standard output (no -o, or -o -) when that is\n"
    "not a terminal.\n"
    "\n"
    "INPUT is one of:\n"
    "  an RLE file            header 'x = W, y = H[, rule = R]', b o $ ! and run counts,\n"
    "                         # comment lines; the rule is reported, not applied\n"
    "  a plaintext file       '!' comment lines, '.' dead, 'O' (or '*') live\n"
    "  a BMP file             1, 4, 8, 16, 24 or 32 bits per pixel, bottom-up or\n"
    "                         top-down, uncompressed (or bit fields): a pixel is live\n"
    "                         when its colour (its palette colour, in a palette\n"
    "                         image) is darker than half, luminance\n"
    "                         0.299 R + 0.587 G + 0.114 B below 127.5\n"
    "  a PBM file (P1, P4)    1 (black) is live\n"
    "  a PNG file             any colour type and depth; live as in BMP, a pixel\n"
    "                         that is not opaque laid over white first\n"
    "  a Life 1.05 file       '#Life 1.05', '#P X Y' blocks of '.' and '*' rows\n"
    "  a Life 1.06 file       '#Life 1.06', then a live cell 'X Y' a line\n"
    "  a macrocell file       '[M2]' as Golly writes it (.mc): 8 x 8 leaves and\n"
    "                         'K NW NE SW SE' nodes, each referring only to earlier\n"
    "                         ones, no deeper than level 11\n"
    "  LifeHistory RLE        'rule = LifeHistory': the odd states (A, C, E) are\n"
    "                         live, the even ones dead, with a note\n"
    "  any of these gzip-compressed (.gz, told by its first bytes)\n"
    "  -                      standard input, any of these, read once\n"
    "  random:DENSITY[:SEED]  every world cell live with probability DENSITY (0 to 1);\n"
    "                         the same SEED gives the same soup; without one a seed\n"
    "                         is drawn and reported on standard error\n"
    "The format is known from BMP, PBM, PNG, macrocell and gzip magic bytes, then\n"
    "from the name (.rle, .cells, .mc), then from the content. Life 1.05 and 1.06\n"
    "and macrocell place cells around a centre of their own: the picture is the\n"
    "bounding box of the live cells, placed as any other. A file is read no further\n"
    "than any valid one of a 640 x 480 picture reaches: 4,194,304 bytes of RLE,\n"
    "plaintext or P1 PBM, 1,295,510 bytes of BMP, 103,936 bytes of P4 PBM; 4,194,304\n"
    "bytes of Life 1.05, 1.06 or macrocell, 4,981,696 of PNG; a larger file, or a\n"
    "device or FIFO that goes on, is an error after that many. A gzip file may hold\n"
    "5,047,232 bytes and is refused as soon as it decompresses to more than the\n"
    "limit of the format inside. An INPUT that begins with '-' goes after '--':\n"
    "tablife-kit pattern -o 1.bmp -- -x.rle\n"
    "\n"
    "Placement: the pattern goes onto the world rows 1 to 478, centred, or with its\n"
    "top-left cell at column X (0 to 639) of screen row Y (1 to 478) with --at X,Y.\n"
    "Rows 0 and 479 (the halo rows, which the program refreshes from the opposite\n"
    "edge before every generation) stay empty unless --allow-halo opens all 480 rows.\n"
    "--invert swaps live and dead in a BMP or PBM (for white-on-black pictures such\n"
    "as the program's own window). A pattern that does not fit, or a malformed file,\n"
    "is an error with the line or byte; nothing is written.\n"
    "\n"
    "examples:\n"
    "  tablife-kit pattern patterns/gosper-glider-gun.rle -o 1.bmp --at 10,20\n"
    "  tablife-kit pattern random:0.35:7 -o 1.bmp\n";

const char* const ExportHelp =
    "usage: tablife-kit export FILE -o OUT [--format png|pbm|rle] [--all-rows] [--rule TABLE]\n"
    "                          [--scale S] [--grid]\n"
    "\n"
    "Writes the pattern or result file FILE (read as the program reads \"1.bmp\": 61\n"
    "bytes skipped, then 480 rows of 80 bytes) as the format OUT's name ends in:\n"
    "  .png   a 1-bit PNG, live cells white on black as in the window\n"
    "  .pbm   a raw PBM (P4), live cells 1 (black on white)\n"
    "  .rle   RLE for Golly and other Life software: '#CXRLE Pos=-320,-239' puts\n"
    "         the rows on Golly's grid of this world, and the header names the rule\n"
    "         on it, e.g. 'rule = B3/S23:T640,478+1' (a 640 x 478 torus whose left\n"
    "         and right edges join with a shift of one row), so that Golly runs it\n"
    "         with no options as tablife does\n"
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
    "A PNG shows each cell as S x S pixels with --scale S (1 to 16, default 1);\n"
    "--grid (with S 2 or more) draws grey lines one pixel wide between and around\n"
    "the cells, in an 8-bit picture one pixel wider and taller.\n"
    "\n"
    "examples:\n"
    "  tablife-kit export result.bmp -o result.png\n"
    "  tablife-kit export result.bmp -o big.png --scale 8 --grid\n";

const char* const IdentifyHelp =
    "usage: tablife-kit identify [TABLE]\n"
    "\n"
    "Reads the rule table TABLE (default \"life.txt\") with the program's loader (a\n"
    "failed load ends with the program's report and status, as for 'run') and says\n"
    "what it holds, on two lines of standard output:\n"
    "  rule=RULE table=SHAPE entry0=V above7=N kernel=NAME\n"
    "  the same in plain words\n"
    "RULE is the rule string that 'tablife-kit rule' turns into exactly this table,\n"
    "all 32,768 entries (B3/S23 for Life-like rules, Hensel letters such as\n"
    "B2-a/S12 for isotropic ones, otherwise MAP and base64 in Golly's bit order), or\n"
    "'none'. SHAPE is 3x3 when all three window columns follow one 3 x 3 rule,\n"
    "per-column when each follows a 3 x 3 rule of its own, 3x5 when a column reads\n"
    "the window beyond its 3 x 3 neighbourhood. V is entry 0 (not 0: births from\n"
    "nothing, which the program skips where the neighbourhood is empty), N the\n"
    "number of entries above 7, NAME the kernel 'run --kernel auto' picks here.\n"
    "Fields are separated by single spaces and hold none.\n"
    "\n"
    "example:\n"
    "  tablife-kit identify life.txt | cut -d' ' -f1\n";

const char* const RunHelp =
    "usage: tablife-kit run [--rule FILE|RULE] [--pattern FILE] [--at X,Y] -n N\n"
    "                       [-o FILE] [--kernel NAME] [--stats FILE.csv]\n"
    "                       [--plot FILE.png|FILE.svg] [--gif FILE.gif] [--every K]\n"
    "                       [--scale S]\n"
    "       tablife-kit run [--rule FILE|RULE] [--pattern FILE] [--at X,Y]\n"
    "                       --until-cycle [-n MAX] [-o FILE]\n"
    "\n"
    "Loads the rule table (default \"life.txt\") and the start pattern (default\n"
    "\"1.bmp\") with the program's own loaders, runs N generations without a window,\n"
    "and prints one line on standard output:\n"
    "  generations=N seconds=S rate=R population=P kernel=NAME\n"
    "S is the time of the generations alone, R generations per second, P the live\n"
    "cells of the world rows 1 to 478, NAME the kernel variant that ran. With -o\n"
    "the world after generation N is written as the name's ending asks: .png, .pbm,\n"
    "an .rle with its rule (for Golly) or .cells; any other name is a pattern file,\n"
    "61 zero bytes, then rows 0 to 479 exactly as the window would show them.\n"
    "With -o - the pattern file goes to standard output and the line to standard\n"
    "error.\n"
    "--rule also takes a rule string, as 'rule' does (--rule B36/S23). --pattern\n"
    "also takes whatever 'pattern' reads (RLE, plaintext, BMP, PBM, ...,\n"
    "random:DENSITY[:SEED]), placed as 'pattern' places it: centred, or with its\n"
    "top-left cell at X,Y with --at. With no --rule, an RLE that names its rule\n"
    "runs under it, and the line ends in rule=RULE.\n"
    "A failed load ends exactly as the program ends: its report ('Runtime error 002\n"
    "at 0002:0001.') on standard output and its status.\n"
    "--kernel picks the generation step: auto (the fastest that can run the table),\n"
    "a family (the fastest of it this processor has) or a variant: %s.\n"
    "\n"
    "Recording (each file is written at the end, whole or not at all):\n"
    "  --stats FILE   CSV: a header 'generation,population', then one line every K\n"
    "                 generations (--every K) from generation 0, and the last\n"
    "                 generation; '-' is standard output\n"
    "  --plot FILE    the population over the generations as a PNG or SVG picture\n"
    "                 (by the name's ending), sampled every K generations, or at\n"
    "                 about 1,000 points without --every\n"
    "  --gif FILE     an animation, a frame every K generations (--every K) from\n"
    "                 generation 0 and the last one, the world rows 1 to 478 white\n"
    "                 on black as the window shows them, --scale S pixels a cell (1\n"
    "                 to 16), 25 frames a second\n"
    "\n"
    "On a terminal a progress bar on standard error shows the generation, the rate\n"
    "and the time left. Ctrl+C stops after the current generation: the -o file and\n"
    "the recordings are written as far as the run got, the line tells the\n"
    "generations done, and the exit status is 130.\n"
    "\n"
    "--until-cycle runs until the world rows 1 to 478 first repeat and prints\n"
    "  transient=T period=P population=POP computed=G seconds=S rate=R kernel=NAME\n"
    "T is the first generation whose world comes back, P the smallest number of\n"
    "generations after which it does, POP its population and G the generations\n"
    "the search computed (a small multiple of T + P); -o writes the world of\n"
    "generation T. With -n MAX it gives up on cycles with T + P beyond MAX and then\n"
    "prints 'transient=none period=none max=MAX ...' (status 0). On a torus every\n"
    "world repeats in the end. Ctrl+C stops the search: 'transient=unknown\n"
    "period=unknown ...', status 130, no -o file.\n"
    "\n"
    "examples:\n"
    "  tablife-kit run -n 5000 -o result.bmp && tablife-kit export result.bmp -o result.png\n"
    "  tablife-kit run -n 100000 --every 100 --stats pop.csv --plot pop.svg\n"
    "  tablife-kit run -n 2000 --every 10 --gif soup.gif --scale 2\n"
    "  tablife-kit run --until-cycle -n 10000000\n";

const char* const ViewHelp =
    "usage: tablife-kit view [--rule FILE|RULE] [--pattern FILE] [--at X,Y]\n"
    "                        [--kernel NAME]\n"
    "\n"
    "Opens a window on the world 'run' computes: the same rule table (default\n"
    "\"life.txt\") and start pattern (default \"1.bmp\"), loaded with the program's own\n"
    "loaders, the same kernel and the same step. The generations go as fast as the\n"
    "machine allows on a thread of their own; the window shows a copy of the world,\n"
    "taken between two generations, about 60 times a second.\n"
    "--rule also takes a rule string, as 'rule' does. --pattern also takes whatever\n"
    "'pattern' reads (RLE, plaintext, BMP, PBM, ..., random:DENSITY[:SEED]), placed\n"
    "as 'pattern' places it: centred, or with its top-left cell at X,Y with --at. A\n"
    "file of at least 38,461 bytes in none of those formats is a pattern file, read\n"
    "as the program reads it. --kernel is as for 'run'.\n"
    "\n"
    "keys:\n"
    "  Space         pause, resume\n"
    "  N, Right      one generation, while paused\n"
    "  + -           faster, slower: from one generation a frame to as fast as it goes\n"
    "  R             back to generation 0\n"
    "  Z X, wheel    zoom in, out (the wheel about the cursor): from the whole world\n"
    "                to 16 pixels a cell, with grid lines from 4\n"
    "  arrows, drag  pan (Right steps while paused); the view wraps as the world\n"
    "                does: the right edge of row r joins the left edge of row r + 1,\n"
    "                row 1 lies below row 478\n"
    "  S             save the world rows as a PNG, view-GENERATION.png in the current\n"
    "                folder (view-GENERATION-2.png and so on rather than over a file);\n"
    "                the path goes to standard error\n"
    "  Q, Escape     quit\n"
    "The title shows the generation, the population, generations per second and\n"
    "whether it is paused.\n"
    "\n"
    "On quitting it prints the line 'run' prints:\n"
    "  generations=N seconds=S rate=R population=P kernel=NAME\n"
    "N is the generation shown last, S the time spent computing generations since\n"
    "generation 0 (not paused, not waiting for a frame), R = N / S.\n"
    "With no display to open a window on it says so and exits with status 1; a\n"
    "failed load ends as 'run' ends.\n";

// The limits the pattern help states.
static_assert(tablife::MaxTextPatternBytes == 4194304 && tablife::MaxBmpBytes == 1295510 && tablife::MaxP4Bytes == 103936);
static_assert(tablife::MaxPngBytes == 4981696 && tablife::MaxGzipBytes == 5047232);

void Complain(const std::string& message) { std::fprintf(stderr, "tablife-kit: %s\n", message.c_str()); }

int Usage(const std::string& message, const char* subcommand) {
  Complain(message);
  std::fprintf(stderr, "see 'tablife-kit %s--help'\n", subcommand);
  return ExitBadInput;
}

// Arguments of one subcommand: positional ones and "-x VALUE", "--name VALUE"
// or "--name=VALUE" options; after "--" all are positional.
class Arguments {
 public:
  Arguments(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) args_.emplace_back(argv[i]);
  }

  bool WantsHelp() const {
    for (const std::string& a : args_) {
      if (a == "--") return false;
      if (a == "--help" || a == "-h") return true;
    }
    return false;
  }

  // Parses against the options with values and the flags; false on an
  // unknown option or a missing value.
  bool Parse(const std::vector<std::string>& valued, const std::vector<std::string>& flags, std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args_.size(); ++i) {
      std::string a = args_[i];
      if (optionsEnded || a.size() < 2 || a[0] != '-') {
        positional_.push_back(a);
        continue;
      }
      if (a == "--") {
        optionsEnded = true;
        continue;
      }
      std::optional<std::string> inlineValue;
      if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
        inlineValue = a.substr(eq + 1);
        a = a.substr(0, eq);
      }
      if (Contains(flags, a)) {
        if (inlineValue) return Fail(error, "option " + a + " takes no value");
        flags_.push_back(a);
      } else if (Contains(valued, a)) {
        if (!inlineValue) {
          if (i + 1 == args_.size()) return Fail(error, "option " + a + " needs a value");
          inlineValue = args_[++i];
        }
        values_.emplace_back(a, *inlineValue);
      } else {
        return Fail(error, "unknown option '" + tablife::ShownValue(a) + "' (a name that begins with '-' goes after '--')");
      }
    }
    return true;
  }

  const std::vector<std::string>& Positional() const { return positional_; }
  bool Flag(const std::string& name) const { return Contains(flags_, name); }
  std::optional<std::string> Value(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [key, value] : values_)
      if (key == name) found = value;
    return found;
  }

 private:
  static bool Contains(const std::vector<std::string>& list, const std::string& s) {
    for (const std::string& x : list)
      if (x == s) return true;
    return false;
  }
  static bool Fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
  }

  std::vector<std::string> args_;
  std::vector<std::string> positional_;
  std::vector<std::string> flags_;
  std::vector<std::pair<std::string, std::string>> values_;
};

// Writes to `path` ("-" is standard output), or to standard output when there
// is none; a failure is reported, naming the file.
int Emit(const std::optional<std::string>& path, std::string_view data) {
  std::string error;
  const bool ok = path ? tablife::WriteOutput(*path, data, &error) : tablife::WriteStdout(data, &error);
  if (!ok) {
    Complain(error);
    return ExitOutputFailed;
  }
  return ExitOk;
}

// Whether `text` is a whole number, an optional '-' and digits, and its value;
// one beyond long long stays beyond whatever range it is checked against.
bool ParseInteger(const std::string& text, long long* value) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
  if (std::from_chars(text.data(), text.data() + text.size(), *value).ec == std::errc::result_out_of_range) {
    *value = digits ? INT64_MIN : INT64_MAX;
  }
  return true;
}

bool ParseWhole(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || v < min || v > max) return false;
  *value = v;
  return true;
}

int RuleCommand(Arguments& args) {
  std::string error;
  if (!args.Parse({"-o"}, {}, &error)) return Usage(error, "rule ");
  if (args.Positional().size() != 1) return Usage("rule needs exactly one RULE, e.g. B3/S23", "rule ");
  const std::string& text = args.Positional()[0];
  tablife::Rule rule;
  if (!tablife::ParseRule(text, &rule, &error)) {
    Complain(error);
    return ExitBadInput;
  }
  const std::vector<uint8_t> table = tablife::BuildRuleTable(rule);
  if (rule.BirthOnEmpty()) {
    Complain("warning: " + tablife::ShownValue(text) +
             " gives birth with no live neighbour (B0): entry 0 of the table is " + std::to_string(table[0]) +
             ", not 0. The program does not look entry 0 up where the whole neighbourhood is empty, so empty "
             "regions stay empty except where a carry runs into them.");
  }
  return Emit(args.Value("-o"), tablife::FormatRuleTable(table));
}

// --at X,Y: column X and screen row Y of a pattern's top-left cell, within
// the world rows (all 480 rows with placement->allowHalo); false with the
// message when malformed or outside. `haloOption`, when there is one, is named
// as what opens the halo rows.
bool ParseAtOption(const std::string& at, tablife::Placement* placement, std::string* message,
                   const char* haloOption = nullptr) {
  const size_t comma = at.find(',');
  const std::string xText = at.substr(0, comma);
  const std::string yText = comma == std::string::npos ? "" : at.substr(comma + 1);
  long long x = 0, y = 0;
  if (comma == std::string::npos || !ParseInteger(xText, &x) || !ParseInteger(yText, &y)) {
    *message = "--at wants X,Y: column X from 0 to " + std::to_string(tablife::WorldColumns - 1) +
               " and screen row Y from " + std::to_string(tablife::FirstWorldRow) + " to " +
               std::to_string(tablife::LastWorldRow) + ", e.g. --at 10,20, not '" + tablife::ShownValue(at) + "'";
    return false;
  }
  const int firstRow = placement->allowHalo ? 0 : tablife::FirstWorldRow;
  const int lastRow = placement->allowHalo ? tablife::GridRows - 1 : tablife::LastWorldRow;
  if (x < 0 || x >= tablife::WorldColumns) {
    *message = "--at column " + tablife::ShownValue(xText) + " lies outside columns 0 to " +
               std::to_string(tablife::WorldColumns - 1);
    return false;
  }
  if (y < firstRow || y > lastRow) {
    *message = "--at row " + tablife::ShownValue(yText) + " lies outside rows " + std::to_string(firstRow) + " to " +
               std::to_string(lastRow) +
               (placement->allowHalo || !haloOption
                    ? ""
                    : " (" + std::string(haloOption) + " opens rows 0 and " + std::to_string(tablife::GridRows - 1) +
                          ")");
    return false;
  }
  placement->centred = false;
  placement->x = static_cast<int>(x);
  placement->y = static_cast<int>(y);
  return true;
}

int PatternCommand(Arguments& args) {
  std::string error;
  if (!args.Parse({"-o", "--at"}, {"--allow-halo", "--invert"}, &error)) return Usage(error, "pattern ");
  if (args.Positional().size() != 1) return Usage("pattern needs exactly one INPUT", "pattern ");
  const std::string& input = args.Positional()[0];
  const std::optional<std::string> output = args.Value("-o");
  if ((!output || tablife::IsStandardOutput(*output)) && ::isatty(STDOUT_FILENO)) {
    return Usage("a pattern file is binary: give -o FILE, or redirect standard output", "pattern ");
  }

  tablife::Placement placement;
  placement.allowHalo = args.Flag("--allow-halo");
  if (const auto at = args.Value("--at")) {
    if (!ParseAtOption(*at, &placement, &error, "--allow-halo")) return Usage(error, "pattern ");
  }

  tablife::Plane plane;
  if (tablife::IsRandomSoup(input)) {
    tablife::RandomSoup soup;
    if (!tablife::ParseRandomSoup(input, &soup, &error)) return Usage(error, "pattern ");
    if (!placement.centred) return Usage("--at has no meaning for a random soup, which fills the world", "pattern ");
    if (args.Flag("--invert")) return Usage("--invert applies to BMP and PBM pictures only", "pattern ");
    plane = tablife::SoupPlane(soup, input, placement.allowHalo);
  } else {
    tablife::CellImage image;
    if (!tablife::ImportPatternFile(input, &image, &error)) {
      Complain(error);
      return ExitBadInput;
    }
    if (args.Flag("--invert")) {
      if (image.format != "BMP" && image.format != "PBM") {
        return Usage("--invert applies to BMP and PBM pictures only", "pattern ");
      }
      for (uint8_t& cell : image.cells) cell = cell ? 0 : 1;
    }
    const std::string name = input == "-" ? "standard input" : input;
    if (!image.note.empty()) Complain("note: " + name + ": " + image.note);
    if (!image.rule.empty()) {
      // A command to copy only for a rule that 'rule' takes as it stands, and
      // that is short and plain enough to show whole; else why it cannot run.
      const std::string rule = tablife::ShownValue(image.rule);
      tablife::Rule parsed;
      std::string why;
      const bool runs = tablife::ParseRule(image.rule, &parsed, &why);
      Complain("note: " + name + " names rule " + rule + "; a pattern file holds no rule" +
               (!runs                ? "; " + why
                : rule == image.rule ? " (make its table with: tablife-kit rule '" + rule + "' -o life.txt)"
                                     : ""));
    }
    if (!tablife::PlaceImage(image, placement, &plane, &error)) {
      Complain(input + ": " + error);
      return ExitBadInput;
    }
  }
  return Emit(output, tablife::EncodePatternFile(plane));
}

// What an exported RLE says besides its cells: where the rows come from and,
// from the rule table, the rule Golly is to run them with.
// What an RLE says besides its cells: where they come from and the rule
// Golly runs them under, the one of `table` (named `tableName`), or why
// there is none (`whyNone` when there is no table).
tablife::RleNotes RleNotesForTable(const std::string& input, tablife::ExportRows rows, const uint8_t* table,
                               const std::string& tableName, const std::string& whyNone) {
  tablife::RleNotes notes;
  notes.comments.push_back(std::string(rows.allRows ? "screen rows " : "world rows ") + std::to_string(rows.First()) +
                           " to " + std::to_string(rows.First() + rows.Count() - 1) + " of " + input);
  const std::string& path = tableName;
  std::optional<std::string> rule;
  std::string why = whyNone;
  if (table) {
    rule = tablife::RuleAsGollyRunsIt(tablife::IdentifyTable(table), &why);
    why = path + ": " + why;
  }
  const std::string torus = "the world is a 640 x 478 torus whose left and right edges join with a shift of one row, "
                            "in Golly the bounded grid " + tablife::GollyRule("");
  if (rows.allRows) {
    // A MAP string would be cut across comment lines: 'identify' writes it whole.
    const auto named = [&](const std::string& r) {
      return r.size() <= 40 ? "is " + r : "is what 'tablife-kit identify " + path + "' names";
    };
    notes.comments.push_back("no rule: rows 0 and 479 are halo rows, copies of the opposite edges that tablife makes "
                             "before each generation, not part of the torus; " +
                             (rule ? "the rule of " + path + " " + named(*rule) + ", and " : std::string()) + torus +
                             " on rows 1 to 478");
  } else if (rule) {
    notes.rule = tablife::GollyRule(*rule);
    notes.comments.push_back("rule from " + path + "; " + torus);
  } else {
    notes.comments.push_back("no rule: " + why + "; " + torus);
  }
  return notes;
}

tablife::RleNotes RleNotesFor(const std::string& input, tablife::ExportRows rows, const std::optional<std::string>& rulePath) {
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
  std::vector<uint8_t> table(tablife::RuleTableSize);
  tablife::LoadFailure failure;
  if (!tablife::LoadRuleTableFile(path, table.data(), &failure)) std::exit(tablife::ReportLoadFailure(failure));
  return RleNotesForTable(input, rows, table.data(), path, "");
}

// The world file `path` asks for by its ending: .png, .pbm, .rle or .cells,
// and for any other name (.bmp) the pattern file tablife reads.
bool WorldFile(const std::string& path, const tablife::Plane& plane, const std::function<tablife::RleNotes()>& notes,
               std::string* data, std::string* error) {
  const tablife::ExportRows rows;
  if (HasExtension(path, ".png")) return tablife::EncodePng(plane, rows, data, error);
  if (HasExtension(path, ".pbm")) {
    *data = tablife::EncodePbm(plane, rows);
  } else if (HasExtension(path, ".rle")) {
    *data = tablife::EncodeRle(plane, rows, notes());
  } else if (HasExtension(path, ".cells")) {
    *data = tablife::EncodeCells(plane, rows,
                             "world rows 1 to 478 of a 640 x 478 torus (in Golly the bounded grid " + tablife::GollyRule("") +
                                 ")");
  } else {
    *data = tablife::EncodePatternFile(plane);
  }
  return true;
}

int ExportCommand(Arguments& args) {
  std::string error;
  if (!args.Parse({"-o", "--format", "--rule", "--scale"}, {"--all-rows", "--grid"}, &error)) {
    return Usage(error, "export ");
  }
  if (args.Positional().size() != 1) return Usage("export needs exactly one FILE", "export ");
  const std::optional<std::string> output = args.Value("-o");
  if (!output) return Usage("export needs -o OUT, ending in .png, .pbm or .rle", "export ");
  const std::string& input = args.Positional()[0];
  const std::string format = args.Value("--format").value_or(HasExtension(*output, ".png")     ? "png"
                                                             : HasExtension(*output, ".pbm")   ? "pbm"
                                                             : HasExtension(*output, ".rle")   ? "rle"
                                                             : HasExtension(*output, ".cells") ? "cells"
                                                                                               : "");
  if (format != "png" && format != "pbm" && format != "rle" && format != "cells") {
    if (args.Value("--format")) {
      return Usage("--format wants png, pbm, rle or cells, not '" + tablife::ShownValue(format) + "'", "export ");
    }
    if (*output == "-") return Usage("standard output has no name to tell the format by: give --format", "export ");
    return Usage("cannot tell the format of '" + tablife::ShownValue(*output) +
                     "': its name must end in .png, .pbm, .rle or .cells",
                 "export ");
  }

  if (args.Value("--rule") && format != "rle") {
    return Usage("--rule names the rule of an RLE; PNG and PBM hold none", "export ");
  }
  tablife::PngLook look;
  if (const auto scale = args.Value("--scale")) {
    long long s = 0;
    if (!ParseWhole(*scale, 1, tablife::MaxPngScale, &s)) {
      return Usage("--scale wants a whole number of pixels a cell from 1 to " + std::to_string(tablife::MaxPngScale) +
                       ", not '" + tablife::ShownValue(*scale) + "'",
                   "export ");
    }
    look.scale = static_cast<int>(s);
  }
  look.grid = args.Flag("--grid");
  if ((args.Value("--scale") || look.grid) && format != "png") {
    return Usage(std::string(look.grid ? "--grid" : "--scale") + " applies to PNG pictures only", "export ");
  }
  if (look.grid && look.scale < 2) {
    return Usage("--grid needs --scale 2 or more: at one pixel a cell the lines would hide the cells", "export ");
  }

  // A pattern file as the program reads it, or any pattern `pattern` reads,
  // centred as `pattern` places it.
  tablife::Plane plane;
  tablife::CellImage image;
  std::string importError;
  if (tablife::ImportPatternFile(input, &image, &importError)) {
    if (!tablife::PlaceImage(image, tablife::Placement{}, &plane, &error)) {
      Complain(input + ": " + error);
      return ExitBadInput;
    }
  } else if (!tablife::ReadPatternFile(input, &plane, &error)) {
    Complain(error + " (and as a pattern to import: " + importError + ")");
    return ExitBadInput;
  }
  tablife::ExportRows rows;
  rows.allRows = args.Flag("--all-rows");
  std::string data;
  if (format == "png") {
    if (!tablife::EncodePng(plane, rows, &data, &error, look)) {
      Complain(error);
      return ExitOutputFailed;
    }
  } else if (format == "pbm") {
    data = tablife::EncodePbm(plane, rows);
  } else if (format == "cells") {
    data = tablife::EncodeCells(plane, rows, std::string(rows.allRows ? "screen rows 0 to 479" : "world rows 1 to 478") +
                                             " of " + input);
  } else {
    data = tablife::EncodeRle(plane, rows, RleNotesFor(input, rows, args.Value("--rule")));
  }
  return Emit(output, data);
}

int IdentifyCommand(Arguments& args) {
  std::string error;
  if (!args.Parse({}, {}, &error)) return Usage(error, "identify ");
  if (args.Positional().size() > 1) return Usage("identify takes one rule table FILE", "identify ");
  const std::string path = args.Positional().empty() ? "life.txt" : args.Positional()[0];
  std::vector<uint8_t> table(tablife::RuleTableSize);
  tablife::LoadFailure failure;
  if (!tablife::LoadRuleTableFile(path, table.data(), &failure)) return tablife::ReportLoadFailure(failure);
  const auto kernel = tablife::MakeKernel("auto", table.data(), &error);
  if (!kernel) {
    Complain(error);
    return ExitBadInput;
  }
  return Emit(std::nullopt, tablife::DescribeTable(tablife::IdentifyTable(table.data()), kernel->Name()));
}

// Why an output of a long run could not be written, told before the run
// rather than after it: a folder that does not exist or takes no new file, a
// directory in the file's place. The write itself has the last word.
std::optional<std::string> OutputPlaceProblem(const std::string& path) {
  if (tablife::IsStandardOutput(path)) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::string("it is a directory");
    if (!S_ISREG(st.st_mode)) return std::nullopt;  // a link, a device, a FIFO: written through
    if (st.st_nlink > 1) {
      if (::access(path.c_str(), W_OK) != 0) return std::string(std::strerror(errno));
      return std::nullopt;
    }
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    std::string why = folder;
    why += ": ";
    why += std::strerror(errno);
    return why;
  }
  return std::nullopt;
}

// Where the world of run and view comes from, as their options say; 0, or
// the status of a usage error.
int WorldSourceOf(const Arguments& args, const char* command, tablife::WorldSource* source) {
  source->rule = args.Value("--rule");
  source->pattern = args.Value("--pattern");
  source->kernel = args.Value("--kernel").value_or("auto");
  if (!tablife::IsKernelName(source->kernel)) {
    return Usage("unknown kernel '" + tablife::ShownValue(source->kernel) + "'; the kernels are " +
                     tablife::KernelNameList(),
                 command);
  }
  if (const auto at = args.Value("--at")) {
    tablife::Placement placement;
    std::string error;
    if (!ParseAtOption(*at, &placement, &error)) return Usage(error, command);
    source->placement = placement;
  }
  return 0;
}

// The line run and view end with.
std::string ResultLine(const tablife::RunResult& result, const std::string& extra) {
  const double rate = result.seconds > 0 ? double(result.generations) / result.seconds : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, "generations=%" PRId64 " seconds=%.6f rate=%.1f population=%" PRId64 " kernel=%s",
                result.generations, result.seconds, rate, result.population, result.kernel.c_str());
  return line + extra + "\n";
}

int RunLine(const std::string& line, bool toStderr) {
  if (toStderr) return std::fputs(line.c_str(), stderr), ExitOk;
  return Emit(std::nullopt, line);
}

int RunCommand(Arguments& args) {
  constexpr int ExitInterrupted = 130;  // as a shell shows a SIGINT
  std::string error;
  if (!args.Parse({"--rule", "--pattern", "--at", "-n", "-o", "--kernel", "--stats", "--plot", "--gif", "--every",
                   "--scale"},
                  {"--until-cycle"}, &error)) {
    return Usage(error, "run ");
  }
  if (!args.Positional().empty()) {
    return Usage("unexpected argument '" + tablife::ShownValue(args.Positional()[0]) + "'", "run ");
  }
  const bool untilCycle = args.Flag("--until-cycle");
  const auto count = args.Value("-n");
  long long generations = INT64_MAX;
  if (!count && !untilCycle) return Usage("run needs -n N, the number of generations", "run ");
  if (count && !ParseWhole(*count, 0, INT64_MAX, &generations)) {
    if (ParseInteger(*count, &generations) && generations > 0) {
      return Usage("-n " + tablife::ShownValue(*count) + ": more generations than a run can count (at most " +
                       std::to_string(INT64_MAX) + ")",
                   "run ");
    }
    return Usage("-n wants a whole number of generations, 0 or more, not '" + tablife::ShownValue(*count) + "'", "run ");
  }
  tablife::WorldSource source;
  if (const int status = WorldSourceOf(args, "run ", &source)) return status;

  const auto output = args.Value("-o");
  const auto stats = args.Value("--stats");
  const auto plot = args.Value("--plot");
  const auto gif = args.Value("--gif");
  const auto everyText = args.Value("--every");
  const auto scaleText = args.Value("--scale");
  if (untilCycle && (stats || plot || gif || everyText || scaleText)) {
    return Usage("--until-cycle runs the world more than once to find its cycle; --stats, --plot, --gif, --every "
                 "and --scale record a run of -n N generations",
                 "run ");
  }
  long long every = 0;
  if (everyText) {
    if (!ParseWhole(*everyText, 1, INT64_MAX, &every)) {
      return Usage("--every wants a whole number of generations between two records, 1 or more, not '" +
                       tablife::ShownValue(*everyText) + "'",
                   "run ");
    }
    if (!stats && !plot && !gif) return Usage("--every sets how often --stats, --plot or --gif record; give one", "run ");
  } else if (stats || gif) {
    return Usage(std::string(stats ? "--stats" : "--gif") + " needs --every K, the generations between two records",
                 "run ");
  }
  long long scale = 1;
  if (scaleText) {
    if (!gif) return Usage("--scale sets the pixels a cell of --gif's frames; give --gif", "run ");
    if (!ParseWhole(*scaleText, 1, tablife::MaxPngScale, &scale)) {
      return Usage("--scale wants a whole number of pixels a cell from 1 to " + std::to_string(tablife::MaxPngScale) +
                       ", not '" + tablife::ShownValue(*scaleText) + "'",
                   "run ");
    }
  }
  tablife::PlotFormat plotFormat = tablife::PlotFormat::Png;
  if (plot && !tablife::PlotFormatOf(*plot, &plotFormat)) {
    if (tablife::IsStandardOutput(*plot)) {
      return Usage("--plot " + tablife::ShownValue(*plot) + ": standard output has no name to tell PNG from SVG by",
                   "run ");
    }
    return Usage("--plot " + tablife::ShownValue(*plot) + ": unknown format; the name must end in .png or .svg", "run ");
  }
  if (gif && !tablife::IsStandardOutput(*gif) && !HasExtension(*gif, ".gif")) {
    return Usage("--gif " + tablife::ShownValue(*gif) + ": unknown format; the name must end in .gif", "run ");
  }
  int onStdout = 0;
  for (const auto& path : {output, stats, gif}) onStdout += path && tablife::IsStandardOutput(*path) ? 1 : 0;
  if (onStdout > 1) return Usage("only one of -o, --stats and --gif can go to standard output", "run ");
  if (gif && tablife::IsStandardOutput(*gif) && ::isatty(STDOUT_FILENO)) {
    return Usage("--gif: a GIF is binary: give a file, or redirect standard output", "run ");
  }
  for (const auto& [option, path] : {std::pair{"--stats", stats}, std::pair{"--plot", plot}, std::pair{"--gif", gif}}) {
    if (!path) continue;
    if (const auto problem = OutputPlaceProblem(*path)) {
      Complain(std::string(option) + " " + tablife::ShownValue(*path) + ": cannot be written: " + *problem);
      return ExitOutputFailed;
    }
  }
  const bool lineToStderr = onStdout > 0;

  tablife::Engine engine;
  std::string ruleFromPattern, seedNote;
  tablife::LoadFailure failure;
  const bool loaded = tablife::LoadWorld(engine, source, &ruleFromPattern, &seedNote, &failure, &error);
  if (!seedNote.empty()) Complain(seedNote);
  if (!loaded) {
    if (failure.number != 0) return tablife::ReportLoadFailure(failure);
    Complain(error);
    return ExitBadInput;
  }
  // The rule of the run's table, for an RLE written at the end.
  const std::string tableName = source.rule ? *source.rule : !ruleFromPattern.empty() ? *source.pattern : "life.txt";
  const auto rleNotes = [&] {
    return RleNotesForTable(source.pattern.value_or("1.bmp") + " after the run", tablife::ExportRows{}, engine.Table(),
                            tableName, "");
  };
  // With no --rule, the rule an RLE pattern names is the one run; the line
  // says so.
  const std::string ruleField = ruleFromPattern.empty() ? "" : " rule=" + tablife::ShownValue(ruleFromPattern);
  // The world reached, into -o, in the format its name asks for.
  const auto writeWorld = [&] {
    const uint8_t* world = tablife::PlaneNow(engine);
    std::string data;
    if (!WorldFile(*output, tablife::Plane(world, world + tablife::PlaneBytes), rleNotes, &data, &error)) {
      Complain(error);
      return ExitOutputFailed;
    }
    return Emit(output, data);
  };
  const tablife::InterruptCatcher interrupt;
  char line[320];

  if (untilCycle) {
    tablife::Progress progress(STDERR_FILENO, 0, "searched");
    tablife::Stepper stepper(interrupt.Flag(), &progress);
    const auto start = std::chrono::steady_clock::now();
    const tablife::CycleResult cycle = tablife::FindCycle(engine, generations, stepper);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.Clear();
    const double rate = seconds > 0 ? double(cycle.computed) / seconds : 0.0;
    const std::string kernelName = engine.ActiveKernel().Name();
    if (cycle.found) {
      if (output) {
        if (const int status = writeWorld(); status != ExitOk) return status;
      }
      std::snprintf(line, sizeof line,
                    "transient=%" PRId64 " period=%" PRId64 " population=%" PRId64 " computed=%" PRId64
                    " seconds=%.6f rate=%.1f kernel=%s%s\n",
                    cycle.transient, cycle.period, tablife::PopulationNow(engine), cycle.computed, seconds, rate,
                    kernelName.c_str(), ruleField.c_str());
    } else if (cycle.interrupted) {
      std::snprintf(line, sizeof line,
                    "transient=unknown period=unknown computed=%" PRId64 " seconds=%.6f rate=%.1f kernel=%s\n",
                    cycle.computed, seconds, rate, kernelName.c_str());
    } else {
      std::snprintf(line, sizeof line,
                    "transient=none period=none max=%lld computed=%" PRId64 " seconds=%.6f rate=%.1f kernel=%s\n",
                    generations, cycle.computed, seconds, rate, kernelName.c_str());
    }
    const int status = RunLine(line, lineToStderr);
    return cycle.interrupted && status == ExitOk ? ExitInterrupted : status;
  }

  tablife::PopulationCsv csv;
  tablife::PlotSeries series;
  std::optional<tablife::GifRecorder> animation;
  if (gif) animation.emplace(static_cast<int>(scale));
  std::string recordError;
  tablife::RunHooks hooks;
  hooks.stop = interrupt.Flag();
  tablife::Progress progress(STDERR_FILENO, generations);
  hooks.progress = &progress;
  if (stats || plot || gif) {
    // A plot alone takes about a thousand points.
    hooks.every = every > 0 ? every : std::max<long long>(1, generations / 1000 + (generations % 1000 != 0));
    hooks.sample = [&](tablife::Engine& e) {
      if (stats || plot) {
        const tablife::Sample sample{e.Generation(), tablife::PopulationNow(e)};
        if (stats) csv.Add(sample);
        if (plot) series.Add(sample);
      }
      if (animation && recordError.empty()) animation->AddFrame(tablife::PlaneNow(e), &recordError);
    };
  }
  tablife::RunResult result;
  tablife::RunGenerations(engine, generations, hooks, &result);
  progress.Clear();

  if (output) {
    if (const int status = writeWorld(); status != ExitOk) return status;
  }
  // Each recording is whole or not written; one that fails does not keep the
  // others from being written.
  bool recorded = true;
  const auto record = [&](const char* option, const std::string& path, const std::string& data) {
    if (!tablife::WriteOutput(path, data, &error)) {
      Complain(std::string(option) + ": " + error);
      recorded = false;
    }
  };
  if (stats) record("--stats", *stats, csv.Text());
  if (plot) {
    std::string picture;
    if (tablife::EncodePlot(series, plotFormat, &picture, &error)) {
      record("--plot", *plot, picture);
    } else {
      Complain("--plot " + tablife::ShownValue(*plot) + ": " + error);
      recorded = false;
    }
  }
  if (animation) {
    std::string movie;
    if (recordError.empty() && animation->Finish(&movie, &recordError)) {
      record("--gif", *gif, movie);
    } else {
      Complain("--gif " + tablife::ShownValue(*gif) + ": " + recordError);
      recorded = false;
    }
  }
  if (!recorded) return ExitOutputFailed;

  // A pattern or recording on standard output is followed by nothing but itself.
  const int status = RunLine(ResultLine(result, ruleField), lineToStderr);
  return result.interrupted && status == ExitOk ? ExitInterrupted : status;
}

int ViewCommand(Arguments& args) {
  constexpr int ExitNoDisplay = 1;
  std::string error;
  if (!args.Parse({"--rule", "--pattern", "--at", "--kernel"}, {}, &error)) return Usage(error, "view ");
  if (!args.Positional().empty()) return Usage("unexpected argument '" + args.Positional()[0] + "'", "view ");
  tablife::WorldSource source;
  if (const int status = WorldSourceOf(args, "view ", &source)) return status;

  tablife::StartWorld start;
  tablife::LoadFailure failure;
  if (!tablife::LoadStartWorld(source, &start, &failure, &error)) {
    if (failure.number != 0) return tablife::ReportLoadFailure(failure);
    Complain(error);
    return ExitBadInput;
  }
  tablife::RunResult result;
  if (!tablife::RunViewer(start, &result, &error)) {
    Complain("no display: " + error);
    return ExitNoDisplay;
  }
  return Emit(std::nullopt, ResultLine(result, ""));
}

}  // namespace

// The subcommand nearest to a misspelt one, by edit distance, or "" when none
// is near.
std::string NearestSubcommand(const std::string& typed) {
  std::string best;
  size_t bestDistance = 3;  // at most two edits away
  for (const std::string candidate : {"rule", "pattern", "export", "identify", "run", "view", "help"}) {
    std::vector<size_t> row(candidate.size() + 1);
    for (size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= typed.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= candidate.size(); ++j) {
        const size_t above = row[j];
        const bool same = std::tolower(static_cast<unsigned char>(typed[i - 1])) == candidate[j - 1];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
        diagonal = above;
      }
    }
    if (row.back() < bestDistance) {
      bestDistance = row.back();
      best = candidate;
    }
  }
  return best;
}

// A descriptor among 0 to 2 that is closed at the start is held by a
// read-only /dev/null, so that no file the kit opens can become its standard
// output or error; writing to it still fails, as writing to a closed one does.
void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  if (argc < 2) {
    std::fputs(MainHelp, stderr);
    return ExitBadInput;
  }
  const std::string command = argv[1];
  if (command == "--version" || command == "-V") {
    return Emit(std::nullopt, "tablife-kit " TABLIFE_VERSION "\n");
  }
  if (command == "--help" || command == "-h" || command == "help") {
    return Emit(std::nullopt, MainHelp);
  }
  Arguments args(argc, argv, 2);
  if (command == "rule") {
    if (args.WantsHelp()) return Emit(std::nullopt, RuleHelp);
    return RuleCommand(args);
  }
  if (command == "pattern") {
    if (args.WantsHelp()) return Emit(std::nullopt, PatternHelp);
    return PatternCommand(args);
  }
  if (command == "export") {
    if (args.WantsHelp()) return Emit(std::nullopt, ExportHelp);
    return ExportCommand(args);
  }
  if (command == "identify") {
    if (args.WantsHelp()) return Emit(std::nullopt, IdentifyHelp);
    return IdentifyCommand(args);
  }
  if (command == "run") {
    if (args.WantsHelp()) {
      std::string help = RunHelp;
      help.replace(help.find("%s"), 2, tablife::KernelNameList());
      return Emit(std::nullopt, help);
    }
    return RunCommand(args);
  }
  if (command == "view") {
    if (args.WantsHelp()) return Emit(std::nullopt, ViewHelp);
    return ViewCommand(args);
  }
  const std::string nearest = NearestSubcommand(command);
  Complain("unknown subcommand '" + (command.size() > 60 ? command.substr(0, 57) + "..." : command) + "'" +
           (nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?"));
  std::fputs(MainHelp, stderr);
  return ExitBadInput;
}
