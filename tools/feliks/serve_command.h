// `feliks serve --config FILE`: the local fiscal print service (src/service). Built on Linux;
// elsewhere the command says it is not available.
#pragma once

#include <string>
#include <vector>

namespace feliks::host {

// `args` are the words after "serve". Answers the process's exit code.
int RunServeCommand(const std::vector<std::string>& args);

}  // namespace feliks::host
