/*
 * Reports that the serve command is Linux-only and exits with code 2.
 */
#include <iostream>

#include "feliks/serve_command.h"

namespace feliks::host {

int RunServeCommand(const std::vector<std::string>&) {
  std::cerr << "feliks: the print service is built for Linux only\n";
  return 2;
}

}  // namespace feliks::host
