#pragma once

#include <span>

namespace tapirex::recovery {

// How far the sizes of `margins` stray from their usual size at the worst of ordinary
// pulses: the deviation that 95 in 100 stay within. Noise, a coarse sample rate or a
// wavering speed raise it for every pulse alike; damage at single places barely moves it.
// What tells a tape's ordinary roughness from damage.
float MarginSpread(std::span<const float> margins);

}  // namespace tapirex::recovery
