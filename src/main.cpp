// The process entry: everything happens in run(), which never returns.
#include <cstdlib>

namespace ivlora {
[[noreturn]] void run();
}

int main() {
  // The C library's allocator instead of WebKit's own, in this process and
  // the web processes, which inherit it. WebKit's keeps a scavenger thread
  // that, after every burst of allocation (the timer widget's redraw once a
  // second), wakes every few milliseconds for some fifty more to hand memory
  // back: about 700 wake-ups a minute across the tree, for no smaller
  // footprint with our pages. Chosen first thing: later, this process has
  // already made its choice. A value the user set stays.
  setenv("Malloc", "1", 0);
  ivlora::run();
}
