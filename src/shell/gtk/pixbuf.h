// The program's stored PNG pictures (the window icon, the tray icon) turned
// into pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace ivlora::shell::gtk {

// The decoded picture, a reference the caller owns, or why it did not decode.
inline Result<GdkPixbuf*> decode_png(std::span<const uint8_t> png) {
  GError* err = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &err);
  if (!loader) {
    std::string msg = err ? err->message : "no PNG loader";
    g_clear_error(&err);
    return make_err(msg);
  }
  const bool decoded = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &err) &&
                       gdk_pixbuf_loader_close(loader, &err);
  GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  std::string msg = err ? err->message : "the picture does not decode";
  g_clear_error(&err);
  if (!decoded) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (!pixbuf) return make_err(msg);
  return pixbuf;
}

}  // namespace ivlora::shell::gtk
