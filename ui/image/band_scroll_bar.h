#pragma once
// The scroll bar of the image window's band exploration.

#include <functional>
#include <string>

#include "ui/vcl/controls.h"

namespace tavo {

// The band exploration's scroll bar: range and position.
class BandScrollBar : public vcl::Control {
  public:
    BandScrollBar(vcl::Control* parent, std::string name, vcl::Bounds design);
    int min = 1, max = 100, position = 1;
    // Runs for a user's scroll to a new position (OnScroll).
    std::function<void(int position)> OnScroll;
    // A user's scroll: the position clamped to min..max, then OnScroll.
    void user_scroll(int new_position);
    // Shows min, max and position as code has set them.
    void repaint() { changed(); }
};

}  // namespace tavo
