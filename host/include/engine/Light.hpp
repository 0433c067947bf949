/*
 * Keeps one light's brightness, with a smoothing setter that rises at once but fades down
 * gradually.
 */
#pragma once
#include "../common.hpp"

namespace rack {
namespace engine {

struct Light {
	float value = 0.f;

	void setBrightness(float brightness) { value = brightness; }
	float getBrightness() { return value; }
	void setBrightnessSmooth(float brightness, float deltaTime, float lambda = 30.f) {
		// From 1 towards 0, lambda 30 and deltaTime 0.01 give 0.7.
		if (brightness < value)
			value += (brightness - value) * lambda * deltaTime;
		else
			value = brightness;
	}
};

} // namespace engine
} // namespace rack
