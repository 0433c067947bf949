#pragma once
#include "common.hpp"

namespace rack {
namespace random {

// A seedable generator, so that scripted randomising can be repeated.
void init();
void seed(uint64_t s);
uint32_t u32();
uint64_t u64();
// In [0, 1).
float uniform();
float normal();

} // namespace random
} // namespace rack
