/*
 * Fills a menu with the driver, device and channel choices of a MIDI port, for Rack 2 only. The
 * items hold the bare port pointer and ask or set the port when called, so the port must outlive
 * the menu. A null port adds nothing.
 */
#include <app/MidiDisplay.hpp>
#include <helpers.hpp>
#include <ui/MenuLabel.hpp>
#include <ui/MenuSeparator.hpp>

namespace rack {
namespace app {

#if QUORBEL_HOST_RACK >= 2

namespace {

void appendDrivers(ui::Menu* menu, midi::Port* port) {
	menu->addChild(createMenuLabel("MIDI driver"));
	for (int driverId : midi::getDriverIds()) {
		midi::Driver* driver = midi::getDriver(driverId);
		menu->addChild(createCheckMenuItem(
			driver->getName(), "", [=]() { return port->getDriverId() == driverId; },
			[=]() { port->setDriverId(driverId); }));
	}
}

void appendDevices(ui::Menu* menu, midi::Port* port) {
	menu->addChild(createMenuLabel("MIDI device"));
	// Device id -1 stands for no device.
	menu->addChild(createCheckMenuItem(
		"(No device)", "", [=]() { return port->getDeviceId() == -1; }, [=]() { port->setDeviceId(-1); }));
	// The ids are read once, as the menu is built, so choosing another driver does not change the
	// devices already listed.
	for (int deviceId : port->getDeviceIds()) {
		menu->addChild(createCheckMenuItem(
			port->getDeviceName(deviceId), "", [=]() { return port->getDeviceId() == deviceId; },
			[=]() { port->setDeviceId(deviceId); }));
	}
}

} // namespace

void appendMidiMenu(ui::Menu* menu, midi::Port* port) {
	if (!port)
		return;
	appendDrivers(menu, port);
	menu->addChild(new ui::MenuSeparator);
	appendDevices(menu, port);
	menu->addChild(new ui::MenuSeparator);
	// The channel name beside the item is fixed here, while the channel list is read when the
	// submenu is filled.
	menu->addChild(createSubmenuItem("MIDI channel", port->getChannelName(port->getChannel()), [=](ui::Menu* sub) {
		for (int channel : port->getChannels()) {
			sub->addChild(createCheckMenuItem(
				port->getChannelName(channel), "", [=]() { return port->getChannel() == channel; },
				[=]() { port->setChannel(channel); }));
		}
	}));
}

#endif

} // namespace app
} // namespace rack
