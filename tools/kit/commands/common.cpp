// How the commands parse their options and talk to people.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "commands/command.h"
#include "core/golly_grid.h"
#include "core/kernel.h"
#include "core/world.h"
#include "io/file_output.h"
#include "io/shown_value.h"

namespace tablife::kit {

// Turns a command's arguments into checked values and its outcomes into messages and exit
// statuses. A command declares its options on a CLI11 app and hands that to ParseOptions, which
// either fills the variables or returns the status to end with. The validators and the --at and
// --pos parsers then word what is wrong with a value, and the command passes that text to Usage or
// Complain, so errors go to standard error and never mix with the data Emit writes. Help text
// takes a separate path through Wrapped, Listed and JoinedList. Nothing here keeps state between
// calls.
void Complain(const std::string& message) { std::fprintf(stderr, "tablife-kit: %s\n", message.c_str()); }

int Usage(const std::string& message, const Command& command) {
  Complain(message);
  std::fprintf(stderr, "see 'tablife-kit %.*s --help'\n", static_cast<int>(command.name.size()), command.name.data());
  return ExitBadInput;
}

// No path and the path "-" take different routes to standard output: the first is decided here,
// the second is left to WriteOutput. Help text, reports and binary files all pass through, so
// `data` goes on as a view with its length and may hold zero bytes.
int Emit(const std::optional<std::string>& path, std::string_view data) {
  std::string error;
  const bool ok = path ? WriteOutput(*path, data, &error) : WriteStdout(data, &error);
  if (!ok) {
    Complain(error);
    return ExitOutputFailed;
  }
  return ExitOk;
}

// Greedy wrapping: each space outside brackets ends a word, and flush puts that word on the
// current line or starts a new one. The result ends with exactly one newline added here, so
// callers can join several results without a separator.
std::string Wrapped(std::string_view text, std::string_view first, size_t indent) {
  constexpr size_t Width = 80;
  std::string out(first);
  // A depth rather than a flag, because brackets nest: in "[--crop [X,Y,W,H]]" it goes 1, 2, 1, 0,
  // and the space after --crop is met at depth 1, so the option stays in one piece.
  size_t depth = 0, start = 0;
  const auto flush = [&](size_t end) {
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    // Two spaces in a row give an empty word, which is dropped; `start` has already moved on, so
    // runs of spaces shrink to one.
    if (word.empty()) return;
    // The line length is measured from the last newline in `out`, since `first` may hold a newline
    // of its own when Listed put a long label on a separate line.
    const size_t lineStart = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
    const size_t length = out.size() - lineStart;
    const bool atStart = out.empty() || out.back() == ' ' || out.back() == '\n';
    // The 1 is the space that would go before the word, not needed when the line already ends in
    // one. Requiring more than `indent` characters keeps a word wider than the line from leaving a
    // blank line: it overflows instead. With 75 characters on the line, a word of 4 makes 80 and
    // stays, one of 5 makes 81 and wraps.
    if (length + (atStart ? 0 : 1) + word.size() > Width && length > indent) {
      out += "\n" + std::string(indent, ' ');
    } else if (!atStart) {
      out += ' ';
    }
    out += word;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') ++depth;
    if (text[i] == ']' && depth > 0) --depth;
    if (text[i] == ' ' && depth == 0) flush(i);
  }
  // The last word has no space after it, so the loop leaves it to this call; an unclosed bracket
  // also leaves everything since the last split to come out here as one word.
  flush(text.size());
  return out + "\n";
}

std::string Listed(std::string_view label, size_t column) {
  std::string first = "  " + std::string(label);
  // A label that reaches the column has no room for a gap, so the text starts on the next line at
  // the same column. With column 9, ".png" becomes 6 characters and gets 3 spaces, while a label
  // of 7 characters already makes 9 and moves the text down.
  if (first.size() >= column) return first + "\n" + std::string(column, ' ');
  return first + std::string(column - first.size(), ' ');
}

std::string JoinedList(const std::vector<std::string>& items, std::string_view last) {
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    // The test for the first item comes before the one for the last, so a single item is given no
    // "and" before it. Three items give "a, b and c", two give "a and b", and an empty list gives
    // an empty string.
    list += (i == 0 ? "" : i + 1 == items.size() ? " " + std::string(last) + " " : ", ") + items[i];
  }
  return list;
}

std::string UsageLines(const Command& command) {
  std::string out;
  for (size_t i = 0; i < command.synopses.size(); ++i) {
    const std::string first = i == 0 ? "usage: tablife-kit " : "       tablife-kit ";
    // Each synopsis begins with the command's name, so further lines start under the first
    // argument: 19 characters of lead, 6 for "export" and a space make 26. Both leads have the
    // same width, which keeps several forms aligned.
    const size_t indent = first.size() + command.name.size() + 1;
    out += Wrapped(command.synopses[i], first, indent);
  }
  return out;
}

namespace {

// CLI11 words a missing value "-o: 1 required TEXT missing" and a flag given
// one "until-cycle was given a disallowed flag override"; the kit says them
// as it always has.
std::string MismatchMessage(const std::string& what) {
  const std::string overridden = " was given a disallowed flag override";
  if (what.size() > overridden.size() && what.ends_with(overridden)) {
    // CLI11 gives the name here without dashes, so they are put back by length: "until-cycle"
    // becomes "option --until-cycle takes no value", and a one-letter name gets a single dash.
    const std::string name = what.substr(0, what.size() - overridden.size());
    return "option " + std::string(name.starts_with("-") ? "" : name.size() == 1 ? "-" : "--") + name +
           " takes no value";
  }
  // "-o: 1 required TEXT missing" is cut at the colon to give "option -o needs a value". A message
  // of neither shape is passed on unchanged.
  const size_t colon = what.find(": ");
  if (colon != std::string::npos && what.ends_with(" missing")) return "option " + what.substr(0, colon) + " needs a value";
  return what;
}

}  // namespace

// Call this after the command has declared its options, since the loop below sets the policy only
// on options that exist by then. The caller's variables hold the parsed values only when it
// returns none; any status, including ExitOk after --help, means stop.
std::optional<int> ParseOptions(CLI::App& app, const Arguments& args, const Command& command,
                                std::vector<std::string>* positional) {
  app.name(std::string(command.name));
  app.set_help_flag("-h,--help");
  app.allow_extras();  // unknown options are reported below, in the kit's words
  for (CLI::Option* option : app.get_options()) {
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // An expected maximum of 0 marks a flag. Without this CLI11 would accept "--grid=false"; now
    // it raises ArgumentMismatch, which MismatchMessage words.
    if (option->get_expected_max() == 0) option->disable_flag_override();
  }
  // Added after the loop so that TakeLast does not reach it: the command must see each positional
  // argument to be able to complain of too many.
  app.add_option("arguments", *positional)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp and ArgumentMismatch both derive from ParseError, so their handlers must stand
    // before the general one. Help is ordinary output and goes to standard output, its status
    // being that of the write.
    return Emit(std::nullopt, UsageLines(command) + "\n" + command.help());
  } catch (const CLI::ArgumentMismatch& e) {
    return Usage(MismatchMessage(e.what()), command);
  } catch (const CLI::ParseError& e) {
    return Usage(e.what(), command);
  }
  // CLI11 keeps the "--" that ends the options among the extras.
  std::vector<std::string> unknown = app.remaining();
  std::erase(unknown, "--");
  if (!unknown.empty()) {
    std::string name = unknown[0];
    // Only the name of "--name=VALUE" is reported, since the value is not what is unknown:
    // "--colour=red" is named as "--colour".
    if (name.starts_with("--") && name.find('=') != std::string::npos) name.resize(name.find('='));
    return Usage("unknown option '" + ShownValue(name) + "' (a name that begins with '-' goes after '--')", command);
  }
  return std::nullopt;
}

// `digits` is the index where the digits begin, 1 after a minus sign. An empty text or a lone "-"
// has none and is refused, as is a plus sign, a space or a fraction; on false `*value` is
// untouched.
bool ParseInteger(const std::string& text, long long* value) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
  // from_chars leaves the value as it was on overflow, which would let a huge number pass as the
  // caller's 0. Clamping to the end of the range makes the caller's range check refuse it.
  if (std::from_chars(text.data(), text.data() + text.size(), *value).ec == std::errc::result_out_of_range) {
    *value = digits ? INT64_MIN : INT64_MAX;
  }
  return true;
}

CLI::Validator WholeNumber(long long min, long long max, std::string counts, std::string tooMany) {
  const std::string range =
      "a whole number of " + counts + " from " + std::to_string(min) + (max == INT64_MAX ? "" : " to " + std::to_string(max));
  // The lambda copies the bounds and words, because the validator outlives this call. CLI11 takes
  // an empty string as success and any other as the error text.
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        long long value = 0;
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        const bool fits = digits && std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
        if (fits && value >= min && value <= max) return "";
        // `tooMany` is used only for a well-formed number that is too large, including one that
        // overflows long long. A number below `min` or a text with other characters gets the
        // general message with the range.
        if (digits && !tooMany.empty() && (!fits || value > max)) {
          return ShownValue(text) + ": " + tooMany + " (at most " + std::to_string(max) + ")";
        }
        return "takes " + range + "; got '" + ShownValue(text) + "'";
      },
      range);
}

CLI::Validator KernelName() {
  return CLI::Validator(
      [](std::string& name) -> std::string {
        if (IsKernelName(name)) return "";
        return "unknown kernel '" + ShownValue(name) + "'; the kernels are " + KernelNameList();
      },
      "a kernel name");
}

bool ParseAtOption(const std::string& at, Placement* placement, std::string* message, const char* haloOption) {
  // Only the first comma splits, so "10,20,30" leaves "20,30" for the row and ParseInteger refuses
  // it. Without a comma the column text is the whole option, but the check below fails on the
  // missing comma first.
  const size_t comma = at.find(',');
  const std::string xText = at.substr(0, comma);
  const std::string yText = comma == std::string::npos ? "" : at.substr(comma + 1);
  long long x = 0, y = 0;
  if (comma == std::string::npos || !ParseInteger(xText, &x) || !ParseInteger(yText, &y)) {
    *message = "--at wants X,Y: column X from 0 to " + std::to_string(WorldColumns - 1) + " and screen row Y from " +
               std::to_string(FirstWorldRow) + " to " + std::to_string(LastWorldRow) + ", e.g. --at 10,20, not '" +
               ShownValue(at) + "'";
    return false;
  }
  // placement->allowHalo is read here, so the caller must set it before calling.
  const int firstRow = placement->allowHalo ? 0 : FirstWorldRow;
  const int lastRow = placement->allowHalo ? GridRows - 1 : LastWorldRow;
  if (x < 0 || x >= WorldColumns) {
    *message = "--at column " + ShownValue(xText) + " lies outside columns 0 to " + std::to_string(WorldColumns - 1);
    return false;
  }
  if (y < firstRow || y > lastRow) {
    *message = "--at row " + ShownValue(yText) + " lies outside rows " + std::to_string(firstRow) + " to " +
               std::to_string(lastRow) +
               (placement->allowHalo || !haloOption
                    ? ""
                    : " (" + std::string(haloOption) + " opens rows 0 and " + std::to_string(GridRows - 1) + ")");
    return false;
  }
  // The placement changes only after both numbers have passed, so a false return leaves it as it
  // was. The range checks also make the casts to int lossless.
  placement->centred = false;
  placement->x = static_cast<int>(x);
  placement->y = static_cast<int>(y);
  return true;
}

bool ParsePosOption(const std::string& pos, Placement* placement, std::string* message, const char* haloOption) {
  const size_t comma = pos.find(',');
  const std::string xText = pos.substr(0, comma);
  const std::string yText = comma == std::string::npos ? "" : pos.substr(comma + 1);
  const int firstRow = placement->allowHalo ? 0 : FirstWorldRow;
  const int lastRow = placement->allowHalo ? GridRows - 1 : LastWorldRow;
  // The limits come from converting the corner cells, so the messages follow the same mapping as
  // the placement and widen with allowHalo.
  const GollyPoint first = GollyOfCell(0, firstRow), last = GollyOfCell(WorldColumns - 1, lastRow);
  const std::string xs = std::to_string(first.x) + " to " + std::to_string(last.x);
  const std::string ys = std::to_string(first.y) + " to " + std::to_string(last.y);
  long long x = 0, y = 0;
  if (comma == std::string::npos || !ParseInteger(xText, &x) || !ParseInteger(yText, &y)) {
    *message = "--pos wants X,Y, Golly's coordinates of the top-left cell: X from " + xs + " and Y from " + ys +
               ", e.g. --pos -320,-239, not '" + ShownValue(pos) + "'";
    return false;
  }
  if (x < first.x || x > last.x) {
    *message = "--pos x " + ShownValue(xText) + " lies outside Golly's columns " + xs;
    return false;
  }
  if (y < first.y || y > last.y) {
    *message = "--pos y " + ShownValue(yText) + " lies outside Golly's rows " + ys +
               (placement->allowHalo || !haloOption
                    ? ""
                    : " (" + std::string(haloOption) + " opens " + std::to_string(first.y - 1) + " and " +
                          std::to_string(last.y + 1) + ", rows 0 and " + std::to_string(GridRows - 1) + ")");
    return false;
  }
  placement->centred = false;
  placement->golly = true;
  // The top-left constant belongs to world row 1, hence the added FirstWorldRow. With the header's
  // -320,-239 for that cell, --pos -310,-220 gives column 10 and row -220 + 239 + 1 = 20, the same
  // cell as --at 10,20; -240 gives halo row 0.
  placement->x = static_cast<int>(x - GollyGridTopLeft.x);
  placement->y = static_cast<int>(y - GollyGridTopLeft.y + FirstWorldRow);
  return true;
}

std::optional<std::string> OutputPlaceProblem(const std::string& path) {
  if (IsStandardOutput(path)) return std::nullopt;
  struct stat st {};
  // lstat looks at the name itself, so a link is seen as a link and not as its target. When
  // nothing can be found there the folder check below decides, which also reports a missing
  // folder.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::string("it is a directory");
    if (!S_ISREG(st.st_mode)) return std::nullopt;  // a link, a device, a FIFO: written through
    // A file with further hard links is asked for its own write permission; one with a single link
    // is judged by its folder, like a new file.
    if (st.st_nlink > 1) {
      if (::access(path.c_str(), W_OK) != 0) return std::string(std::strerror(errno));
      return std::nullopt;
    }
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as "s.csv" has an empty parent, which access would refuse, so it stands for
  // the current folder.
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return ShownValue(folder) + ": " + std::strerror(errno);
  return std::nullopt;
}

std::string OutputFailure(std::string_view option, const std::string& path, const std::string& writeError) {
  // The output files name the file first; the option and the name are said
  // here once, as given.
  std::string reason = writeError;
  // The name may appear in the error as given or as ShownPath prints it, so both are tried.
  // "cannot write s.csv: REASON" is cut to REASON, and a text with none of the prefixes is kept
  // whole as the reason.
  for (const std::string& named : {path, ShownPath(path), std::string("to standard output")}) {
    const std::string prefix = "cannot write " + named + ": ";
    if (reason.starts_with(prefix)) {
      reason = (named.starts_with("to ") ? "standard output: " : "") + reason.substr(prefix.size());
      break;
    }
  }
  return std::string(option) + " " + ShownPath(path) + ": cannot be written: " + reason;
}

}  // namespace tablife::kit
