// The presenters' tests play the user on in-memory windows (settingsui/memory_window.h).
// FakeWindowFactory makes them on one screen and runs a script per window name while a window
// is shown.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settingsui/memory_window.h"

namespace feliks::settingsui::testing {

// The next window of a name gets the next script queued for that name (none: closed at once
// with Cancel).
class FakeWindowFactory : public IWindowFactory {
 public:
  std::unique_ptr<IWindow> Create(const WindowDesc& description, IWindowEvents& events,
                                  IWindow* /*parent*/) override {
    auto window = std::make_unique<MemoryWindow>(description, events, screen);
    std::deque<MemoryWindow::Script>& queue = scripts[description.name];
    if (!queue.empty()) {
      window->SetScript(std::move(queue.front()));
      queue.pop_front();
    }
    created.push_back(description.name);
    return window;
  }
  // Queues the script of the next window named `name` (the presenter's class name).
  void Then(const std::string& name, MemoryWindow::Script script) {
    scripts[name].push_back(std::move(script));
  }

  std::shared_ptr<MemoryScreen> screen = std::make_shared<MemoryScreen>();
  std::map<std::string, std::deque<MemoryWindow::Script>> scripts;
  std::vector<std::string> created;
};

}  // namespace feliks::settingsui::testing
