// The run sequence: the application context on its own large-stack thread,
// the GTK shell with the program's hooks, and the event loop. Part of the
// executable, not of the GTK-free library.
#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_config.h"
#include "crash/panic.h"
#include "lib/hooks.h"
#include "lib/tray.h"
#include "shell/gtk/app_context.h"
#include "shell/gtk/asset_table.h"
#include "shell/gtk/gtk_shell.h"
#include "sys/process.h"

namespace ivlora {

namespace {

using shell::gtk::AppContext;

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<AppContext> ctx;
  std::exception_ptr failure;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->ctx =
        shell::gtk::build_app_context(assets::embedded_assets(), assets::embedded_script_hashes());
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

AppContext context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStack) != 0 ||
      pthread_create(&thread, &attr, &build_context, &job) != 0) {
    panic("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (job.failure || !job.ctx) {
    std::string why;
    try {
      if (job.failure) std::rethrow_exception(job.failure);
    } catch (const std::exception& e) {
      why = std::string(": ") + e.what();
    } catch (...) {
    }
    panic("the generated application context panicked during creation" + why);
  }
  return std::move(*job.ctx);
}

// The process's own argument list, program path first.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string cur;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) args.push_back(cur);
  if (args.empty()) args.emplace_back("ivlora");
  return args;
}

}  // namespace

[[noreturn]] void run() {
#ifndef IVLORA_ALLOW_AUTOMATION
  // WebKit opens its remote inspector to whoever names an address in these,
  // and the inspector runs any script in the pages, commands included. Only
  // builds made for tests and measuring let anything drive the pages. Gone
  // before anything starts, so neither the web processes nor the programs
  // started from here inherit them.
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
#endif
  keep_start_environment();
  AppContext context = context_on_large_stack();

  shell::gtk::ShellOptions options;
  options.app_id = std::string(config::kIdentifier);
  options.product_name = std::string(config::kProductName);
  options.description = std::string(config::kDescription);
  options.autostart_args = {"--minimized"};
  const auto icon = tray_icon_png();
  options.window_icon_png.assign(icon.begin(), icon.end());
#ifdef IVLORA_ALLOW_AUTOMATION
  const char* automation = std::getenv("IVLORA_AUTOMATION");
  options.automation = automation && std::string(automation) == "1";
#endif

  // Neither is ever destroyed: the process ends with the loop, while the
  // program's own threads may still be running.
  static SystemClock clock;
  auto* sh = new shell::gtk::GtkShell(std::move(options), std::move(context));
  static std::unique_ptr<AppState> state;

  shell::gtk::ShellHooks hooks;
  hooks.command = [](shell::Invoke& inv) { return dispatch_command(state.get(), inv); };
  hooks.window_event = [](const std::string& label, const shell::WindowEvent& ev) {
    handle_window_event(state.get(), label, ev);
  };
  hooks.run_event = [sh](const shell::RunEvent& ev) { return on_run_event(state.get(), *sh, ev); };
  hooks.second_instance = [sh](const std::vector<std::string>& args, const std::string& cwd) {
    on_second_instance(state.get(), *sh, args, cwd);
  };
  hooks.startup = [sh](const std::vector<std::string>& argv) {
    auto main_window = sh->build_window(config::main_window_spec());
    if (!main_window) panic("error while building Ivlora: " + main_window.error());
    auto built = setup_app(*sh, clock, argv);
    if (!built) panic("error while building Ivlora: " + built.error());
    state = std::move(built).value();
  };
  sh->set_hooks(std::move(hooks));

  // The program's name gives its windows their X class ("Ivlora"), which
  // the desktop entry's StartupWMClass names so that docks group the main
  // window with the entry: fixed, whatever name the program was started by.
  g_set_prgname(std::string(config::kPackageName).c_str());

  std::vector<std::string> args = own_arguments();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code = sh->run(static_cast<int>(args.size()), argv.data());
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace ivlora
