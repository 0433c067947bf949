/*
 * Registers a MIDI driver whose one output device feeds its one input device, so what a port sends
 * to it comes back to the ports listening there. A message passes through within the sender's own
 * call, with no queue in this code: the output device hands it to InputDevice::onMessage(), which
 * filters by channel and passes it on. Device 0 is the only one on either side, and
 * getInputDevice() finds nothing before init().
 */
#include <loopback.hpp>

namespace rack {
namespace midi {
// The driver registered under the id, in both Racks (midi.cpp).
Driver* registeredDriver(int driverId);
} // namespace midi

namespace loopback {

namespace {

struct LoopbackOutputDevice : midi::OutputDevice {
	midi::InputDevice* input = NULL;
#if QUORBEL_HOST_RACK >= 2
	void sendMessage(const midi::Message& message) override {
		input->onMessage(message);
	}
#else
	void sendMessage(midi::Message message) override {
		input->onMessage(message);
	}
#endif
};

struct LoopbackDriver : midi::Driver {
	midi::InputDevice inputDevice;
	LoopbackOutputDevice outputDevice;

	LoopbackDriver() {
		// sendMessage() uses this pointer unchecked. Both devices are members of the driver, so
		// they live and go together.
		outputDevice.input = &inputDevice;
	}
	std::string getName() override {
		return "Loopback";
	}
	std::vector<int> getInputDeviceIds() override {
		return {0};
	}
#if QUORBEL_HOST_RACK >= 2
	int getDefaultInputDeviceId() override {
		return 0;
	}
	int getDefaultOutputDeviceId() override {
		return 0;
	}
#endif
	std::string getInputDeviceName(int deviceId) override {
		return deviceId == 0 ? "Loopback" : "";
	}
	midi::InputDevice* subscribeInput(int deviceId, midi::Input* input) override {
		if (deviceId != 0)
			return NULL;
		inputDevice.subscribe(input);
		return &inputDevice;
	}
	void unsubscribeInput(int deviceId, midi::Input* input) override {
		if (deviceId == 0)
			inputDevice.unsubscribe(input);
	}
	std::vector<int> getOutputDeviceIds() override {
		return {0};
	}
	std::string getOutputDeviceName(int deviceId) override {
		return deviceId == 0 ? "Loopback" : "";
	}
	midi::OutputDevice* subscribeOutput(int deviceId, midi::Output* output) override {
		if (deviceId != 0)
			return NULL;
		outputDevice.subscribe(output);
		return &outputDevice;
	}
	void unsubscribeOutput(int deviceId, midi::Output* output) override {
		if (deviceId == 0)
			outputDevice.unsubscribe(output);
	}
};

} // namespace

void init() {
	// A second call does nothing, as addDriver() asserts that the id is free. The registered
	// driver belongs to the list, and midi::destroy() deletes it.
	if (!midi::registeredDriver(DRIVER_ID))
		midi::addDriver(DRIVER_ID, new LoopbackDriver);
}

midi::InputDevice* getInputDevice() {
	// The cast gives NULL both when no driver has the id and when a driver of another type holds
	// it.
	LoopbackDriver* driver = dynamic_cast<LoopbackDriver*>(midi::registeredDriver(DRIVER_ID));
	return driver ? &driver->inputDevice : NULL;
}

} // namespace loopback
} // namespace rack
