// What the shell calls: the setup hook, the window and run event hooks, the
// second-instance callback and the command dispatcher. All of it is GTK-free
// and runs on the GUI thread (tests call it directly against a fake shell).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "shell/shell.h"
#include "state/state.h"

namespace ivlora {

// The setup sequence; on success the state it built and registered. `argv`
// is the process's argument list, program path first.
Result<std::unique_ptr<AppState>> setup_app(shell::Shell& sh, const Clock& clock,
                                            const std::vector<std::string>& argv);

// Every window event, with the window's label.
void handle_window_event(AppState* st, const std::string& label, const shell::WindowEvent& ev);

// Every run event. Returns true to prevent an exit request.
bool on_run_event(AppState* st, shell::Shell& sh, const shell::RunEvent& ev);

// A second start of the program handed its arguments over.
void on_second_instance(AppState* st, shell::Shell& sh, const std::vector<std::string>& args,
                        const std::string& cwd);

// Every command from a page: dispatch_command (commands/dispatcher.h).

}  // namespace ivlora
