#pragma once
#include "../common.hpp"

namespace rack {
namespace engine {

static const int PORT_MAX_CHANNELS = 16;

// Rack 2 takes channel numbers as bytes, v1 as ints.
#if QUORBEL_HOST_RACK >= 2
typedef uint8_t PortChannel;
#else
typedef int PortChannel;
#endif

struct Port {
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 keeps the kind of a port here (v1: app::PortWidget::Type).
	enum Type { INPUT, OUTPUT };
#endif
	float voltages[PORT_MAX_CHANNELS] = {};
	// 0 means no cable is plugged in.
	uint8_t channels = 0;

	void setVoltage(float voltage, PortChannel channel = 0) { voltages[channel] = voltage; }
	float getVoltage(PortChannel channel = 0) { return voltages[channel]; }
	// A mono cable gives its one voltage to every channel; otherwise a
	// channel past the cable's count reads what the port holds there (0 V,
	// since setChannels and the cables clear it), with no wrap.
	float getPolyVoltage(PortChannel channel) { return isMonophonic() ? getVoltage(0) : getVoltage(channel); }
	float getNormalVoltage(float normalVoltage, PortChannel channel = 0) {
		return isConnected() ? getVoltage(channel) : normalVoltage;
	}
	float getNormalPolyVoltage(float normalVoltage, PortChannel channel) {
		return isConnected() ? getPolyVoltage(channel) : normalVoltage;
	}
	void readVoltages(float* v) {
		for (int c = 0; c < channels; c++)
			v[c] = voltages[c];
	}
	void writeVoltages(const float* v) {
		for (int c = 0; c < channels; c++)
			voltages[c] = v[c];
	}
	void clearVoltages() {
		for (int c = 0; c < channels; c++)
			voltages[c] = 0.f;
	}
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
	// As in Rack: an unpatched port keeps 0 channels, 0 asks for 1, the
	// channels given up are cleared, and nothing holds the count to 16 (the
	// caller does).
	void setChannels(PortChannel channels) {
		if (this->channels == 0)
			return;
		for (int c = channels; c < this->channels; c++)
			voltages[c] = 0.f;
		if (channels == 0)
			channels = 1;
		this->channels = static_cast<uint8_t>(channels);
	}
};

struct Output : Port {};
struct Input : Port {};

} // namespace engine
} // namespace rack
