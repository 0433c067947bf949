// The MIDI input as the user meets it in the rack: chosen in the module's
// menu, kept in the patch, restored from it.
#include <QuorbelRackModule.hpp>
#include <QuorbelRackWidget.hpp>
#include <gtest/gtest.h>

#include "common/host_session.hpp"
#include "common/patch_file.hpp"
#include "gfx/nvg_record.hpp"
#include "midi_rig.hpp"
#include "rack_flavour.hpp"

#include <keyboard.hpp>
#include <loopback.hpp>

#include <cstdlib>
#include <filesystem>

using qtest::csd;
using qtest::orchestraHeader;

namespace {

const char* kDescription = "cvoutput bounds(0, 0, 24, 24), channel(\"out\")\n";

// The only instrument reads notnum, and the tests expect this to set usesMidi. The score line f 0
// z starts no note but keeps the performance running, so instr 1 plays only when a MIDI note
// arrives.
std::string midiInstrument() {
	return csd(kDescription, orchestraHeader(32) + "instr 1\n  inote notnum\nendin\n", "f 0 z");
}

std::string plainInstrument() {
	return csd(kDescription, orchestraHeader(32) + "instr 1\n  chnset oscili(0.1, 440), \"out\"\nendin\n", "i 1 0 z");
}

#if QUORBEL_HOST_RACK >= 2
typedef rack::window::Window HostWindow;
#else
typedef rack::Window HostWindow;
#endif

// The module with its panel, in a host with a window to load its artwork
// into.
struct Panel {
	// The App, with its engine, window and drawing context in place, is made current before the
	// panel is created. A failed load is only recorded and construction goes on, since gtest's
	// ASSERT macros cannot be used in a constructor, so some tests assert module themselves.
	explicit Panel(const std::string& instrument) : staged("MidiPanel", instrument) {
		quorbel::registerMidiDrivers();
		app.engine = &engine;
		app.window = &window;
		window.vg = quorbel::nvgrec::context();
		rack::appSet(&app);
		std::string error;
		EXPECT_TRUE(staged.load(&error)) << error;
		panel.reset(rack::plugin::createModuleWithPanel(staged.model));
		module = static_cast<QuorbelRackModule*>(panel->module);
	}
	// Takes the panel down while the App is still current, because widgets and modules may use it
	// as they are destroyed. The global pointer is then cleared, as app is a member of this
	// object. Two Panels alive at once would share that one pointer, so let one end before making
	// the next.
	~Panel() {
		panel.reset();
		rack::appSet(nullptr);
	}
	rack::App app;
	rack::engine::Engine engine;
	HostWindow window;
	qtest::StagedPlugin staged;
	std::unique_ptr<rack::app::ModuleWidget> panel;
	QuorbelRackModule* module = nullptr;
};

std::string textOf(rack::widget::Widget* w) {
	if (auto* item = dynamic_cast<rack::ui::MenuItem*>(w))
		return item->text;
	if (auto* label = dynamic_cast<rack::ui::MenuLabel*>(w))
		return label->text;
	return "";
}

rack::ui::MenuItem* itemNamed(rack::ui::Menu* menu, const std::string& text) {
	for (rack::widget::Widget* w : menu->children) {
		auto* item = dynamic_cast<rack::ui::MenuItem*>(w);
		if (item && item->text == text)
			return item;
	}
	return nullptr;
}

// Steps the item once before reading it, because an item may put its check mark into rightText in
// step() rather than when it is made.
bool checked(rack::ui::MenuItem* item) {
	item->step();
	return item->rightText.find(CHECKMARK_STRING) != std::string::npos;
}

// The choices of one list: Rack 2 shows drivers and devices in the menu
// itself, under their label, and channels in a submenu; Rack v1 has a
// submenu for each, which `submenu` keeps.
std::vector<rack::ui::MenuItem*> listed(rack::ui::Menu* menu, const std::string& list,
	std::unique_ptr<rack::ui::Menu>& submenu) {
	std::vector<rack::ui::MenuItem*> items;
	if (!qtest::kRack2 || list == "MIDI channel") {
		rack::ui::MenuItem* opener = itemNamed(menu, list);
		if (!opener)
			return items;
		// createChildMenu hands over a new menu, and the items returned here belong to it. The
		// caller's holder keeps them alive; passing the same holder to another call frees the
		// earlier submenu and leaves its items dangling.
		submenu.reset(opener->createChildMenu());
		for (rack::widget::Widget* w : submenu->children) {
			if (auto* item = dynamic_cast<rack::ui::MenuItem*>(w))
				items.push_back(item);
		}
		return items;
	}
	// The flag turns on at the wanted label and off at the next other label or separator. For
	// "MIDI device" on Rack 2 this can pick up "(No device)" and the two keyboards, and stops at
	// the separator before "MIDI channel".
	bool under = false;
	for (rack::widget::Widget* w : menu->children) {
		if (dynamic_cast<rack::ui::MenuLabel*>(w))
			under = textOf(w) == list;
		else if (dynamic_cast<rack::ui::MenuSeparator*>(w))
			under = false;
		else if (auto* item = dynamic_cast<rack::ui::MenuItem*>(w)) {
			if (under)
				items.push_back(item);
		}
	}
	return items;
}

// Chooses `choice` in a list of the menu; false when it is not there.
bool choose(rack::ui::Menu* menu, const std::string& list, const std::string& choice,
	std::unique_ptr<rack::ui::Menu>& submenu) {
	for (rack::ui::MenuItem* item : listed(menu, list, submenu)) {
		if (item->text == choice) {
			// The menu keeps the entries it was built with, so callers build a new one when a list
			// depends on the choice just made, as the devices depend on the driver.
			item->doAction();
			return true;
		}
	}
	return false;
}

TEST(MidiMenu, SelectsTheDriverDeviceAndChannelWithTheCurrentOnesChecked) {
	Panel p(midiInstrument());
	ASSERT_TRUE(p.module && p.module->usesMidi);
	std::unique_ptr<rack::ui::Menu> menu(new rack::ui::Menu);
	p.panel->appendContextMenu(menu.get());
	std::vector<std::string> texts;
	for (rack::widget::Widget* w : menu->children)
		texts.push_back(textOf(w));
	const std::vector<std::string> expected = qtest::kRack2
		? std::vector<std::string>{"", "MIDI driver", "Computer keyboard/mouse", "Loopback", "", "MIDI device",
			  "(No device)", "QWERTY keyboard (US)", "Numpad keyboard (US)", "", "MIDI channel"}
		: std::vector<std::string>{"", "MIDI driver", "MIDI device", "MIDI channel"};
	EXPECT_EQ(texts, expected);

	std::unique_ptr<rack::ui::Menu> submenu;
	ASSERT_TRUE(choose(menu.get(), "MIDI driver", "Loopback", submenu));
	EXPECT_EQ(p.module->midiInput.driverId, rack::loopback::DRIVER_ID);
	// The menu as it opens again.
	menu.reset(new rack::ui::Menu);
	p.panel->appendContextMenu(menu.get());
	ASSERT_TRUE(choose(menu.get(), "MIDI device", "Loopback", submenu));
	EXPECT_EQ(p.module->midiInput.deviceId, 0);
	ASSERT_TRUE(choose(menu.get(), "MIDI channel", "Channel 3", submenu));
	// Channels are stored counting from 0, so "Channel 3" is 2.
	EXPECT_EQ(p.module->midiInput.channel, 2);

	menu.reset(new rack::ui::Menu);
	p.panel->appendContextMenu(menu.get());
	for (const char* list : {"MIDI driver", "MIDI device", "MIDI channel"}) {
		SCOPED_TRACE(list);
		const std::string current = std::string(list) == "MIDI channel" ? "Channel 3" : "Loopback";
		const std::vector<rack::ui::MenuItem*> items = listed(menu.get(), list, submenu);
		EXPECT_GE(items.size(), 2u);
		for (rack::ui::MenuItem* item : items)
			EXPECT_EQ(checked(item), item->text == current) << item->text;
	}
}

TEST(MidiMenu, TheComputerKeyboardPlaysThroughTheChosenDevice) {
	Panel p(midiInstrument());
	std::unique_ptr<rack::ui::Menu> menu(new rack::ui::Menu), submenu;
	p.panel->appendContextMenu(menu.get());
	ASSERT_TRUE(choose(menu.get(), "MIDI driver", qtest::kRack2 ? "Computer keyboard/mouse" : "Computer keyboard",
		submenu));
	menu.reset(new rack::ui::Menu);
	p.panel->appendContextMenu(menu.get());
	ASSERT_TRUE(choose(menu.get(), "MIDI device", "QWERTY keyboard (US)", submenu));
	ASSERT_EQ(p.module->midiInput.deviceId, 0);
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 plays a live message in the block after the one that is running.
	p.engine.stepBlock(32);
#endif
	rack::keyboard::press('Z');
	rack::keyboard::release('Z');
	rack::midi::Message m;
#if QUORBEL_HOST_RACK >= 2
	// The limit is the last frame still accepted. The block just run covered frames 0 to 31, so a
	// limit of 31 must yield nothing and leave the message queued for the next call, whose limit
	// is beyond any frame.
	EXPECT_FALSE(p.module->midiInput.tryPop(&m, 31));
	ASSERT_TRUE(p.module->midiInput.tryPop(&m, INT64_MAX));
	EXPECT_GE(m.getFrame(), 32);
#else
	ASSERT_TRUE(p.module->midiInput.shift(&m));
#endif
	EXPECT_EQ(m.getStatus(), 0x9);
	EXPECT_EQ(m.getNote(), 60);
	EXPECT_EQ(m.getValue(), 127);
}

TEST(MidiMenu, AnOrchestraWithoutMidiHasNoMidiEntries) {
	Panel p(plainInstrument());
	ASSERT_TRUE(p.module);
	EXPECT_FALSE(p.module->usesMidi);
	std::unique_ptr<rack::ui::Menu> menu(new rack::ui::Menu);
	p.panel->appendContextMenu(menu.get());
	EXPECT_TRUE(menu->children.empty());
}

// Saved and restored through this Rack's patch file (Rack v1's JSON, Rack
// 2's archive).
TEST(MidiPatch, TheSelectionIsSavedAndRestored) {
	const std::string folder = qtest::makeTempDir("midi-patch");
	const std::string path = folder + "/patch.vcv";
	{
		// The inner block ends the first Panel before q is built, since both use the one global
		// App pointer; only the file carries the selection over.
		Panel p(midiInstrument());
		// The driver comes first: choosing one drops the device, and device numbers count within
		// the driver.
		p.module->midiInput.setDriverId(rack::keyboard::DRIVER_ID);
		p.module->midiInput.setDeviceId(1);
		p.module->midiInput.setChannel(4);
		json_t* data = p.module->dataToJson();
		ASSERT_TRUE(data);
		char* text = json_dumps(data, JSON_SORT_KEYS);
		// Device 1 is saved by name, not by number. Sorted keys make the text independent of the
		// order in which they were added, and the caller must free the string that json_dumps
		// returns.
		EXPECT_STREQ(text, "{\"midi\": {\"channel\": 4, \"deviceName\": \"Numpad keyboard (US)\", \"driver\": -11}}");
		std::free(text);
		json_decref(data);
		std::string error;
		ASSERT_TRUE(quorbel::savePatch(path, p.module, error)) << error;
	}
	Panel q(midiInstrument());
	// Starting from another driver shows that the restored one came from the file and not from a
	// default.
	q.module->midiInput.setDriverId(rack::loopback::DRIVER_ID);
	std::string error;
	ASSERT_TRUE(quorbel::restorePatch(path, q.module, error)) << error;
	EXPECT_EQ(q.module->midiInput.driverId, rack::keyboard::DRIVER_ID);
	EXPECT_EQ(q.module->midiInput.deviceId, 1);
	EXPECT_EQ(q.module->midiInput.channel, 4);
	qtest::removeTree(folder);
}

// A whole patch of each Rack: Rack v1's plain JSON and Rack 2's zstd tar
// holding patch.json, each with another module first; the module's data
// gives back the driver, the device by its name and the channel.
TEST(MidiPatch, BothRacksPatchFilesRestoreTheSelection) {
	const std::string folder = qtest::makeTempDir("midi-patches");
	// The two modules differ in device and channel, so picking the wrong one shows: the first
	// would give the QWERTY keyboard, device 0, and channel 2 instead of device 1 and channel 9.
	const std::string patch = R"patch({"version": "VERSION", "modules": [
		{"id": 1, "plugin": "Core", "model": "MIDIToCVInterface", "params": [],
		 "data": {"midi": {"driver": -11, "deviceName": "QWERTY keyboard (US)", "channel": 2}}},
		{"id": 7, "plugin": "MidiPanel", "model": "MidiPanel", "params": [],
		 "data": {"midi": {"driver": -11, "deviceName": "Numpad keyboard (US)", "channel": 9}}}], "cables": []})patch";
	const auto withVersion = [&](const std::string& version) {
		std::string text = patch;
		// The search is case-sensitive, so it passes over the key "version" and replaces the seven
		// letters of the value.
		text.replace(text.find("VERSION"), 7, version);
		return text;
	};
	qtest::writeFile(folder + "/v1.vcv", withVersion("1.1.6"));
	std::filesystem::create_directories(folder + "/rack2");
	qtest::writeFile(folder + "/rack2/patch.json", withVersion("2.4.1"));
	const std::string tar = "tar -C '" + folder + "/rack2' -c . | zstd -q -f -o '" + folder + "/rack2.vcv'";
	ASSERT_EQ(std::system(tar.c_str()), 0) << "tar and zstd make the Rack 2 file";
	for (const char* file : {"v1.vcv", "rack2.vcv"}) {
		SCOPED_TRACE(file);
		Panel p(midiInstrument());
		p.module->midiInput.setDriverId(rack::loopback::DRIVER_ID);
		std::string error;
		ASSERT_TRUE(quorbel::restorePatch(folder + "/" + file, p.module, error)) << error;
		EXPECT_EQ(p.module->id, 7);
		EXPECT_EQ(p.module->midiInput.driverId, rack::keyboard::DRIVER_ID);
		EXPECT_EQ(p.module->midiInput.deviceId, 1);
		EXPECT_EQ(p.module->midiInput.channel, 9);
	}
	qtest::removeTree(folder);
}

TEST(MidiPatch, AnAbsentDeviceIsReportedOnceAndLeavesTheInputUnselected) {
	Panel p(midiInstrument());
	const std::string patch =
		"{\"plugin\": \"MidiPanel\", \"model\": \"MidiPanel\", \"params\": [], \"data\": {\"midi\": "
		"{\"driver\": -11, \"deviceName\": \"Keystation 49\", \"channel\": 0}}}";
	::testing::internal::CaptureStdout();
	std::string error;
	const bool restored = quorbel::restorePatchText(patch, "patch.vcv", p.module, error);
	// The capture ends before the ASSERT below, because a failed one returns from the test at once
	// and would leave stdout captured.
	const std::string printed = ::testing::internal::GetCapturedStdout();
	ASSERT_TRUE(restored) << error;
	// A missing device does not fail the restore: -1 means no device, while the driver and channel
	// are still taken from the patch.
	EXPECT_EQ(p.module->midiInput.deviceId, -1);
	EXPECT_EQ(p.module->midiInput.driverId, rack::keyboard::DRIVER_ID);
	EXPECT_EQ(p.module->midiInput.channel, 0);
	const std::string said = "\"Keystation 49\" is not here";
	const std::string::size_type first = printed.find(said);
	EXPECT_NE(first, std::string::npos) << printed;
	// The second search starts past the first message and looks for the bare name, so a repeat in
	// other words is caught too.
	EXPECT_EQ(printed.find("Keystation 49", first + said.size()), std::string::npos) << printed;
}

TEST(MidiPatch, AnOrchestraWithoutMidiSavesNoMidiAndIgnoresIt) {
	Panel p(plainInstrument());
	EXPECT_EQ(p.module->dataToJson(), nullptr);
	const std::string patch = "{\"plugin\": \"MidiPanel\", \"model\": \"MidiPanel\", \"params\": [], \"data\": "
							  "{\"midi\": {\"driver\": -12, \"deviceName\": \"Loopback\", \"channel\": 3}}}";
	std::string error;
	ASSERT_TRUE(quorbel::restorePatchText(patch, "patch.vcv", p.module, error)) << error;
	// The restore succeeds, but the device named in the patch is not chosen and the input stays
	// without one.
	EXPECT_EQ(p.module->midiInput.deviceId, -1);
}

} // namespace
