#include "shell/gtk/webkit_env.h"

#include <dlfcn.h>
#include <glib.h>
#include <malloc.h>

#include <thread>

#include "shell/gtk/display_backend.h"

namespace ivlora::shell::gtk {

namespace {

// WebKit's allocator in this process hands freed memory back from a thread
// of its own, which ends a few seconds after each burst of frees and is
// started again by the next one: with the main window open (a card poll
// every few seconds) or the timer widget counting down (a frame each
// second), a thread came and went several times a minute and woke every
// few milliseconds while it lived. It is stopped for good here: what this
// process frees it keeps for its next allocations (about half a megabyte
// more with every window loaded). The library exports the switch but
// declares it in no public header, so it is looked up by name and left
// alone where a build lacks it. The switch waits for that thread to stop,
// about a tenth of a second, so it is thrown from a thread of its own rather
// than holding the start of the windows up.
void stop_allocator_thread() {
  using Fn = void (*)();
  if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "_ZN3WTF20fastDisableScavengerEv"))) {
    std::thread(fn).detach();
  }
}

}  // namespace

void tune_webkit_environment() {
  // Our pages are small and run little script: the interpreter serves them
  // well, and without the JIT the web process keeps no compiled code or
  // compiler threads. Measured both ways with every window open: the JIT
  // costs about 9 MiB (7 with only its first tier) and half as much CPU
  // again while the timer widget counts a focus phase down, and saves 5 to
  // 20 ms on the main window's heaviest steps with a thousand reminders,
  // whose painting in software costs more than their script. Set before
  // the web processes start, which inherit it; a value the user set stays.
  g_setenv("JSC_useJIT", "false", FALSE);
  // One marker thread for the collector: a helper per core woke on every
  // collection of these small heaps (the timer widget's page collects every
  // few seconds while it counts down) for no measurable gain.
  g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
  // The collector's timer for young objects fires a few seconds after any
  // allocation, so a page that answers a poll every few seconds collected
  // after nearly every one (each a wake of the page's thread and a marker
  // thread started for it, which ended again after it). A three-hundredth
  // of the default time share lets those few kilobytes wait for a later
  // collection (a tenth still collected several times a minute with the
  // main window open); a full young generation still collects.
  g_setenv("JSC_percentCPUPerMBForEdenTimer", "0.00001", FALSE);
  // Its timer for whole collections, likewise: with the young one quiet, it
  // still collected the whole main page about once a minute for the few
  // kilobytes each poll leaves. A heap that grows past its limit still
  // collects.
  g_setenv("JSC_percentCPUPerMBForFullTimer", "0.00001", FALSE);
  // WebKit's memory-pressure monitor wakes every few seconds all day to read
  // the system's memory figures. Our three small pages have nothing worth
  // shedding under pressure, and the program lives in the tray all day.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  // The web processes use the C library's allocator instead of WebKit's own.
  // WebKit's keeps a scavenger thread that, after every burst of allocation
  // (the timer widget's redraw once a second), wakes every few milliseconds
  // for some fifty more to hand memory back: about 600 wake-ups a minute in
  // the web process, for no smaller footprint with our pages. (This process
  // settled on its allocator when the library loaded and keeps it.)
  g_setenv("Malloc", "1", FALSE);
  // The C library's allocator raises its trim threshold each time a large
  // block it had mapped on its own is freed, up to tens of megabytes; from
  // then on the free memory at the top of the heap stays with the process.
  // Loading a page frees such blocks, so the web process kept about 9 MiB
  // it no longer used. Any fixed threshold turns that adjustment off; this
  // one is the allocator's own starting value. (This process does the same
  // through mallopt below.)
  g_setenv("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072", FALSE);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  stop_allocator_thread();
}

bool settle_display_backend() {
  const BackendChoice choice = choose_display_backend(
      g_getenv("GDK_BACKEND"), g_getenv("DISPLAY"), g_getenv("WAYLAND_DISPLAY"),
      [](const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); });
  // In the environment, so that the web processes started from here make
  // the same choice.
  if (!choice.set.empty()) g_setenv("GDK_BACKEND", choice.set.c_str(), TRUE);
  return choice.x11;
}

bool keep_gl_out_of_this_process(bool x11) {
  if (!x11 || g_getenv("GDK_GL") || g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES")) return false;
  g_setenv("GDK_GL", "disable", TRUE);
  // No GL vendor library: WebKit finds no EGL display and shows the pages'
  // frames from shared memory.
  g_setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent", TRUE);
  return true;
}

void let_gl_back_in() {
  g_unsetenv("GDK_GL");
  g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

}  // namespace ivlora::shell::gtk
