// The command examples of the documents and help texts, read from the texts themselves, so the
// test of an example always tests it as it stands. docs/HACKING.md ("Examples in the documents")
// states the rules a document follows; this reader is their one implementation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feliks::host::docs {

// How an example is tried.
enum class ExampleKind {
  kFeliks,    // a `feliks` command: run to its end
  kEmulator,  // a `feliks-emu` command: a server, started and stopped once it prints its pty
  kHttp,      // a `curl` command against `feliks serve` on the emulator
  kVariable,  // a shell variable set for the commands after it (`S=http://…`)
  kScenario,  // a ```json scenario (a list of steps, or {"settings", "steps"}): `feliks run`
  kStep,      // a ```json step ({"call": …}): run after "Enable" on the same driver
  kNotRun,    // cannot run here; `reason` says why
};

struct Example {
  std::string place;    // "docs/HOST.md:112", "feliks call --help"
  std::string command;  // the shell text, continuation lines joined as the shell joins them
  std::string input;    // the lines typed into `feliks shell` after it ("feliks> " removed)
  ExampleKind kind = ExampleKind::kFeliks;
  std::string fails;   // "# fails: TEXT": the example must fail, with TEXT in its output
  std::string reason;  // kNotRun: "Windows", "needs: …", "other program: bash"
};

// The examples of a Markdown document: the command blocks (```sh, or any block whose lines
// start with "$ "), the scenarios and steps of ```json blocks, the Windows blocks (```bat, ```vb:
// listed, not run) and the "Try it:" lines.
std::vector<Example> MarkdownExamples(std::string_view text, const std::string& name);

// The examples of a help text: the lines starting with "$ ", with the "feliks> " lines after
// them as a shell's input.
std::vector<Example> HelpExamples(std::string_view text, const std::string& name);

}  // namespace feliks::host::docs
