// A stand-in StatusNotifierWatcher for the end-to-end tests: it owns the
// watcher's name on the session bus, says a host is there, accepts item
// registrations and prints each one as a line
//   registered SERVICE OBJECT_PATH
// (a registration by object path is completed with the sender's name, as
// desktop watchers do). It prints "ready" once it owns the name, and runs
// until it is killed.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// Connects to the session bus, exports an object described by this XML, then claims the watcher's
// name and hands control to the GLib main loop. From there GLib calls on_method for registrations
// and on_property for reads, and the two share the items list. The object is exported before the
// name is claimed, so a client that sees the name finds the object already there.
constexpr const char* kXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Holds service name and object path joined into one string per item. The array owns the copies
// and frees them with g_free. It must be created before the object is exported, because both
// callbacks use it unchecked.
GPtrArray* items = nullptr;

// Both methods take a single string, so one unpacking serves them. A host registration is only
// answered. The "&s" format borrows the text from params, so whatever outlives the call has to be
// copied.
void on_method(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
               const gchar* method, GVariant* params, GDBusMethodInvocation* inv, gpointer) {
  const gchar* service = nullptr;
  g_variant_get(params, "(&s)", &service);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    // A leading slash means the caller sent an object path: "/a/Item" from ":1.5" becomes ":1.5"
    // and "/a/Item". Anything else is taken as a service name with the default path.
    std::string name = service[0] == '/' ? sender : service;
    std::string path = service[0] == '/' ? service : "/StatusNotifierItem";
    g_ptr_array_add(items, g_strdup((name + path).c_str()));
    std::printf("registered %s %s\n", name.c_str(), path.c_str());
    // Output to a pipe is buffered, so without the flush a test waiting for this line would not
    // see it.
    std::fflush(stdout);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (name + path).c_str()), nullptr);
  }
  g_dbus_method_invocation_return_value(inv, nullptr);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* name, GError**, gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // GLib passes on only properties declared in the XML, so what is left is the item list. The
  // length is given because the pointer array has no null terminator.
  return g_variant_new_strv(reinterpret_cast<const gchar* const*>(items->pdata),
                            static_cast<gssize>(items->len));
}

}  // namespace

int main() {
  items = g_ptr_array_new_with_free_func(g_free);
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::fprintf(stderr, "sni_watcher: %s\n", err->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, &err);
  static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
  if (!g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0],
                                         &vtable, nullptr, nullptr, &err)) {
    std::fprintf(stderr, "sni_watcher: %s\n", err->message);
    return 1;
  }
  // If another process already owns the name, the second callback runs and the program ends with
  // status 1 instead of waiting. The plus sign turns each lambda into the plain function pointer
  // this C call takes.
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::fprintf(stderr, "sni_watcher: the watcher's name is taken\n");
        std::exit(1);
      },
      nullptr, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
