/*
 * Turns the text of a Markdown document or a help text into a list of Example records. Lines
 * splits the text, and MarkdownExamples finds fenced blocks and "Try it:" lines, passing each
 * block to BlockExamples, which picks a handling by the block's language. Shell lines go through
 * TakeCommand: ScanLine carries quote and backslash state from line to line to join a multi-line
 * command, and Classify then sets the kind from the trailing comment and the first word that is
 * not an assignment. A "feliks>" line adds to the input of the example before it.
 */
#include "doc_examples.h"

#include <algorithm>
#include <cctype>

namespace feliks::host::docs {
namespace {

// The loop runs while start <= size, so a trailing newline yields a last empty line ("a\n" gives
// {"a", ""}) and empty text gives one empty line; a '\r' before the newline is dropped for CRLF
// texts.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Only spaces and tabs count as blank; a blank or empty string gives an empty result.
std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  // rfind from position 0 can only match at the start, so this is a prefix test.
  return s.rfind(prefix, 0) == 0;
}

// Where the shell stands at the end of a line: inside quotes, continued by a backslash, and the
// comment the line ends with (outside quotes), if any.
struct LineScan {
  bool inSingle = false;
  bool inDouble = false;
  bool continued = false;
  std::string comment;
};

// The quote flags carry over from the previous line, but continued is reset each time. A backslash
// is literal in single quotes, escapes the next character in double quotes, and outside quotes
// marks a continuation only as the last character.
void ScanLine(std::string_view line, LineScan& scan) {
  scan.continued = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (scan.inSingle) {
      if (c == '\'') scan.inSingle = false;
    } else if (scan.inDouble) {
      if (c == '\\' && i + 1 < line.size()) {
        ++i;
      } else if (c == '"') {
        scan.inDouble = false;
      }
    } else if (c == '\\') {
      if (i + 1 == line.size()) {
        scan.continued = true;
      } else {
        ++i;
      }
    } else if (c == '\'') {
      scan.inSingle = true;
    } else if (c == '"') {
      scan.inDouble = true;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      if (scan.comment.empty()) scan.comment = Trim(line.substr(i + 1));
      return;
    }
  }
}

// The words of a command as the shell splits them (quotes kept, a comment ends them).
std::vector<std::string> Words(std::string_view command) {
  // Quoted blanks do not split a word and quotes stay in it. '#' ends the words only at a word's
  // start, so "k#1" stays whole.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == '\'' || c == '"') {
      quote = c;
    }
    word += c;
    inWord = true;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

// The words before the program: NAME=VALUE assignments.
bool IsAssignment(std::string_view word) {
  // The name before '=' must start with a letter or '_' and hold only letters, digits and '_':
  // "FELIKS_COM3=/dev/ttyUSB0" is one, "=x" and "3A=x" are not.
  const auto eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  if (!(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool IsProgram(std::string_view word, std::string_view name) {
  // A bare name or a path ending in "/name" matches: "build/linux/tools/feliks/feliks" is feliks,
  // "myfeliks" is not, and "feliks-emu" does not end with "feliks".
  return word == name || (word.size() > name.size() && word.ends_with(name) &&
                          word[word.size() - name.size() - 1] == '/');
}

void Classify(Example& example, const std::string& comment) {
  // Six is the length of "fails:"; the kind is still chosen from the program below.
  if (StartsWith(comment, "fails:")) example.fails = Trim(comment.substr(6));
  if (StartsWith(comment, "needs:")) {
    example.kind = ExampleKind::kNotRun;
    example.reason = comment;
    return;
  }
  std::string program;
  for (const std::string& word : Words(example.command)) {
    if (!IsAssignment(word)) {
      program = word;
      break;
    }
  }
  // A command made only of assignments sets variables for the commands after it.
  if (program.empty()) {
    example.kind = ExampleKind::kVariable;
  } else if (IsProgram(program, "feliks")) {
    example.kind = ExampleKind::kFeliks;
  } else if (IsProgram(program, "feliks-emu")) {
    example.kind = ExampleKind::kEmulator;
  } else if (program == "curl") {
    example.kind = ExampleKind::kHttp;
  } else {
    example.kind = ExampleKind::kNotRun;
    example.reason = "other program: " + program;
  }
}

// The command that starts with `first` on line `index` (its prompt removed), with the lines
// after it that the shell reads as part of it; `index` ends on its last line.
Example TakeCommand(const std::vector<std::string>& lines, std::size_t& index, std::string first,
                    const std::string& place) {
  Example example;
  example.place = place;
  LineScan scan;
  ScanLine(first, scan);
  example.command = std::move(first);
  // Lines are joined while a quote is open or the line ends in a backslash, up to the last line. A
  // continuation removes the backslash and joins without a break, keeping the next line's indent;
  // an open quote keeps the newline. index is left on the last line taken.
  while ((scan.inSingle || scan.inDouble || scan.continued) && index + 1 < lines.size()) {
    if (scan.continued) {
      example.command.pop_back();  // the backslash and the line break join the lines
    } else {
      example.command += '\n';
    }
    example.command += lines[++index];
    ScanLine(lines[index], scan);
  }
  Classify(example, scan.comment);
  return example;
}

void AddInput(std::vector<Example>& examples, std::string_view line) {
  if (examples.empty()) return;
  // The seven characters of "feliks>" are cut and the rest trimmed; input before any example is
  // dropped.
  examples.back().input += Trim(line.substr(std::string_view("feliks>").size()));
  examples.back().input += '\n';
}

bool IsShellInput(std::string_view line) {
  // "feliks>" alone or followed by a space: "feliks>x" is not input.
  return line == "feliks>" || StartsWith(line, "feliks> ");
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void BlockExamples(const std::string& info, const std::vector<std::string>& block,
                   std::size_t firstLine, const std::string& name, std::vector<Example>& out) {
  // The language is the info string's first word, lowercased: "SH title" gives "sh".
  const std::string language = Lower(Trim(info.substr(0, info.find(' '))));
  // firstLine is the 1-based line of block[0], so block[i] is at firstLine + i.
  const auto place = [&](std::size_t i) { return name + ":" + std::to_string(firstLine + i); };
  if (language == "bat" || language == "cmd" || language == "powershell") {
    for (std::size_t i = 0; i < block.size(); ++i) {
      const std::string line = Trim(block[i]);
      // Blank lines and "::" or "rem " remarks are not listed.
      if (line.empty() || StartsWith(line, "::") || StartsWith(Lower(line), "rem ")) continue;
      out.push_back({place(i), line, {}, ExampleKind::kNotRun, {}, "Windows"});
    }
    return;
  }
  if (language == "vb" || language == "vbs") {
    out.push_back({place(0), "(" + language + " script)", {}, ExampleKind::kNotRun, {}, "Windows"});
    return;
  }
  if (language == "json") {
    std::string body;
    for (const std::string& line : block) body += line + "\n";
    // Only the block's first line decides: "[" or an object with a "steps" key is a scenario,
    // "{\"call\"" a single step.
    const std::string start = Trim(body.substr(0, body.find('\n')));
    ExampleKind kind = ExampleKind::kNotRun;
    if (StartsWith(start, "[") ||
        (StartsWith(start, "{") && body.find("\"steps\"") != std::string::npos)) {
      kind = ExampleKind::kScenario;
    } else if (StartsWith(start, "{\"call\"")) {
      kind = ExampleKind::kStep;
    }
    // Any other JSON (a configuration, an answer) is data, not an example.
    if (kind != ExampleKind::kNotRun) out.push_back({place(0), body, {}, kind, {}, {}});
    return;
  }
  // Blocks in any other language hold no examples.
  if (language != "" && language != "sh" && language != "bash" && language != "shell" &&
      language != "console")
    return;
  // One line starting with "$ " makes the whole block a transcript, where only prompted lines are
  // commands.
  const bool transcript = std::any_of(block.begin(), block.end(),
                                      [](const std::string& l) { return StartsWith(l, "$ "); });
  // A block without a language and without prompts is text (a diagram, a wire transcript).
  if (!transcript && language.empty()) return;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::string& line = block[i];
    if (IsShellInput(line)) {
      AddInput(out, line);
      continue;
    }
    std::string first;
    if (transcript) {
      if (!StartsWith(line, "$ ")) continue;  // what the command printed
      first = line.substr(2);
    } else {
      const std::string trimmed = Trim(line);
      if (trimmed.empty() || trimmed[0] == '#') continue;
      first = line;
    }
    const std::string at = place(i);
    // TakeCommand may move i to a continuation line, so the loop resumes after the whole command.
    out.push_back(TakeCommand(block, i, std::move(first), at));
  }
}

}  // namespace

std::vector<Example> MarkdownExamples(std::string_view text, const std::string& name) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<Example> examples;
  constexpr std::string_view kTryIt = "Try it: `";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (StartsWith(line, "```")) {
      const std::string info = line.substr(3);
      std::vector<std::string> block;
      // i is the 0-based fence line, so the block's first line is i + 1 from 0, i + 2 from 1.
      const std::size_t first = i + 2;  // the block's first line, counted from 1
      while (++i < lines.size() && !StartsWith(lines[i], "```")) block.push_back(lines[i]);
      BlockExamples(info, block, first, name, examples);
    } else if (StartsWith(line, kTryIt)) {
      const auto end = line.rfind('`');
      // The command runs from after "Try it: `" to the last backtick on the line.
      std::string command = line.substr(kTryIt.size(), end - kTryIt.size());
      std::size_t at = 0;
      const std::vector<std::string> one{command};
      // A one-line list means the command cannot take in the lines after it.
      examples.push_back(TakeCommand(one, at, command, name + ":" + std::to_string(i + 1)));
    }
  }
  return examples;
}

std::vector<Example> HelpExamples(std::string_view text, const std::string& name) {
  std::vector<std::string> lines = Lines(text);
  // Lines are trimmed so indented "$ " and "feliks>" lines are found; continuation lines are
  // joined trimmed.
  for (std::string& line : lines) line = Trim(line);
  std::vector<Example> examples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsShellInput(lines[i])) {
      AddInput(examples, lines[i]);
    } else if (StartsWith(lines[i], "$ ")) {
      examples.push_back(TakeCommand(lines, i, lines[i].substr(2), name));
    }
  }
  return examples;
}

}  // namespace feliks::host::docs
