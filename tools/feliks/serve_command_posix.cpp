#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "feliks/emulator_link.h"
#include "feliks/serve_command.h"
#include "service/service.h"

namespace feliks::host {

int RunServeCommand(const std::vector<std::string>& args) {
  std::string configPath;
  bool initJournal = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help") {
      std::cout << "Usage: feliks serve --config FILE [--init-journal]\n\n"
                   "Runs the local print service: an HTTP JSON API over the registers the "
                   "configuration\nfile lists, one queue per register and a journal that "
                   "prints each keyed document\nonce (docs/SERVER.md).\n\n"
                   "  --init-journal  create the journal the configuration names; only for a "
                   "new one:\n                  a missing or empty journal is otherwise "
                   "refused\n\nRoutes:\n"
                << service::ApiHelp();
      return 0;
    }
    if (args[i] == "--config" && i + 1 < args.size()) {
      configPath = args[++i];
    } else if (args[i].starts_with("--config=")) {
      configPath = args[i].substr(9);
    } else if (args[i] == "--init-journal") {
      initJournal = true;
    } else {
      std::cerr << "feliks serve: unknown argument " << args[i]
                << "\nusage: feliks serve --config FILE [--init-journal]\n";
      return 2;
    }
  }
  if (configPath.empty()) {
    std::cerr << "usage: feliks serve --config FILE [--init-journal]\n";
    return 2;
  }
  std::ifstream file(configPath, std::ios::binary);
  if (!file) {
    std::cerr << "feliks serve: cannot read " << configPath << "\n";
    return 2;
  }
  std::ostringstream text;
  text << file.rdbuf();
  service::ServiceConfig config;
  try {
    config = service::ParseConfig(text.str());
  } catch (const service::ConfigError& e) {
    std::cerr << "feliks serve: " << configPath << ": " << e.what() << "\n";
    return 2;
  }
  config.initJournal = initJournal;
  struct stat configStat {};
  if (config.holdsSecrets && ::stat(configPath.c_str(), &configStat) == 0 &&
      (configStat.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(configStat.st_mode & 07777));
    std::cerr << "feliks serve: warning: " << configPath
              << " holds a token or a register password and other users may read it (mode " << mode
              << "); make it readable by the service's user alone (chmod 600)\n";
  }
  // A register named by a device path: its COM number leads there for this process.
  for (const auto& reg : config.registers) {
    if (!reg.isVirtual && !reg.path.empty()) MapComPort(reg.port, reg.path);
  }
  // SIGINT and SIGTERM stop the service in order; every thread started below inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  service::FiscalService service(config);
  std::string error;
  if (!service.Start(error)) {
    std::cerr << "feliks serve: " << error << "\n";
    return 1;
  }
  const bool ipv6 = config.listen.find(':') != std::string::npos;
  std::cout << "feliks serve: listening on http://" << (ipv6 ? "[" : "") << config.listen
            << (ipv6 ? "]" : "") << ":" << service.Port() << "/" << std::endl;
  std::thread stopper([&service, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.Stop();
  });
  const bool served = service.Serve();
  // Serving ended by a signal or by failure: wake the stopper if it still waits.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return served ? 0 : 1;
}

}  // namespace feliks::host
