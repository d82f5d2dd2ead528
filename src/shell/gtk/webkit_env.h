// The process environment WebKit and the toolkit start from: the display
// backend, the settings the web processes inherit (script engine,
// collector, allocator, memory monitor), set before the first of them
// starts, this process's allocators, and keeping OpenGL out of this process
// until the web context exists.
#pragma once

namespace ivlora::shell::gtk {

// Sets the variables the web processes inherit, this process's own
// allocator threshold, and stops WebKit's allocator thread in this process.
// Values the user set stay.
void tune_webkit_environment();

// Puts the display backend of choose_display_backend() (display_backend.h)
// into the environment, before the toolkit opens its display. True when the
// toolkit will open an X display.
bool settle_display_backend();

// Keeps OpenGL out of this process on X11 (`x11`: the toolkit's display is
// an X display), where nothing here draws with it: the views render in
// software (hardware acceleration off), and the toolkit and WebKit would
// otherwise each open a GL display at start only to find that out, which
// maps the GL driver and its compiler libraries (about 17 MiB) and costs
// about a tenth of a second. The web processes still get GL: the caller
// undoes this once the web context exists. Left alone on Wayland, and when
// the user set either variable.
// True when it changed the environment.
bool keep_gl_out_of_this_process(bool x11);

// Undoes keep_gl_out_of_this_process(): the toolkit and the web context have
// looked for GL by now, and the web processes started from here on need
// theirs.
void let_gl_back_in();

}  // namespace ivlora::shell::gtk
