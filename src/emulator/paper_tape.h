// The register's paper tape as text people can read: UTF-8 lines no wider than the printer's
// line (24 characters on the "ФЕЛИКС РМК", 40 on the "ФЕЛИКС - 80К"), with the cutter and the
// cash drawer shown as marked lines. Every printed line is kept and, when a sink is set, passed
// on at once (the emulator's stdout or a file).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace feliks::emu {

class PaperTape {
 public:
  using Sink = std::function<void(std::string_view line)>;

  explicit PaperTape(std::size_t width) : FWidth(width) {}

  std::size_t Width() const { return FWidth; }
  void SetWidth(std::size_t width) { FWidth = width; }
  void SetSink(Sink sink) { FSink = std::move(sink); }

  // Prints text as the printer does: lines longer than the width wrap onto the next line.
  void Print(std::string_view utf8);
  void PrintCentered(std::string_view utf8);
  // Left text and right text on one line, the gap filled with spaces (the right part wins
  // when both do not fit).
  void PrintPair(std::string_view left, std::string_view right);
  // A line of one repeated character.
  void PrintRule(char c = '-');
  void Cut();
  void DrawerOpened();

  const std::vector<std::string>& Lines() const { return FLines; }
  // All lines, each ended by a newline.
  std::string Text() const;
  void Clear() { FLines.clear(); }

 private:
  void Emit(std::string line);

  std::size_t FWidth;
  std::vector<std::string> FLines;
  Sink FSink;
};

}  // namespace feliks::emu
