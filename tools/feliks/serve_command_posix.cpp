/*
 * Parses the words after "serve" into a configuration path, journal flags and a log level, then
 * reads and parses the configuration file. It then either creates the journal and exits, or starts
 * the fiscal service and serves until stopped. Log text is held in a HeldOutput buffer until the
 * listening address has been printed, so the address is the first line of output. SIGINT and
 * SIGTERM are blocked before any service thread starts and are taken by a stopper thread through
 * sigwait, which calls Stop. Exit code 2 means a usage or configuration fault, 1 a journal or
 * start failure or a failed Serve, and 0 a clean end.
 */
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "feliks/emulator_link.h"
#include "feliks/serve_command.h"
#include "service/service.h"

namespace feliks::host {
namespace {

constexpr const char* kUsage =
    "usage: feliks serve --config FILE [--init-journal | --init-journal-only] "
    "[--log-level LEVEL]\n";

// Whether standard error is the journal's stream (systemd says which in JOURNAL_STREAM, as
// "device:inode"; a stream inherited by a child with another standard error is not).
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr || *stream == '\0') return false;
  struct stat st {};
  // fstat on descriptor 2 gives the device and inode of the standard error this process holds now,
  // which may differ from the one systemd opened.
  if (::fstat(2, &st) != 0) return false;
  unsigned long long device = 0, inode = 0;
  // A JOURNAL_STREAM value not of the form "number:number" counts as not the journal.
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  return device == static_cast<unsigned long long>(st.st_dev) &&
         inode == static_cast<unsigned long long>(st.st_ino);
}

// Standard error for the log, holding what is written until Release().
class HeldOutput : public std::streambuf {
 public:
  // Holding ends under the same mutex the writers take, so text written by another thread during
  // the release is neither lost nor printed ahead of the held text.
  void Release() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    std::cerr << held_ << std::flush;
    held_.clear();
  }

 protected:
  // A single character goes through xsputn, so one path decides between holding and passing on;
  // EOF is not a character and is dropped.
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    const char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    if (holding_) {
      held_.append(s, static_cast<std::size_t>(n));
    } else {
      std::cerr.write(s, n);
    }
    return n;
  }
  // While holding there is nothing to flush; the held text waits for Release.
  int sync() override {
    std::lock_guard lock(mutex_);
    if (!holding_) std::cerr.flush();
    return 0;
  }

 private:
  std::mutex mutex_;
  // Starts true: nothing reaches standard error until Release.
  bool holding_ = true;
  std::string held_;
};

}  // namespace

int RunServeCommand(const std::vector<std::string>& args) {
  std::string configPath;
  bool initJournal = false;
  bool initOnly = false;
  service::LogLevel level = service::LogLevel::kInfo;
  // Words are read in order, so a help flag returns 0 only if no earlier word was refused.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help") {
      std::cout
          << kUsage
          << "\nRuns the local print service: an HTTP JSON API over the registers the "
             "configuration\nfile lists, one queue per register and a journal that "
             "prints each keyed document\nonce (docs/SERVER.md).\n\n"
             "  --init-journal       create the journal the configuration names; only for a "
             "new one:\n                       a missing or empty journal is otherwise "
             "refused\n"
             "  --init-journal-only  create the journal and exit (once, on a new till)\n"
             "  --log-level LEVEL    error, warning, info (default) or debug; the log goes to "
             "standard\n                       error (with journald's priorities under "
             "systemd)\n\n"
             "Without \"journal\" in the configuration the journal is feliks-journal.db in "
             "the working\nfolder, or in the state directory systemd gives (STATE_DIRECTORY).\n\nRoutes:\n"
          << service::ApiHelp();
      return 0;
    }
    // "--config" as the last word fails this test and the next one, and ends in the
    // unknown-argument branch with code 2.
    if (args[i] == "--config" && i + 1 < args.size()) {
      configPath = args[++i];
    } else if (args[i].starts_with("--config=")) {
      // 9 is the length of "--config=".
      configPath = args[i].substr(9);
    } else if (args[i] == "--init-journal") {
      initJournal = true;
    } else if (args[i] == "--init-journal-only") {
      initJournal = initOnly = true;
    } else if (args[i] == "--log-level" || args[i].starts_with("--log-level=")) {
      std::string word;
      if (args[i] == "--log-level") {
        // "--log-level" as the last word leaves `word` empty, and it is handed to ParseLogLevel as
        // it is.
        if (i + 1 < args.size()) word = args[++i];
      } else {
        // 12 is the length of "--log-level=".
        word = args[i].substr(12);
      }
      const auto parsed = service::ParseLogLevel(word);
      if (!parsed) {
        std::cerr << "feliks serve: --log-level: error, warning, info or debug expected\n"
                  << kUsage;
        return 2;
      }
      level = *parsed;
    } else {
      std::cerr << "feliks serve: unknown argument " << args[i] << "\n" << kUsage;
      return 2;
    }
  }
  if (configPath.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  // Binary mode reads the file's bytes unchanged for ParseConfig.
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
  // The command line's choice is written into the config after parsing.
  config.initJournal = initJournal;
  if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr) {
    service::ApplyDefaultJournal(config, state);
  }
  struct stat configStat {};
  // Only a warning, and the service still starts. For example, mode 0644 has the group-read bit
  // 040 set and is reported. A failed stat skips the check.
  if (config.holdsSecrets && ::stat(configPath.c_str(), &configStat) == 0 &&
      (configStat.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    // The low twelve bits are printed in octal, so st_mode 0100644 shows as "0644".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(configStat.st_mode & 07777));
    std::cerr << "feliks serve: warning: " << configPath
              << " holds a token or a register password and other users may read it (mode " << mode
              << "); make it readable by the service's user alone (chmod 600)\n";
  }
  // The folder is checked before any journal is opened, so a bad folder ends with code 2, like
  // other configuration faults.
  if (const std::string problem = service::JournalFolderProblem(config.journal); !problem.empty()) {
    std::cerr << "feliks serve: " << configPath << ": " << problem << "\n";
    return 2;
  }
  if (initOnly) {
    std::string error;
    service::Journal journal;
    if (!journal.Open(config.journal, true, error)) {
      std::cerr << "feliks serve: " << error << "\n";
      return 1;
    }
    std::cout << "feliks serve: the journal " << config.journal << " is ready" << std::endl;
    return 0;
  }
  // A register named by a device path: its COM number leads there for this process.
  for (const auto& reg : config.registers) {
    // Virtual registers and registers without a device path are not mapped.
    if (!reg.isVirtual && !reg.path.empty()) MapComPort(reg.port, reg.path);
  }
  // SIGINT and SIGTERM stop the service in order; every thread started below inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals are blocked in this thread before any other thread exists, so every later thread
  // inherits the mask and only the stopper's sigwait receives them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, a write to a client that has gone away fails with an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  // The first line of output is the address (or why the service did not start); the registers'
  // first states, logged as the service starts, come after it.
  HeldOutput logOutput;
  // The log writes into the held buffer, so lines written while Start runs wait behind the address
  // line.
  std::ostream logStream(&logOutput);
  service::Log log(logStream, level, StderrIsJournal());
  service::FiscalService service(config, &log);
  std::string error;
  if (!service.Start(error)) {
    std::cerr << "feliks serve: " << error << "\n";
    // The error line comes first, then any log text held while Start ran.
    logOutput.Release();
    return 1;
  }
  const bool ipv6 = config.listen.find(':') != std::string::npos;
  std::cout << "feliks serve: listening on http://" << (ipv6 ? "[" : "") << config.listen
            << (ipv6 ? "]" : "") << ":" << service.Port() << "/" << std::endl;
  log.Write(service::LogLevel::kInfo, "listening on port " + std::to_string(service.Port()) +
                                          ", journal " + config.journal + ", " +
                                          std::to_string(config.registers.size()) + " register(s)");
  // The summary line is already in the buffer, so it comes out right after the address line,
  // followed by whatever the service logged while it started.
  logOutput.Release();
  // The signal set is captured by value; the thread only waits for a signal, then stops the
  // service.
  std::thread stopper([&service, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.Stop();
  });
  // Blocks until Stop is called or serving fails.
  const bool served = service.Serve();
  // Serving ended by a signal or by failure: wake the stopper if it still waits.
  pthread_kill(stopper.native_handle(), SIGTERM);
  // If Serve failed without a signal, the SIGTERM sent just above is what ends the stopper's
  // sigwait; without it this join would wait forever.
  stopper.join();
  return served ? 0 : 1;
}

}  // namespace feliks::host
