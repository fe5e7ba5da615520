// The driver's register traffic as the emulator's transcript shows it, one word per command:
// "R6.5.1" / "W3.1.2" (read or write table 6, row 5, field 1), "mode 4", "exit", or the
// command code in hex ("3F") for the rest.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace feliks::fiscal::testing {

inline std::vector<std::string> CommandWords(const std::vector<std::string>& transcript) {
  std::vector<std::string> words;
  for (const std::string& line : transcript) {
    if (line.rfind("> 02 ", 0) != 0) continue;
    std::istringstream in(line.substr(5));
    std::vector<std::string> bytes;
    bool escaped = false;
    for (std::string b; in >> b;) {
      if (b == ";") break;
      if (!escaped && b == "10") {
        escaped = true;
        continue;
      }
      if (!escaped && b == "03") break;  // ETX; the check byte follows
      escaped = false;
      bytes.push_back(b);
    }
    if (bytes.size() < 3) continue;
    auto at = [&bytes](std::size_t i) {
      return i < bytes.size() && bytes[i] != "**" ? std::stoi(bytes[i], nullptr, 16) : -1;
    };
    const int code = at(2);
    if ((code == 0x50 || code == 0x46) && bytes.size() >= 7) {
      words.push_back((code == 0x50 ? "W" : "R") + std::to_string(at(3)) + "." +
                      std::to_string(at(5)) + "." + std::to_string(at(6)));
    } else if (code == 0x56) {
      words.push_back("mode " + std::to_string(at(3)));
    } else if (code == 0x52) {
      words.push_back("exit");
    } else {
      words.push_back(bytes[2]);
    }
  }
  return words;
}

// Only the table reads and writes of `words`.
inline std::vector<std::string> TableWords(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& w : words)
    if (!w.empty() && (w[0] == 'R' || w[0] == 'W')) out.push_back(w);
  return out;
}

}  // namespace feliks::fiscal::testing
