#include <random.hpp>

#include <chrono>

namespace rack {
namespace random {

// xoroshiro128+, seeded through splitmix64 so any seed gives a good state.
static uint64_t state[2] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};

static uint64_t splitmix(uint64_t& x) {
	uint64_t z = (x += 0x9E3779B97F4A7C15ull);
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
	return z ^ (z >> 31);
}

void seed(uint64_t s) {
	state[0] = splitmix(s);
	state[1] = splitmix(s);
}

void init() {
	seed((uint64_t)std::chrono::steady_clock::now().time_since_epoch().count());
}

static uint64_t rotl(uint64_t x, int k) {
	return (x << k) | (x >> (64 - k));
}

uint64_t u64() {
	uint64_t s0 = state[0];
	uint64_t s1 = state[1];
	uint64_t result = s0 + s1;
	s1 ^= s0;
	state[0] = rotl(s0, 55) ^ s1 ^ (s1 << 14);
	state[1] = rotl(s1, 36);
	return result;
}

uint32_t u32() {
	return (uint32_t)(u64() >> 32);
}

float uniform() {
	// 24 random bits give every float in [0, 1) with equal spacing.
	return (u32() >> 8) * (1.f / 16777216.f);
}

float normal() {
	const float pi = 3.14159265358979f;
	float u = 1.f - uniform();
	float v = uniform();
	return std::sqrt(-2.f * std::log(u)) * std::cos(2.f * pi * v);
}

} // namespace random
} // namespace rack
