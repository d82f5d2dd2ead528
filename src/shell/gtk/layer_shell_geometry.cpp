/*
 * Turns a window's rectangle into distances from its nearer monitor edges and back again, an exact
 * round trip while the window lies inside the monitor.
 */
#include "shell/gtk/layer_shell_geometry.h"

#include <algorithm>

namespace ivlora::shell::gtk {

LayerAnchor anchor_near(const Box& monitor, int x, int y, int width, int height) {
  const int left = x - monitor.x;
  const int right = monitor.x + monitor.width - (x + width);
  const int top = y - monitor.y;
  const int bottom = monitor.y + monitor.height - (y + height);
  LayerAnchor a;
  // A tie goes to left or top. On a monitor 1000 wide at 0, a window 200 wide at x 700 has 700
  // against 100: right edge, margin 100.
  a.left = left <= right;
  a.top = top <= bottom;
  a.margin_x = std::max(0, a.left ? left : right);
  a.margin_y = std::max(0, a.top ? top : bottom);
  return a;
}

std::pair<int, int> anchored_position(const Box& monitor, const LayerAnchor& a, int width,
                                      int height) {
  const int x = a.left ? monitor.x + a.margin_x : monitor.x + monitor.width - width - a.margin_x;
  const int y = a.top ? monitor.y + a.margin_y : monitor.y + monitor.height - height - a.margin_y;
  return {x, y};
}

}  // namespace ivlora::shell::gtk
