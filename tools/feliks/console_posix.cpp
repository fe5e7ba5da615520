#include "feliks/console.h"

namespace feliks::host {

// POSIX terminals take the bytes as they are; the locale is the user's business.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void UseUtf8Console() {}

}  // namespace feliks::host
