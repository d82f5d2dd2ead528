// Where a window on a desktop layer (a layer-shell surface) sits: such a
// window has no position of its own, only the corner of its monitor it is
// anchored to and its distances from that corner's two edges. No GTK.
#pragma once

#include <utility>

namespace ivlora::shell::gtk {

// A rectangle in the toolkit's logical pixels.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct LayerAnchor {
  bool left = true;  // else the right edge
  bool top = true;   // else the bottom edge
  int margin_x = 0;  // from that left or right edge
  int margin_y = 0;  // from that top or bottom edge
  bool operator==(const LayerAnchor&) const = default;
};

// The window of `width` x `height` at (x, y), held at the same place by
// the corner of `monitor` it lies nearer to, so that it keeps to that
// corner when it grows; never beyond the monitor's edges.
LayerAnchor anchor_near(const Box& monitor, int x, int y, int width, int height);

// Where the window anchored so lies.
std::pair<int, int> anchored_position(const Box& monitor, const LayerAnchor& a, int width,
                                      int height);

}  // namespace ivlora::shell::gtk
