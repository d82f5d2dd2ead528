// The page bridge on the shell's side: a page's command message, checked
// and handed to the program, its reply sent back in pieces, and the shell's
// own commands (events, listen, dragging, popup menu); events delivered to
// the pages that listen.
#include <malloc.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "permissions.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/message_json.h"

namespace ivlora::shell::gtk {

using nlohmann::json;

std::string err_json(std::string_view text) {
  json j = json::object();
  j["err"] = std::string(text);
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// ---- the reply to one command ----

class GtkResponder final : public Responder {
 public:
  GtkResponder(GtkShell::Impl* shell, WebKitScriptMessageReply* reply, JSCContext* ctx)
      : shell_(shell),
        reply_(webkit_script_message_reply_ref(reply)),
        ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}

  ~GtkResponder() override {
    // A handler that dropped its invoke without answering would leave the
    // page's promise pending for ever.
    if (!answered_.load()) reject("the command gave no reply");
  }

  void resolve(std::string json_text) override {
    if (json_text.empty()) json_text = "null";
    answer(std::move(json_text), true);
  }

  void reject(std::string error) override { answer(err_json(error), false); }

 private:
  void answer(std::string text, bool ok) {
    if (answered_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* ctx = ctx_;
    shell_->invoke_on_gui([reply, ctx, ok, text = std::move(text)] {
      JSCValue* v =
          ok ? reply_value(ctx, text, kReplyPiece) : jsc_value_new_from_json(ctx, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    });
  }

  GtkShell::Impl* shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
  std::atomic<bool> answered_{false};
};

}  // namespace

gboolean GtkWin::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  static_cast<GtkWin*>(data)->handle_message(value, reply);
  return TRUE;
}

void GtkWin::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<GtkResponder>(shell_, reply, jsc_value_get_context(value));
  // Only our own pages may call; navigation elsewhere is refused anyway.
  if (!is_own_uri(webkit_web_view_get_uri(view_))) {
    responder->reject("commands are accepted only from the program's own pages");
    return;
  }
  if (take_text_part(value, parts_)) {
    responder->resolve("null");
    return;
  }
  // A large message (a backup's text) leaves much freed memory behind;
  // it goes back to the system once the command and its copies are gone.
  std::size_t size = 0;
  struct Trim {
    const std::size_t& size;
    ~Trim() {
      if (size >= kLargeMessage) malloc_trim(0);
    }
  } trim{size};
  json msg = read_command_message(value, parts_, &size);
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    responder->reject("malformed command message");
    return;
  }
  std::string cmd = msg["cmd"].get<std::string>();
  json args = msg.contains("args") ? std::move(msg["args"]) : json::object();
  if (!args.is_object()) {
    responder->reject("invalid args for command " + cmd + ": expected an object");
    return;
  }
  if (cmd.rfind("shell:", 0) == 0) {
    if (!config::shell_command_allowed(spec_.label, cmd)) {
      responder->reject(cmd + " not allowed on window " + spec_.label);
      return;
    }
    shell_command(cmd, args, responder);
    return;
  }
  Invoke inv;
  inv.command = cmd;
  inv.args = std::move(args);
  inv.window_label = spec_.label;
  inv.responder = responder;
  // A command that throws counts as handled: its dropped responder answers
  // the page with a failure rather than "not found".
  const bool handled = shell_->hooks_live && shell_->hooks.command &&
                       guarded("a command", true, [&] { return shell_->hooks.command(inv); });
  if (!handled) responder->reject("Command " + cmd + " not found");
}

// The shell's own commands, one entry each, like the program's command
// table: the name the page sends and the window's handler.
void GtkWin::shell_command(const std::string& cmd, const json& args,
                           const std::shared_ptr<Responder>& r) {
  using Handler = void (GtkWin::*)(const json&, const std::shared_ptr<Responder>&);
  static constexpr std::pair<std::string_view, Handler> kShellCommands[] = {
      {config::kShellListen, &GtkWin::listen},
      {config::kShellUnlisten, &GtkWin::unlisten},
      {config::kShellStartDragging, &GtkWin::start_dragging},
      {config::kShellPopupMenu, &GtkWin::popup_menu_command},
  };
  for (const auto& [name, handler] : kShellCommands) {
    if (cmd == name) return (this->*handler)(args, r);
  }
  r->reject("Command " + cmd + " not found");
}

void GtkWin::listen(const json& args, const std::shared_ptr<Responder>& r) {
  auto ev = args.find("event");
  if (ev == args.end() || !ev->is_string()) return r->reject("listen needs an event name");
  const int64_t id = ++next_listener_;
  listeners_[ev->get<std::string>()].insert(id);
  r->resolve(std::to_string(id));
}

void GtkWin::unlisten(const json& args, const std::shared_ptr<Responder>& r) {
  auto ev = args.find("event");
  auto id = args.find("id");
  if (ev == args.end() || !ev->is_string()) return r->reject("unlisten needs an event name");
  if (id != args.end() && id->is_number_integer()) {
    auto it = listeners_.find(ev->get<std::string>());
    if (it != listeners_.end()) {
      it->second.erase(id->get<int64_t>());
      if (it->second.empty()) listeners_.erase(it);
    }
  }
  r->resolve("null");
}

void GtkWin::start_dragging(const json&, const std::shared_ptr<Responder>& r) {
  if (last_press_ && button_down_) {
    GdkEventButton* b = &last_press_->button;
    gtk_window_begin_move_drag(GTK_WINDOW(win_), static_cast<int>(b->button),
                               static_cast<int>(b->x_root), static_cast<int>(b->y_root), b->time);
  }
  r->resolve("null");
}

void GtkWin::popup_menu_command(const json& args, const std::shared_ptr<Responder>& r) {
  auto items = args.find("items");
  if (items == args.end() || !items->is_array()) return r->reject("the menu needs items");
  popup_menu(*items, r);
}

namespace {

struct MenuChoice {
  std::shared_ptr<Responder> responder;
  std::string id;
};

}  // namespace

void GtkWin::popup_menu(const json& items, const std::shared_ptr<Responder>& r) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    auto sep = item.find("separator");
    if (sep != item.end() && sep->is_boolean() && sep->get<bool>()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    auto id = item.find("id");
    auto text = item.find("text");
    if (id == item.end() || !id->is_string() || text == item.end() || !text->is_string()) continue;
    GtkWidget* mi = gtk_menu_item_new_with_label(text->get<std::string>().c_str());
    auto* choice = new MenuChoice{r, id->get<std::string>()};
    g_signal_connect_data(
        mi, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
          auto* c = static_cast<MenuChoice*>(d);
          c->responder->resolve(json(c->id).dump(-1, ' ', false, json::error_handler_t::replace));
        }),
        choice, [](gpointer d, GClosure*) { delete static_cast<MenuChoice*>(d); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(view_), nullptr);
  // The menu closes before its item is activated; the "no choice" answer
  // waits for an idle moment so that a chosen item answers first.
  auto* pending = new std::shared_ptr<Responder>(r);
  g_signal_connect_data(
      menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer d) {
        auto* resp = new std::shared_ptr<Responder>(*static_cast<std::shared_ptr<Responder>*>(d));
        g_object_ref(m);
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            +[](gpointer p) -> gboolean {
              auto* rr = static_cast<std::pair<std::shared_ptr<Responder>*, GtkWidget*>*>(p);
              (*rr->first)->resolve("null");
              gtk_widget_destroy(rr->second);
              g_object_unref(rr->second);
              delete rr->first;
              delete rr;
              return G_SOURCE_REMOVE;
            },
            new std::pair<std::shared_ptr<Responder>*, GtkWidget*>(resp, GTK_WIDGET(m)), nullptr);
      }),
      pending, [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<Responder>*>(d); },
      GConnectFlags(0));
  GdkEvent* trigger = last_press_;
  gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  if (!gtk_widget_get_visible(menu)) {
    // No pointer grab (no button down, no focus): nothing was shown.
    r->resolve("null");
    gtk_widget_destroy(menu);
  }
}

void GtkShell::Impl::deliver(GtkWin& w, const std::string& event, const std::string& payload) {
  if (w.destroyed() || !w.listens(event)) return;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "e", "s", event.c_str());
  g_variant_dict_insert(&dict, "p", "s", payload.c_str());
  GVariant* args = g_variant_dict_end(&dict);
  webkit_web_view_call_async_javascript_function(
      w.view(), "const s = window.__IVLORA_SHELL__; if (s) s.__deliver(e, p);", -1, args, nullptr,
      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace ivlora::shell::gtk
