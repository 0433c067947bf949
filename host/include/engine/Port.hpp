#pragma once
#include "../common.hpp"

namespace rack {
namespace engine {

static const int PORT_MAX_CHANNELS = 16;

struct Port {
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 keeps the kind of a port here (v1: app::PortWidget::Type).
	enum Type { INPUT, OUTPUT };
#endif
	float voltages[PORT_MAX_CHANNELS] = {};
	// 0 means no cable is plugged in.
	uint8_t channels = 0;

	void setVoltage(float voltage, int channel = 0) { voltages[channel] = voltage; }
	float getVoltage(int channel = 0) { return voltages[channel]; }
	float getPolyVoltage(int channel) { return isMonophonic() ? getVoltage(0) : getVoltage(channel); }
	float getVoltageSum() {
		float sum = 0.f;
		for (int c = 0; c < channels; c++)
			sum += voltages[c];
		return sum;
	}
	bool isConnected() { return channels > 0; }
	bool isMonophonic() { return channels == 1; }
	bool isPolyphonic() { return channels > 1; }
	int getChannels() { return channels; }
	void setChannels(int channels) {
		if (this->channels == 0)
			return;
		if (channels < 1)
			channels = 1;
		if (channels > PORT_MAX_CHANNELS)
			channels = PORT_MAX_CHANNELS;
		for (int c = channels; c < PORT_MAX_CHANNELS; c++)
			voltages[c] = 0.f;
		this->channels = static_cast<uint8_t>(channels);
	}
};

struct Output : Port {};
struct Input : Port {};

} // namespace engine
} // namespace rack
