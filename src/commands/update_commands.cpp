// update_status, update_check and update_install. The check and the install
// take seconds to minutes on the network, so they run as tasks on the
// shell's thread pool and answer from there; the page's other commands go
// on being answered meanwhile.
#include <memory>
#include <mutex>
#include <vector>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "update/updates.h"

namespace ivlora::commands {

namespace {

using update::UpdateStatus;

void reply_update_status(shell::Responder& r, const Result<UpdateStatus>& s) {
  if (s.ok()) {
    r.resolve(update::write_update_status_json(s.value()));
  } else {
    r.reject(s.error());
  }
}

void update_status(Call& c, AppState& st) {
  if (c.invoke().responder)
    reply_update_status(*c.invoke().responder, update::update_status_snapshot(st));
}

void spawn_update_check(Call& c, AppState& st) {
  st.shell.spawn([&st, r = c.invoke().responder] {
    const auto s = update::update_check_task(st);
    if (r) reply_update_status(*r, s);
  });
}

void spawn_update_install(Call& c, AppState& st) {
  st.shell.spawn([&st, r = c.invoke().responder] {
    const Status done = update::update_install_task(st);
    if (!r) return;
    if (!done.ok()) return r->reject(done.error());
    // A successful install restarts the program and never answers; a
    // responder dropped unanswered would tell the page it failed.
    static std::mutex m;
    static auto* unanswered = new std::vector<std::shared_ptr<shell::Responder>>;
    std::lock_guard<std::mutex> g(m);
    unanswered->push_back(r);
  });
}

}  // namespace

void register_update_commands(CommandTable& t) {
  add_command(t, "update_status", update_status);
  add_command(t, "update_check", spawn_update_check);
  add_command(t, "update_install", spawn_update_install);
}

}  // namespace ivlora::commands
