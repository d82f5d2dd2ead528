// One GObject reference, let go when its owner goes. Menus, pictures and
// the bus connection held this way are released once, on every path out,
// without a matching unref to keep in step by hand.
#pragma once

#include <glib-object.h>

#include <memory>

namespace ivlora::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace ivlora::shell::gtk
