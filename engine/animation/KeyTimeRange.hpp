#pragma once
// The time range of a controller's keys, each with a `seconds` field: first and last key
// time, the last at least the smallest positive float; both 0 without keys.

#include <algorithm>
#include <cfloat>
#include <vector>

template <class Key>
void KeyTimeRange(const std::vector<Key>& keys, float& minTime, float& maxTime) {
  if (keys.empty()) {
    minTime = maxTime = 0.0f;
    return;
  }
  float low = keys.front().seconds, high = low;
  for (const Key& key : keys) {
    low = std::min(low, key.seconds);
    high = std::max(high, key.seconds);
  }
  minTime = low;
  maxTime = std::max(high, FLT_MIN);
}
