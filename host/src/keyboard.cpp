#include <keyboard.hpp>
#include <midi.hpp>

#include <map>

namespace rack {
namespace midi {
Driver* registeredDriver(int driverId);
} // namespace midi

namespace keyboard {

namespace {

// GLFW's key codes, which the window hands over.
const int KEY_GRAVE_ACCENT = 96;
const int KEY_KP_0 = 320;
const int KEY_KP_DECIMAL = 330;
const int KEY_KP_DIVIDE = 331;
const int KEY_KP_MULTIPLY = 332;
const int KEY_KP_SUBTRACT = 333;
const int KEY_KP_ADD = 334;
const int KEY_KP_ENTER = 335;
const int KEY_NUM_LOCK = 282;

struct KeyNote {
	int key;
	int note;  // semitones above the octave's C
};

// Two rows of a piano: Z to / from C, Q to ] an octave up, the black keys
// on the row above each.
const KeyNote qwertyKeys[] = {{'Z', 0}, {'S', 1}, {'X', 2}, {'D', 3}, {'C', 4}, {'V', 5}, {'G', 6}, {'B', 7},
	{'H', 8}, {'N', 9}, {'J', 10}, {'M', 11}, {',', 12}, {'L', 13}, {'.', 14}, {';', 15}, {'/', 16}, {'Q', 12},
	{'2', 13}, {'W', 14}, {'3', 15}, {'E', 16}, {'R', 17}, {'5', 18}, {'T', 19}, {'6', 20}, {'Y', 21}, {'7', 22},
	{'U', 23}, {'I', 24}, {'9', 25}, {'O', 26}, {'0', 27}, {'P', 28}, {'[', 29}, {'=', 30}, {']', 31}};

// The number pad, from the bottom row up, four semitones a row.
const KeyNote numpadKeys[] = {{KEY_KP_0, 0}, {KEY_KP_DECIMAL, 2}, {KEY_KP_ENTER, 3}, {KEY_KP_0 + 1, 4},
	{KEY_KP_0 + 2, 5}, {KEY_KP_0 + 3, 6}, {KEY_KP_0 + 4, 8}, {KEY_KP_0 + 5, 9}, {KEY_KP_0 + 6, 10},
	{KEY_KP_ADD, 11}, {KEY_KP_0 + 7, 12}, {KEY_KP_0 + 8, 13}, {KEY_KP_0 + 9, 14}, {KEY_NUM_LOCK, 16},
	{KEY_KP_DIVIDE, 17}, {KEY_KP_MULTIPLY, 18}, {KEY_KP_SUBTRACT, 19}};

// One layout of keys; the note each held key started, so that changing the
// octave while a key is held still ends its note.
struct KeyboardDevice : midi::InputDevice {
	std::string name;
	const KeyNote* keys;
	size_t numKeys;
	int octave;
	// Whether ` and 1 move the octave.
	bool octaveKeys;
	std::map<int, int> held;

	KeyboardDevice(const std::string& name, const KeyNote* keys, size_t numKeys, int octave, bool octaveKeys)
		: name(name), keys(keys), numKeys(numKeys), octave(octave), octaveKeys(octaveKeys) {}

#if QUORBEL_HOST_RACK >= 2
	std::string getName() override {
		return name;
	}
#endif

	void send(uint8_t status, int note, uint8_t velocity) {
		midi::Message msg;
		msg.bytes[0] = status;
		msg.bytes[1] = (uint8_t)note;
		msg.bytes[2] = velocity;
		onMessage(msg);
	}

	void press(int key) {
		if (octaveKeys && (key == KEY_GRAVE_ACCENT || key == '1')) {
			octave = std::max(0, std::min(9, octave + (key == '1' ? 1 : -1)));
			return;
		}
		if (held.count(key))
			return;
		for (size_t i = 0; i < numKeys; i++) {
			const int note = 12 * octave + keys[i].note;
			if (keys[i].key == key && note <= 127) {
				held[key] = note;
				send(0x90, note, 127);
				return;
			}
		}
	}

	void release(int key) {
		std::map<int, int>::iterator it = held.find(key);
		if (it == held.end())
			return;
		const int note = it->second;
		held.erase(it);
		send(0x80, note, 127);
	}
};

struct KeyboardDriver : midi::Driver {
	KeyboardDevice qwerty;
	KeyboardDevice numpad;

	KeyboardDriver()
		: qwerty("QWERTY keyboard (US)", qwertyKeys, LENGTHOF(qwertyKeys), 5, true),
		  numpad("Numpad keyboard (US)", numpadKeys, LENGTHOF(numpadKeys), 3, false) {}

	KeyboardDevice* device(int deviceId) {
		if (deviceId == 0)
			return &qwerty;
		if (deviceId == 1)
			return &numpad;
		return NULL;
	}
	std::string getName() override {
#if QUORBEL_HOST_RACK >= 2
		return "Computer keyboard/mouse";
#else
		return "Computer keyboard";
#endif
	}
	std::vector<int> getInputDeviceIds() override {
		return {0, 1};
	}
#if QUORBEL_HOST_RACK >= 2
	int getDefaultInputDeviceId() override {
		return 0;
	}
#endif
	std::string getInputDeviceName(int deviceId) override {
		KeyboardDevice* d = device(deviceId);
		return d ? d->name : "";
	}
	midi::InputDevice* subscribeInput(int deviceId, midi::Input* input) override {
		KeyboardDevice* d = device(deviceId);
		if (d)
			d->subscribe(input);
		return d;
	}
	void unsubscribeInput(int deviceId, midi::Input* input) override {
		KeyboardDevice* d = device(deviceId);
		if (d)
			d->unsubscribe(input);
	}
};

KeyboardDriver* registered() {
	return dynamic_cast<KeyboardDriver*>(midi::registeredDriver(DRIVER_ID));
}

} // namespace

void init() {
	if (!registered())
		midi::addDriver(DRIVER_ID, new KeyboardDriver);
}

void press(int key) {
	if (KeyboardDriver* d = registered()) {
		d->qwerty.press(key);
		d->numpad.press(key);
	}
}

void release(int key) {
	if (KeyboardDriver* d = registered()) {
		d->qwerty.release(key);
		d->numpad.release(key);
	}
}

} // namespace keyboard
} // namespace rack
