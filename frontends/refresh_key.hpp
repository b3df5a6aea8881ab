// What a refresh is made of, kept to tell whether the next one shows exactly the same: its
// kind and mode, the DAC, and the pixels (graphics) or the text screen's cells, font,
// attribute map, cursor and cursor blink phase. Compared in place, copied only on a change.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/virtual/pc.hpp"

namespace frontends {

class RefreshKey {
  public:
    // Gives false when `f` is made of what the last refresh given was; else remembers it.
    bool changed(const vpc::Frame& f);
    void forget() { key_.clear(); }

  private:
    std::vector<std::uint8_t> key_;
};

}  // namespace frontends
