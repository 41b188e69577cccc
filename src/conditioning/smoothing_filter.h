#pragma once

#include "state/module1.h"

namespace tapirex::conditioning {

// Smooths the selected samples in place with the unity-gain 1-6-1 kernel, computed from the
// samples as they were before the call. The selection is in view units (from ViewOffset).
// Positions whose three samples are not all inside WaveData are left alone. Returns false
// when the selection is narrower than 10 samples: nothing was changed and nothing needs
// to be redrawn.
bool SmoothSelection(state::Module1& module, float selLeft, float selWidth);

}  // namespace tapirex::conditioning
