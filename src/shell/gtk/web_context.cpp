// The web context all windows share: its data and cache folders, the
// "ivlora" scheme that serves the embedded pages, WebDriver automation, and
// renewing the web process once every window left is hidden.
#include <libsoup/soup.h>
#include <malloc.h>

#include <string>

#include "shell/gtk/gtk_window.h"
#include "shell/gtk/webkit_env.h"

namespace ivlora::shell::gtk {

WebKitWebContext* GtkShell::Impl::ensure_web_context() {
  if (web_context) return web_context;
  auto data = self->app_data_dir();
  const std::string data_dir =
      data ? (data->string() + "/webview") : std::string(g_get_user_data_dir()) + "/webview";
  const std::string cache_dir =
      std::string(g_get_user_cache_dir()) + "/" + options.app_id + "/webview";
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context = webkit_web_context_new_with_website_data_manager(dm);
  // The toolkit and the web context have looked for GL by now; the web
  // processes started from here on need theirs.
  if (gl_kept_out) {
    let_gl_back_in();
    gl_kept_out = false;
  }
  g_object_unref(dm);
  // Our pages come from memory; no page or resource cache is worth its RAM.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context, kScheme, &Impl::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(&Impl::on_automation_started),
                     this);
  }
  return web_context;
}

void GtkShell::Impl::on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  auto* d = static_cast<Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(req);
  auto served = d->server.serve(path ? path : "");
  if (served && !served->ok()) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served->error().c_str());
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
    return;
  }
  GInputStream* stream = nullptr;
  WebKitURISchemeResponse* resp = nullptr;
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!served) {
    // No content for an unknown path: a plain 404, never an empty page.
    stream = g_memory_input_stream_new();
    resp = webkit_uri_scheme_response_new(stream, 0);
    webkit_uri_scheme_response_set_status(resp, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(resp, "text/plain");
  } else {
    AssetResponse& a = served->value();
    const gssize size = static_cast<gssize>(a.body.size());
    auto* body = new std::string(std::move(a.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    resp = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(resp, 200, "OK");
    webkit_uri_scheme_response_set_content_type(resp, a.content_type.c_str());
    if (a.csp) soup_message_headers_append(headers, "Content-Security-Policy", a.csp->c_str());
  }
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
}

void GtkShell::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                           gpointer data) {
  auto* d = static_cast<Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, d->options.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Impl::on_automation_create_view), d);
}

WebKitWebView* GtkShell::Impl::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* d = static_cast<Impl*>(data);
  if (auto w = d->find(d->options.automation_label)) return w->view();
  for (auto& w : d->all_windows()) return w->view();
  return nullptr;
}

// The web process the windows share keeps what a closed window's page and
// the cards since then took (its heaps, caches, the sound pipeline) for the
// rest of the day. Once every window left is hidden, their pages move to a
// fresh process, each loading afresh and reading its state from the program
// again, and the old process ends with all that memory. Not at once after
// the close: the main window's close brings a hint card first.
bool GtkShell::Impl::renew_web_process() {
  if (!renew_pending || exiting || !web_context) return true;
  auto living = all_windows();
  for (auto& w : living) {
    if (!w->destroyed() && w->shown_or_coming()) return false;  // later
  }
  renew_pending = false;
  WebKitWebView* related = nullptr;
  for (auto& w : living) {
    if (w->destroyed()) continue;
    w->renew_view(web_context, related);
    if (!related) related = w->view();
  }
  malloc_trim(0);
  return true;
}

}  // namespace ivlora::shell::gtk
