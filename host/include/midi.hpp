#pragma once
// MIDI as a module sees it: messages, the drivers registered with the host,
// their devices, and the ports a module holds, which subscribe to a device.
// Rack v1's and Rack 2's names and signatures, each under its own flavour.
#include "common.hpp"

#include <map>
#include <mutex>
#include <queue>

namespace rack {
namespace midi {

#if QUORBEL_HOST_RACK >= 2

struct Message {
	// Three zeros at first: a note message's size.
	std::vector<uint8_t> bytes;
	// The engine frame the message belongs to; -1 for none (at once).
	int64_t frame = -1;

	Message() : bytes(3) {}

	int getSize() const {
		return (int)bytes.size();
	}
	void setSize(int size) {
		bytes.resize(size);
	}
	uint8_t getChannel() const {
		return bytes.empty() ? 0 : (bytes[0] & 0xf);
	}
	void setChannel(uint8_t channel) {
		if (!bytes.empty())
			bytes[0] = (bytes[0] & 0xf0) | (channel & 0xf);
	}
	uint8_t getStatus() const {
		return bytes.empty() ? 0 : (bytes[0] >> 4);
	}
	void setStatus(uint8_t status) {
		if (!bytes.empty())
			bytes[0] = (bytes[0] & 0xf) | (status << 4);
	}
	uint8_t getNote() const {
		return bytes.size() < 2 ? 0 : bytes[1];
	}
	void setNote(uint8_t note) {
		if (bytes.size() >= 2)
			bytes[1] = note & 0x7f;
	}
	uint8_t getValue() const {
		return bytes.size() < 3 ? 0 : bytes[2];
	}
	void setValue(uint8_t value) {
		if (bytes.size() >= 3)
			bytes[2] = value & 0x7f;
	}
	// The bytes in hexadecimal, "90 3c 7f".
	std::string toString() const;
	int64_t getFrame() const {
		return frame;
	}
	void setFrame(int64_t frame) {
		this->frame = frame;
	}
};

#else

struct Message {
	uint8_t size = 3;
	uint8_t bytes[3] = {};

	void setSize(int size) {
		assert(size <= 3);
		this->size = size;
	}
	uint8_t getChannel() const {
		return bytes[0] & 0xf;
	}
	void setChannel(uint8_t channel) {
		bytes[0] = (bytes[0] & 0xf0) | (channel & 0xf);
	}
	uint8_t getStatus() const {
		return bytes[0] >> 4;
	}
	void setStatus(uint8_t status) {
		bytes[0] = (bytes[0] & 0xf) | (status << 4);
	}
	uint8_t getNote() const {
		return bytes[1];
	}
	void setNote(uint8_t note) {
		bytes[1] = note & 0x7f;
	}
	uint8_t getValue() const {
		return bytes[2];
	}
	void setValue(uint8_t value) {
		bytes[2] = value & 0x7f;
	}
};

#endif

struct InputDevice;
struct Input;
struct OutputDevice;
struct Output;

// A family of devices: the computer keyboard, a sound system's MIDI ports.
// Each driver is registered with the host once, under its id.
struct Driver {
	virtual ~Driver() {}
	virtual std::string getName() {
		return "";
	}

	virtual std::vector<int> getInputDeviceIds() {
		return {};
	}
#if QUORBEL_HOST_RACK >= 2
	// The device a new port or one restored without a device takes; -1 for
	// none.
	virtual int getDefaultInputDeviceId() {
		return -1;
	}
#endif
	virtual std::string getInputDeviceName(int deviceId) {
		return "";
	}
	// The device, with `input` among its subscribers; null when there is no
	// such device (any more).
	virtual InputDevice* subscribeInput(int deviceId, Input* input) {
		return NULL;
	}
	virtual void unsubscribeInput(int deviceId, Input* input) {}

	virtual std::vector<int> getOutputDeviceIds() {
		return {};
	}
#if QUORBEL_HOST_RACK >= 2
	virtual int getDefaultOutputDeviceId() {
		return -1;
	}
#endif
	virtual std::string getOutputDeviceName(int deviceId) {
		return "";
	}
	virtual OutputDevice* subscribeOutput(int deviceId, Output* output) {
		return NULL;
	}
	virtual void unsubscribeOutput(int deviceId, Output* output) {}
};

struct Device {
	virtual ~Device() {}
#if QUORBEL_HOST_RACK >= 2
	virtual std::string getName() {
		return "";
	}
#endif
};

// A source of messages: hands each to every input subscribed to it, on
// whatever thread the device receives on.
struct InputDevice : Device {
	std::set<Input*> subscribed;
	void subscribe(Input* input);
	void unsubscribe(Input* input);
#if QUORBEL_HOST_RACK >= 2
	// A message without a frame is given the frame it will be played at:
	// the block after the one the engine is running, as far into it as the
	// time since that block began.
	void onMessage(const Message& message);
#else
	void onMessage(Message message);
#endif

private:
	std::mutex mutex;  // subscriptions change on the interface thread
};

struct OutputDevice : Device {
	std::set<Output*> subscribed;
	void subscribe(Output* output);
	void unsubscribe(Output* output);
#if QUORBEL_HOST_RACK >= 2
	virtual void sendMessage(const Message& message) {}
#else
	virtual void sendMessage(Message message) {}
#endif
};

// A module's choice of driver, device and channel.
struct Port {
	int driverId = -1;
	int deviceId = -1;
	// -1: every channel (an input's default).
	int channel = -1;
	Driver* driver = NULL;
#if QUORBEL_HOST_RACK >= 2
	Device* device = NULL;
#endif

	Port();
	virtual ~Port();

#if QUORBEL_HOST_RACK >= 2
	Driver* getDriver() {
		return driver;
	}
	int getDriverId() {
		return driverId;
	}
	// An id no driver has falls back to the first driver and its default
	// device.
	void setDriverId(int driverId);

	Device* getDevice() {
		return device;
	}
	virtual std::vector<int> getDeviceIds() = 0;
	virtual int getDefaultDeviceId() = 0;
	int getDeviceId() {
		return deviceId;
	}
	virtual void setDeviceId(int deviceId) = 0;
	virtual std::string getDeviceName(int deviceId) = 0;

	virtual std::vector<int> getChannels() = 0;
	int getChannel() {
		return channel;
	}
#else
	std::vector<int> getDriverIds();
	std::string getDriverName(int driverId);
	// An id no driver has leaves the port without a driver.
	void setDriverId(int driverId);

	virtual std::vector<int> getDeviceIds() = 0;
	virtual std::string getDeviceName(int deviceId) = 0;
	virtual void setDeviceId(int deviceId) = 0;

	virtual std::vector<int> getChannels() = 0;
#endif
	void setChannel(int channel);
	// "All channels", "Channel 1" ...
	std::string getChannelName(int channel);

	// {"driver", "deviceName" (when there is a device), "channel"}.
	json_t* toJson();
	// The driver by id, the device by its exact name; a device that is not
	// there leaves the port without one (Rack 2: with the driver's default).
	void fromJson(json_t* rootJ);
};

struct Input : Port {
	// Not owned.
	InputDevice* inputDevice = NULL;

	// The first driver, every channel (Rack 2: and the driver's default
	// device).
	Input();
	~Input() override;
	void reset();

	std::vector<int> getDeviceIds() override;
#if QUORBEL_HOST_RACK >= 2
	int getDefaultDeviceId() override;
#endif
	std::string getDeviceName(int deviceId) override;
	void setDeviceId(int deviceId) override;
	std::vector<int> getChannels() override;

	// The device's thread: a message that passed the channel filter.
#if QUORBEL_HOST_RACK >= 2
	virtual void onMessage(const Message& message) {}
#else
	virtual void onMessage(Message message) {}
#endif
};

#if QUORBEL_HOST_RACK >= 2

// Holds messages until the engine reaches their frame. Messages of one
// frame come out in the order they came in.
struct InputQueue : Input {
	struct Internal;
	Internal* internal;

	InputQueue();
	~InputQueue() override;
	void onMessage(const Message& message) override;
	// The earliest message whose frame is `maxFrame` or before; false when
	// there is none yet.
	bool tryPop(Message* messageOut, int64_t maxFrame);
	size_t size();
};

#else

// Holds messages for the engine thread, oldest first; the device's thread
// fills it.
struct InputQueue : Input {
	int queueMaxSize = 8192;
	std::queue<Message> queue;

	void onMessage(Message message) override;
	// The oldest message; false when there is none.
	bool shift(Message* message);

private:
	std::mutex mutex;
};

#endif

struct Output : Port {
	// Not owned.
	OutputDevice* outputDevice = NULL;

	Output();
	~Output() override;
	void reset();

	std::vector<int> getDeviceIds() override;
#if QUORBEL_HOST_RACK >= 2
	int getDefaultDeviceId() override;
#endif
	std::string getDeviceName(int deviceId) override;
	void setDeviceId(int deviceId) override;
	std::vector<int> getChannels() override;

	// Sent on the port's channel (Rack 2: the message's own when the port's
	// is -1).
#if QUORBEL_HOST_RACK >= 2
	void sendMessage(const Message& message);
#else
	void sendMessage(Message message);
#endif
};

void init();
// Deletes every driver.
void destroy();
// Registers a driver under its id; takes ownership.
void addDriver(int driverId, Driver* driver);
#if QUORBEL_HOST_RACK >= 2
std::vector<int> getDriverIds();
// Null for an id no driver has.
Driver* getDriver(int driverId);
#endif

} // namespace midi
} // namespace rack
