/*
 * Connects MIDI ports to devices through drivers registered by id. A port picks a driver, then
 * subscribes to one of its devices; an incoming message goes from the device to the subscribed
 * inputs whose channel lets it pass, and an input queue holds it until it is taken. An outgoing
 * message gets the port's channel and goes straight to the device. Input devices and queues each
 * have a mutex, so a message may arrive on another thread than the reader's. Ports keep plain
 * pointers to drivers, so they must leave their devices before destroy().
 */
#include <app.hpp>
#include <engine/Engine.hpp>
#include <midi.hpp>
#include <system.hpp>

#include <algorithm>

namespace rack {
namespace midi {

// For the host's own drivers (loopback.cpp, keyboard.cpp), in both Racks.
Driver* registeredDriver(int driverId);

namespace {

// Registered drivers, in the order they were added: the first is every new
// port's. The list is never destroyed: a module still alive at exit leaves
// its driver then, after static destructors have run.
std::vector<std::pair<int, Driver*>>& drivers() {
	static std::vector<std::pair<int, Driver*>>* list = new std::vector<std::pair<int, Driver*>>;
	return *list;
}

Driver* driverById(int driverId) {
	for (const std::pair<int, Driver*>& d : drivers()) {
		if (d.first == driverId)
			return d.second;
	}
	return NULL;
}

std::vector<int> allDriverIds() {
	std::vector<int> ids;
	for (const std::pair<int, Driver*>& d : drivers())
		ids.push_back(d.first);
	return ids;
}

// The channel filter every input applies: a port on one channel hears that
// channel and the system messages, which have none.
bool passes(int portChannel, uint8_t status, uint8_t channel) {
	// Status 0xf covers the bytes 0xf0 to 0xff, whose low four bits are no channel: a clock, 0xf8,
	// would otherwise be heard only on channel 8.
	return portChannel < 0 || status == 0xf || channel == portChannel;
}

} // namespace

#if QUORBEL_HOST_RACK >= 2

std::string Message::toString() const {
	std::string s;
	for (size_t i = 0; i < bytes.size(); i++) {
		char hex[4];
		// Two digits per byte, padded with a zero, so that a note-on reads "90 3c 7f".
		std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
		s += (i ? " " : "") + std::string(hex);
	}
	return s;
}

#endif

// ---- devices ----------------------------------------------------------------

void InputDevice::subscribe(Input* input) {
	std::lock_guard<std::mutex> lock(mutex);
	subscribed.insert(input);
}

void InputDevice::unsubscribe(Input* input) {
	// Waits for a delivery in progress, so once this returns the device no longer calls the input,
	// which may then be destroyed.
	std::lock_guard<std::mutex> lock(mutex);
	subscribed.erase(input);
}

#if QUORBEL_HOST_RACK >= 2

void InputDevice::onMessage(const Message& message) {
	Message stamped = message;
	engine::Engine* engine = APP ? APP->engine : NULL;
	// A frame below 0 means that the message has no time yet. It is set one block after its
	// arrival: for a block of 256 frames that began at frame 1000, a message 96.4 frames in gets
	// 1000 + 256 + 96 = 1352. The fixed delay keeps the spacing of messages that arrive within one
	// block.
	if (stamped.frame < 0 && engine) {
		const double elapsed = system::getTime() - engine->getBlockTime();
		const int64_t elapsedFrames = (int64_t)std::floor(elapsed * engine->getSampleRate());
		stamped.frame = engine->getBlockFrame() + engine->getBlockFrames() + std::max<int64_t>(elapsedFrames, 0);
	}
	// Held while the inputs are called, so an input must not subscribe or unsubscribe on this
	// device from its onMessage(): the mutex is not recursive.
	std::lock_guard<std::mutex> lock(mutex);
	for (Input* input : subscribed) {
		if (passes(input->channel, stamped.getStatus(), stamped.getChannel()))
			input->onMessage(stamped);
	}
}

#else

void InputDevice::onMessage(Message message) {
	std::lock_guard<std::mutex> lock(mutex);
	for (Input* input : subscribed) {
		if (passes(input->channel, message.getStatus(), message.getChannel()))
			input->onMessage(message);
	}
}

#endif

// Takes no lock, unlike the input side, so calls for one device must not overlap.
void OutputDevice::subscribe(Output* output) {
	subscribed.insert(output);
}

void OutputDevice::unsubscribe(Output* output) {
	subscribed.erase(output);
}

// ---- ports ------------------------------------------------------------------

Port::Port() {}

// Leaving the device is up to the destructors of Input and Output: once this one runs, a virtual
// call no longer reaches their setDeviceId().
Port::~Port() {}

void Port::setChannel(int channel) {
	this->channel = channel;
}

std::string Port::getChannelName(int channel) {
	if (channel < 0)
		return "All channels";
	return "Channel " + std::to_string(channel + 1);
}

#if QUORBEL_HOST_RACK >= 2

void Port::setDriverId(int driverId) {
	// The device belongs to the old driver.
	setDeviceId(-1);
	driver = driverById(driverId);
	this->driverId = driverId;
	// An unknown id falls back to the first driver, so a patch that names a driver not registered
	// here still gets one. With no drivers at all the id becomes -1.
	if (!driver && !drivers().empty()) {
		this->driverId = drivers().front().first;
		driver = drivers().front().second;
	}
	if (!driver)
		this->driverId = -1;
	setDeviceId(getDefaultDeviceId());
}

#else

std::vector<int> Port::getDriverIds() {
	return allDriverIds();
}

std::string Port::getDriverName(int driverId) {
	Driver* d = driverById(driverId);
	return d ? d->getName() : "";
}

void Port::setDriverId(int driverId) {
	// Comes before the driver changes, because setDeviceId() unsubscribes through the current
	// driver.
	setDeviceId(-1);
	driver = driverById(driverId);
	// No fallback to the first driver in this branch: an unknown id leaves the port without one.
	this->driverId = driver ? driverId : -1;
}

#endif

json_t* Port::toJson() {
	json_t* rootJ = json_object();
	json_object_set_new(rootJ, "driver", json_integer(driverId));
	// The device is saved by name, not by id, so fromJson() finds it again even when the driver
	// numbers it differently.
	const std::string deviceName = deviceId >= 0 ? getDeviceName(deviceId) : "";
	if (!deviceName.empty())
		json_object_set_new(rootJ, "deviceName", json_string(deviceName.c_str()));
	json_object_set_new(rootJ, "channel", json_integer(channel));
	return rootJ;
}

void Port::fromJson(json_t* rootJ) {
	if (!json_is_object(rootJ))
		return;
	// Driver first, then device: setDriverId() drops the device, and the name is looked up among
	// those of the new driver.
	json_t* driverJ = json_object_get(rootJ, "driver");
	if (json_is_integer(driverJ))
		setDriverId((int)json_integer_value(driverJ));
	json_t* deviceNameJ = json_object_get(rootJ, "deviceName");
	if (json_is_string(deviceNameJ)) {
		const std::string name = json_string_value(deviceNameJ);
		// Of two devices with one name the first is taken. When none matches, the port stays as
		// setDriverId() left it: on the default device in Rack 2, on none before it.
		for (int id : getDeviceIds()) {
			if (getDeviceName(id) == name) {
				setDeviceId(id);
				break;
			}
		}
	}
	json_t* channelJ = json_object_get(rootJ, "channel");
	if (json_is_integer(channelJ))
		channel = (int)json_integer_value(channelJ);
}

// ---- inputs -----------------------------------------------------------------

Input::Input() {
	reset();
}

Input::~Input() {
	// Unsubscribes while the object is still an Input, so the device keeps no pointer to a
	// destroyed port.
	setDeviceId(-1);
}

void Input::reset() {
	// -1 hears all channels. With no driver registered, only the channel is reset.
	channel = -1;
	const std::vector<int> ids = allDriverIds();
	if (!ids.empty())
		setDriverId(ids.front());
}

std::vector<int> Input::getDeviceIds() {
	return driver ? driver->getInputDeviceIds() : std::vector<int>();
}

#if QUORBEL_HOST_RACK >= 2
int Input::getDefaultDeviceId() {
	return driver ? driver->getDefaultInputDeviceId() : -1;
}
#endif

std::string Input::getDeviceName(int deviceId) {
	return driver ? driver->getInputDeviceName(deviceId) : "";
}

void Input::setDeviceId(int deviceId) {
	// Must use the old driver and the old id, the pair the port subscribed with, so it comes
	// before both fields are cleared. An id of -1 stops after this part.
	if (driver && this->deviceId >= 0)
		driver->unsubscribeInput(this->deviceId, this);
	inputDevice = NULL;
	this->deviceId = -1;
#if QUORBEL_HOST_RACK >= 2
	device = NULL;
#endif
	if (driver && deviceId >= 0) {
		inputDevice = driver->subscribeInput(deviceId, this);
		// The id is kept only when the driver gave a device. After a refusal it stays -1, and the
		// next call has nothing to unsubscribe.
		if (inputDevice)
			this->deviceId = deviceId;
#if QUORBEL_HOST_RACK >= 2
		device = inputDevice;
#endif
	}
}

std::vector<int> Input::getChannels() {
	std::vector<int> channels;
	// 17 entries: -1 for all channels, then 0 to 15, which getChannelName() shows as 1 to 16.
	for (int c = -1; c < 16; c++)
		channels.push_back(c);
	return channels;
}

#if QUORBEL_HOST_RACK >= 2

struct InputQueue::Internal {
	std::mutex mutex;
	// By frame; a multimap keeps the arrival order of messages of one frame.
	std::multimap<int64_t, Message> queue;
};

InputQueue::InputQueue() : internal(new Internal) {}

InputQueue::~InputQueue() {
	// Off the device before the queue goes, so that nothing arrives into it.
	setDeviceId(-1);
	delete internal;
}

void InputQueue::onMessage(const Message& message) {
	std::lock_guard<std::mutex> lock(internal->mutex);
	// A full queue drops the new message and keeps those already waiting.
	if (internal->queue.size() >= 8192)
		return;
	internal->queue.insert(std::make_pair(message.frame, message));
}

bool InputQueue::tryPop(Message* messageOut, int64_t maxFrame) {
	std::lock_guard<std::mutex> lock(internal->mutex);
	// The first entry has the lowest frame, so if it lies past maxFrame they all do. With frames
	// 100 and 180 waiting and a maxFrame of 150, one call gives 100 and the next returns false,
	// leaving 180 and *messageOut alone.
	if (internal->queue.empty() || internal->queue.begin()->first > maxFrame)
		return false;
	*messageOut = internal->queue.begin()->second;
	internal->queue.erase(internal->queue.begin());
	return true;
}

size_t InputQueue::size() {
	std::lock_guard<std::mutex> lock(internal->mutex);
	return internal->queue.size();
}

#else

void InputQueue::onMessage(Message message) {
	std::lock_guard<std::mutex> lock(mutex);
	if ((int)queue.size() >= queueMaxSize)
		return;
	queue.push(message);
}

// Hands messages out purely in order of arrival, with no frame to wait for; on false, *message is
// untouched.
bool InputQueue::shift(Message* message) {
	std::lock_guard<std::mutex> lock(mutex);
	if (queue.empty())
		return false;
	*message = queue.front();
	queue.pop();
	return true;
}

#endif

// ---- outputs ----------------------------------------------------------------

Output::Output() {
	reset();
}

Output::~Output() {
	setDeviceId(-1);
}

void Output::reset() {
	// An output starts on the first channel, while an input starts on all of them.
	channel = 0;
	const std::vector<int> ids = allDriverIds();
	if (!ids.empty())
		setDriverId(ids.front());
}

std::vector<int> Output::getDeviceIds() {
	return driver ? driver->getOutputDeviceIds() : std::vector<int>();
}

#if QUORBEL_HOST_RACK >= 2
int Output::getDefaultDeviceId() {
	return driver ? driver->getDefaultOutputDeviceId() : -1;
}
#endif

std::string Output::getDeviceName(int deviceId) {
	return driver ? driver->getOutputDeviceName(deviceId) : "";
}

void Output::setDeviceId(int deviceId) {
	// Same order as in Input::setDeviceId(): leave through the old id, clear, then subscribe and
	// keep the id only on success.
	if (driver && this->deviceId >= 0)
		driver->unsubscribeOutput(this->deviceId, this);
	outputDevice = NULL;
	this->deviceId = -1;
#if QUORBEL_HOST_RACK >= 2
	device = NULL;
#endif
	if (driver && deviceId >= 0) {
		outputDevice = driver->subscribeOutput(deviceId, this);
		if (outputDevice)
			this->deviceId = deviceId;
#if QUORBEL_HOST_RACK >= 2
		device = outputDevice;
#endif
	}
}

std::vector<int> Output::getChannels() {
	std::vector<int> channels;
#if QUORBEL_HOST_RACK >= 2
	// On -1 a message keeps the channel it came with, as sendMessage() then writes none.
	channels.push_back(-1);
#endif
	for (int c = 0; c < 16; c++)
		channels.push_back(c);
	return channels;
}

#if QUORBEL_HOST_RACK >= 2

void Output::sendMessage(const Message& message) {
	if (!outputDevice)
		return;
	Message m = message;
	// System messages are left alone, since their low four bits tell the kind of message: channel
	// 2 written into a clock, 0xf8, would make it 0xf2.
	if (channel >= 0 && m.getStatus() != 0xf)
		m.setChannel(channel);
	outputDevice->sendMessage(m);
}

#else

void Output::sendMessage(Message message) {
	if (!outputDevice)
		return;
	if (message.getStatus() != 0xf)
		message.setChannel(channel);
	outputDevice->sendMessage(message);
}

#endif

// ---- drivers ----------------------------------------------------------------

Driver* registeredDriver(int driverId) {
	return driverById(driverId);
}

void init() {}

void destroy() {
	// Deletes the drivers along with the devices they hold as members, so a port still subscribed
	// would be left with dangling pointers.
	for (const std::pair<int, Driver*>& d : drivers())
		delete d.second;
	// Emptied so that a later lookup finds no deleted driver and the ids are free again.
	drivers().clear();
}

// Takes ownership of the driver, which must come from new, since destroy() deletes it. An id can
// be registered once.
void addDriver(int driverId, Driver* driver) {
	assert(driver);
	assert(!driverById(driverId));
	drivers().push_back(std::make_pair(driverId, driver));
}

#if QUORBEL_HOST_RACK >= 2

std::vector<int> getDriverIds() {
	return allDriverIds();
}

Driver* getDriver(int driverId) {
	return driverById(driverId);
}

#endif

} // namespace midi
} // namespace rack
