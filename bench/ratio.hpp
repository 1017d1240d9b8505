// The one line every benchmark prints per figure, so scripts/bench can gather them:
//   ratio <name>: <measured> / <floor> = <ratio>x (target <= <target>x)
// or, for a figure that is watched but has no target, the same line ending in "(no target)".
// The measured value and its floor come from the same run, side by side.
#pragma once

#include <cstdio>

namespace bench {

// Prints one figure; `unit` names what both values count ("ms", "MB", ...).
inline void print_ratio(const char* name, double measured, double floor, const char* unit,
                        double target) {
  const double ratio = floor > 0.0 ? measured / floor : 0.0;
  std::printf("ratio %s: %.3f %s / %.3f %s = %.2fx (target <= %.2fx)\n", name, measured, unit,
              floor, unit, ratio, target);
  std::fflush(stdout);
}

// A figure without a target.
inline void print_figure(const char* name, double measured, double floor, const char* unit) {
  const double ratio = floor > 0.0 ? measured / floor : 0.0;
  std::printf("ratio %s: %.3f %s / %.3f %s = %.2fx (no target)\n", name, measured, unit, floor,
              unit, ratio);
  std::fflush(stdout);
}

}  // namespace bench
