#include "shell/gtk/xembed_icon.h"

#include <utility>

namespace ivlora::shell::gtk {

// The status icon is the toolkit's only way into an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

XEmbedIcon::XEmbedIcon(GdkPixbuf* picture, std::string tooltip, TrayMenu& menu,
                       std::function<void()> on_left_click)
    : tooltip_(std::move(tooltip)), menu_(menu), on_left_click_(std::move(on_left_click)) {
  menu_.build_widgets();
  // No name: naming a realized icon rebuilds its window, which docks it
  // twice and trips a toolkit assertion.
  icon_.reset(gtk_status_icon_new_from_pixbuf(picture));
  gtk_status_icon_set_title(icon_.get(), tooltip_.c_str());
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(&XEmbedIcon::on_press), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(&XEmbedIcon::on_release), this);
  g_signal_connect(icon_.get(), "activate", G_CALLBACK(&XEmbedIcon::on_activate), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(&XEmbedIcon::on_popup), this);
}

XEmbedIcon::~XEmbedIcon() {
  g_signal_handlers_disconnect_by_data(icon_.get(), this);
  gtk_status_icon_set_visible(icon_.get(), FALSE);
}

gboolean XEmbedIcon::on_press(GtkStatusIcon*, GdkEventButton* ev, gpointer) {
  // The left button acts on its release (below); its press and double
  // press do nothing. Other buttons go on to the icon's own handling.
  return ev->button == GDK_BUTTON_PRIMARY;
}

gboolean XEmbedIcon::on_release(GtkStatusIcon*, GdkEventButton* ev, gpointer data) {
  if (ev->button != GDK_BUTTON_PRIMARY) return FALSE;
  static_cast<XEmbedIcon*>(data)->on_left_click_();
  return TRUE;
}

void XEmbedIcon::on_activate(GtkStatusIcon*, gpointer data) {
  // Reached only from the keyboard: the left button's press is taken
  // above.
  static_cast<XEmbedIcon*>(data)->on_left_click_();
}

void XEmbedIcon::on_popup(GtkStatusIcon*, guint, guint, gpointer data) {
  static_cast<XEmbedIcon*>(data)->menu_.popup();
}

void XEmbedIcon::set_visible(bool visible) { gtk_status_icon_set_visible(icon_.get(), visible); }

// An XEmbed icon has no label of its own: the countdown goes into its
// tooltip.
void XEmbedIcon::set_label(const std::string& label) {
  const std::string text = label.empty() ? tooltip_ : tooltip_ + " " + label;
  gtk_status_icon_set_tooltip_text(icon_.get(), text.c_str());
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace ivlora::shell::gtk
