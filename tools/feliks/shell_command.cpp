/*
 * Reads the shell's input line by line with a length cap and handles the shell's own words. Any
 * other line is split into a method name and JSON arguments and called on the one HostSession, and
 * each call record is printed. ParseShellLine uses whether the method is public to decide if the
 * JSON value is the single InData argument or the list of all arguments. ShownText escapes control
 * characters in text echoed back to the user.
 */
#include "feliks/shell_command.h"

#include "core/text.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

constexpr std::string_view kShellHelp =
    "Type a method and its InData as JSON, one call a line, for example:\n"
    "  Enable\n"
    "  OpenDay [\"1\", \"Иванова А. П.\"]\n"
    "  GetFPStateInfo\n"
    "The driver stays enabled between lines. Shell commands: methods, help, tape (with\n"
    "--emulator), quit. docs/REFERENCE.md lists every method's InData and OutData.\n";

// A typed line is at most this long (a receipt of a thousand rows is well under it); a longer
// one is read to its end without being kept, and refused.
constexpr std::size_t kMaxShellLine = 4 << 20;

enum class LineRead { kLine, kTooLong, kEnd };

// Reads the stream buffer character by character with sbumpc, so characters past the limit are
// dropped without being stored. kEnd comes only when EOF arrives before any character, so a last
// line with no newline still counts.
LineRead ReadBoundedLine(std::istream& in, std::string& line) {
  line.clear();
  bool tooLong = false;
  bool any = false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    // Past the limit, characters are dropped and the line is marked too long; a newline still ends
    // it.
    if (line.size() < kMaxShellLine) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  // The kept prefix is cleared so a truncated command is never run.
  if (tooLong) line.clear();
  return tooLong ? LineRead::kTooLong : LineRead::kLine;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string ShownText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes at 0x80 and above pass through, so UTF-8 text such as Cyrillic stays readable. ESC
    // (0x1B) becomes "\x1B": kHex gives "1" for the high nibble and "B" for the low one.
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

ShellLine ParseShellLine(const HostSession& session, const std::string& line) {
  ShellLine parsed;
  const std::string text = Trim(line);
  const auto space = text.find_first_of(" \t");
  // With no space, substr(0, npos) takes the whole text as the method name, and the method gets no
  // arguments.
  parsed.method = text.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : Trim(text.substr(space));
  if (rest.empty()) return parsed;
  Variant value;
  try {
    value = ParseVariantJson(rest);
  } catch (const VariantJsonError& e) {
    throw HostError(parsed.method + ": " + e.what());
  }
  // A public method gets the whole value as one argument, even a list: OpenDay ["1", "x"] passes
  // one array as its InData.
  if (session.IsPublicMethod(parsed.method)) {
    parsed.args.push_back(std::move(value));
  } else if (value.IsArray() && value.AsArray().Dims() == 1) {
    for (const Variant& v : value.AsArray().Elements()) parsed.args.push_back(v);
  } else {
    throw HostError(parsed.method + ": a private method takes the JSON list of its arguments");
  }
  return parsed;
}

bool RunShell(HostSession& session, std::istream& in, std::ostream& out, std::ostream& prompts,
              const PrintOptions& options, const std::function<std::string()>& tape) {
  bool allSucceeded = true;
  prompts << "feliks shell: one driver for the whole session; \"help\" for help, \"quit\" to "
             "leave.\n";
  std::string line;
  while (true) {
    prompts << "feliks> " << std::flush;
    const LineRead read = ReadBoundedLine(in, line);
    if (read == LineRead::kEnd) break;
    if (read == LineRead::kTooLong) {
      prompts << "feliks: the line is longer than " << (kMaxShellLine >> 20)
              << " MiB and was skipped\n";
      // A skipped line counts as a failure in the shell's answer, but the shell keeps reading.
      allSucceeded = false;
      continue;
    }
    const std::string text = Trim(line);
    // Blank lines and # comments do not affect the answer.
    if (text.empty() || text[0] == '#') continue;
    if (text == "quit" || text == "exit") break;
    if (text == "help") {
      out << kShellHelp << std::flush;
      continue;
    }
    if (text == "methods") {
      for (const auto& method : session.Object().Methods()) {
        if (method.IsPublic) out << method.Name << "\n";
      }
      out << std::flush;
      continue;
    }
    if (text == "tape") {
      out << (tape ? tape() : std::string("no paper tape: the shell runs without --emulator\n"))
          << std::flush;
      continue;
    }
    try {
      ShellLine call = ParseShellLine(session, text);
      // The name is checked before the call, so a mistyped method is reported with its control
      // characters escaped.
      if (session.Object().FindMethod(call.method) < 0) {
        prompts << "feliks: no method \"" << ShownText(call.method) << "\" (type methods)\n";
        allSucceeded = false;
        continue;
      }
      const CallRecord record = session.Call(call.method, std::move(call.args));
      out << FormatCallRecord(record, options) << std::endl;
      // A failed call does not end the shell; it only turns the answer false.
      allSucceeded = allSucceeded && record.Succeeded();
    } catch (const HostError& e) {
      prompts << "feliks: " << ShownText(e.what()) << "\n";
      allSucceeded = false;
    }
  }
  prompts << "\n";
  return allSucceeded;
}

}  // namespace feliks::host
