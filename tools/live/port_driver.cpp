/*
 * Presents one MIDI port to Rack as a driver whose single device has the id 0. registerPortDriver
 * creates the driver on its first call and hands out the device; bytes given to that device's
 * message become a Rack message, which onMessage passes to the subscribed inputs.
 */
#include "port_driver.hpp"

namespace quorbel::live {

namespace {

struct PortDriver : rack::midi::Driver {
	std::string name, deviceName;
	PortDevice device;

	std::string getName() override {
		return name;
	}
	std::vector<int> getInputDeviceIds() override {
		return {0};
	}
	std::string getInputDeviceName(int deviceId) override {
		return deviceId == 0 ? deviceName : "";
	}
	rack::midi::InputDevice* subscribeInput(int deviceId, rack::midi::Input* input) override {
		if (deviceId != 0)
			return nullptr;
		device.subscribe(input);
		return &device;
	}
	void unsubscribeInput(int deviceId, rack::midi::Input* input) override {
		if (deviceId == 0)
			device.unsubscribe(input);
	}
};

} // namespace

void PortDevice::message(const uint8_t* bytes, size_t size) {
	if (size < 1)
		return;
	rack::midi::Message msg;
#if QUORBEL_HOST_RACK >= 2
	msg.bytes.assign(bytes, bytes + size);
#else
	// Rack v1's messages hold three bytes: longer ones (SysEx) do not fit.
	if (size > 3)
		return;
	msg.setSize((int)size);
	for (size_t i = 0; i < size; i++)
		msg.bytes[i] = bytes[i];
#endif
	onMessage(msg);
}

PortDevice* registerPortDriver(int driverId, const std::string& driverName, const std::string& deviceName) {
	// One port a session; the host keeps its drivers for the process's life.
	static PortDriver* registered = nullptr;
	// The first call decides: after one with id 2, another with 2 gets the same device and one
	// with 3 gets null. The names given in later calls are ignored.
	static int registeredId = 0;
	if (registered)
		return registeredId == driverId ? &registered->device : nullptr;
	registered = new PortDriver;
	registeredId = driverId;
	// The names are set before addDriver, because the host can ask for them as soon as it knows
	// the driver.
	registered->name = driverName;
	registered->deviceName = deviceName;
	rack::midi::addDriver(driverId, registered);
	return &registered->device;
}

} // namespace quorbel::live
