/*
 * Puts one set of functions over two generations of the Rack API, with QUORBEL_RACK choosing at
 * compile time which of two bodies each gets. From 2 on, much of the work goes straight to Rack's
 * own calls. In the other half, bypass routes and port labels become empty functions, and the MIDI
 * menu is built here from submenu items. Callers see the same signatures either way, so a change
 * to one body usually needs a matching look at the other.
 */
#include "QuorbelCompat.hpp"

#include "QuorbelParamNames.hpp"

namespace {

std::string boldFontPath() {
	return asset::plugin(pluginInstance, "res/Vera-Bold.ttf");
}

} // namespace

engine::Module* QuorbelModelBase::createModule() {
	engine::Module* module = makeModule();
	// Set once makeModule() has returned, so a module's constructor cannot rely on its model
	// pointer.
	module->model = this;
	return module;
}

#if QUORBEL_RACK >= 2

app::ModuleWidget* QuorbelModelBase::createModuleWidget(engine::Module* module) {
	app::ModuleWidget* widget = makeModuleWidget(module);
	widget->setModel(this);
	return widget;
}

bool quorbelModuleEntryLoads(json_t* moduleJ) {
	return true;
}

void quorbelConfigBypass(engine::Module* module, int inputId, int outputId) {
	module->configBypass(inputId, outputId);
}

std::shared_ptr<Svg> quorbelLoadSvg(const std::string& pluginPath) {
	return Svg::load(asset::plugin(pluginInstance, pluginPath));
}

void quorbelBindParam(app::ParamWidget* widget, engine::Module* module, int paramId) {
	widget->module = module;
	widget->paramId = paramId;
	// Has to come last, since it finds the quantity through the module and the id set above.
	widget->initParamQuantity();
}

void quorbelBindPort(app::PortWidget* port, engine::Module* module, int portId, bool input) {
	port->module = module;
	port->portId = portId;
	port->type = input ? engine::Port::INPUT : engine::Port::OUTPUT;
}

// Nothing is kept under Rack 2, where fonts belong to the window and should be fetched anew when
// drawing. quorbelFontHandle() does that and ignores its argument.
std::shared_ptr<Font> quorbelKeptFont() {
	return NULL;
}

int quorbelFontHandle(const std::shared_ptr<Font>& kept) {
	std::shared_ptr<Font> font = APP->window->loadFont(boldFontPath());
	return font ? font->handle : -1;
}

void quorbelConfigParam(engine::Module* module, int paramId, const QuorbelControl& control) {
	// Holds minimum, maximum and default in that order, so three entries must be present.
	const float* range = control.range.data();
	const std::string name = quorbelParamName(control);
	// Only an "rslider" is continuous; other types become switches, which snap to whole values and
	// show a label for each.
	if (control.type == "rslider")
		module->configParam(paramId, range[0], range[1], range[2], name);
	else
		module->configSwitch(paramId, range[0], range[1], range[2], name, quorbelSwitchLabels(control));
}

void quorbelConfigUnusedParam(engine::Module* module, int paramId) {
	// The quantity must already exist, as the pointer is used unchecked. Clearing both flags keeps
	// the parameter out of Initialize and Randomize.
	engine::ParamQuantity* pq = module->paramQuantities[paramId];
	pq->resetEnabled = false;
	pq->randomizeEnabled = false;
}

namespace {

// config() made records for the jacks it was asked for; the module has
// since given itself as many as its instrument has.
template <class TInfo>
void resizeInfos(std::vector<TInfo*>& infos, size_t size) {
	// The vector holds owning pointers, so surplus records are deleted before the resize drops
	// them: from 4 down to 2, entries 2 and 3 go. Growing adds NULL entries.
	for (size_t i = size; i < infos.size(); i++)
		delete infos[i];
	infos.resize(size, NULL);
}

} // namespace

void quorbelConfigPortsAndLights(engine::Module* module, const std::vector<QuorbelControl>& controls,
	const std::vector<QuorbelHostIds>& hostIds) {
	// These come before the loop because configInput() and its siblings store their record at the
	// id's place in these vectors.
	resizeInfos(module->inputInfos, module->inputs.size());
	resizeInfos(module->outputInfos, module->outputs.size());
	resizeInfos(module->lightInfos, module->lights.size());
	for (size_t i = 0; i < controls.size() && i < hostIds.size(); i++) {
		const QuorbelHostIds& ids = hostIds[i];
		const std::string& name = controls[i].channel;
		// A negative id means the control has no such port. The upper check skips ids beyond what
		// the module now has.
		if (ids.inputId >= 0 && ids.inputId < (int)module->inputs.size())
			module->configInput(ids.inputId, name);
		if (ids.outputId >= 0 && ids.outputId < (int)module->outputs.size())
			module->configOutput(ids.outputId, name);
		if (ids.lightId >= 0 && ids.lightId < (int)module->lights.size())
			module->configLight(ids.lightId, name);
	}
}

void quorbelTakeMidi(midi::InputQueue& input, const engine::Module::ProcessArgs& args, QuorbelCsoundMidi& csoundMidi) {
	midi::Message message;
	// Takes messages stamped up to the frame before this one and leaves later ones queued for
	// their time.
	while (input.tryPop(&message, args.frame - 1)) {
		// Taking the address of the first byte needs at least one byte.
		if (!message.bytes.empty())
			csoundMidi.add(&message.bytes[0], message.getSize());
	}
}

void quorbelAppendMidiMenu(ui::Menu* menu, midi::Port* port) {
	appendMidiMenu(menu, port);
}

#else

// Here the widget is created together with its own module, while createModuleWidgetNull() passes
// NULL for a preview without an engine module.
app::ModuleWidget* QuorbelModelBase::createModuleWidget() {
	app::ModuleWidget* widget = makeModuleWidget(createModule());
	widget->model = this;
	return widget;
}

app::ModuleWidget* QuorbelModelBase::createModuleWidgetNull() {
	app::ModuleWidget* widget = makeModuleWidget(NULL);
	widget->model = this;
	return widget;
}

bool quorbelModuleEntryLoads(json_t* moduleJ) {
	// An entry without the key loads too: the lookup gives NULL, which does not count as true.
	return !json_is_true(json_object_get(moduleJ, "disabled"));
}

void quorbelConfigBypass(engine::Module* module, int inputId, int outputId) {}

std::shared_ptr<Svg> quorbelLoadSvg(const std::string& pluginPath) {
	return APP->window->loadSvg(asset::plugin(pluginInstance, pluginPath));
}

void quorbelBindParam(app::ParamWidget* widget, engine::Module* module, int paramId) {
	// A preview has no module, and so no quantity to point at.
	if (module)
		widget->paramQuantity = module->paramQuantities[paramId];
}

void quorbelBindPort(app::PortWidget* port, engine::Module* module, int portId, bool input) {
	port->module = module;
	port->portId = portId;
	port->type = input ? app::PortWidget::INPUT : app::PortWidget::OUTPUT;
}

std::shared_ptr<Font> quorbelKeptFont() {
	// Loaded once and held by the widget; quorbelFontHandle() below only reads the handle from it.
	return APP->window->loadFont(boldFontPath());
}

int quorbelFontHandle(const std::shared_ptr<Font>& kept) {
	return kept ? kept->handle : -1;
}

void quorbelConfigParam(engine::Module* module, int paramId, const QuorbelControl& control) {
	// The last arguments are an empty unit, base 0, multiplier 1 and offset 0, which display the
	// value unchanged. Switches are set up the same way here, without labels.
	module->configParam<ParamQuantity>(paramId, control.range[0], control.range[1], control.range[2],
		quorbelParamName(control), "", 0.f, 1.f, 0.f);
}

void quorbelConfigUnusedParam(engine::Module* module, int paramId) {}

void quorbelConfigPortsAndLights(engine::Module* module, const std::vector<QuorbelControl>& controls,
	const std::vector<QuorbelHostIds>& hostIds) {}

void quorbelTakeMidi(midi::InputQueue& input, const engine::Module::ProcessArgs& args, QuorbelCsoundMidi& csoundMidi) {
	midi::Message message;
	// Empties the queue at each call, with no regard to the frame.
	while (input.shift(&message))
		csoundMidi.add(message.bytes, message.size);
}

namespace {

// One choice of a submenu, checked when it is the port's.
struct QuorbelMidiChoiceItem : ui::MenuItem {
	enum Kind { DRIVER, DEVICE, CHANNEL };
	// Borrowed, not owned: the port has to outlive the open menu.
	midi::Port* port;
	Kind kind;
	int id;

	void onAction(const event::Action& e) override {
		if (kind == DRIVER)
			port->setDriverId(id);
		else if (kind == DEVICE)
			port->setDeviceId(id);
		else
			port->setChannel(id);
	}
};

// "MIDI driver", "MIDI device" or "MIDI channel", showing the current
// choice, opening the list of all.
struct QuorbelMidiListItem : ui::MenuItem {
	midi::Port* port;
	QuorbelMidiChoiceItem::Kind kind;

	ui::Menu* createChildMenu() override {
		ui::Menu* menu = new ui::Menu;
		std::vector<int> ids;
		if (kind == QuorbelMidiChoiceItem::DRIVER)
			ids = port->getDriverIds();
		else if (kind == QuorbelMidiChoiceItem::DEVICE) {
			// Getting back to no device needs an entry of its own; nameOf() shows this -1 as "(No
			// device)".
			ids.push_back(-1);
			std::vector<int> devices = port->getDeviceIds();
			ids.insert(ids.end(), devices.begin(), devices.end());
		}
		else
			ids = port->getChannels();
		for (size_t i = 0; i < ids.size(); i++) {
			QuorbelMidiChoiceItem* item = createMenuItem<QuorbelMidiChoiceItem>(nameOf(ids[i]), "");
			item->port = port;
			item->kind = kind;
			item->id = ids[i];
			// Ids are compared within one kind only, as current() reads the field that matches the
			// list being built.
			if (ids[i] == current())
				item->rightText = CHECKMARK_STRING;
			// The menu owns the item from here on and deletes it with itself.
			menu->addChild(item);
		}
		return menu;
	}

	int current() const {
		if (kind == QuorbelMidiChoiceItem::DRIVER)
			return port->driverId;
		if (kind == QuorbelMidiChoiceItem::DEVICE)
			return port->deviceId;
		return port->channel;
	}

	std::string nameOf(int id) const {
		// Drivers' ids are negative too (the keyboard's is -11).
		if (kind == QuorbelMidiChoiceItem::DRIVER) {
			const std::string name = port->getDriverName(id);
			return name.empty() ? "(No driver)" : name;
		}
		if (kind == QuorbelMidiChoiceItem::DEVICE)
			return id < 0 ? "(No device)" : port->getDeviceName(id);
		return port->getChannelName(id);
	}
};

void addMidiList(ui::Menu* menu, midi::Port* port, const std::string& text, QuorbelMidiChoiceItem::Kind kind) {
	QuorbelMidiListItem* item = createMenuItem<QuorbelMidiListItem>(text, "");
	item->port = port;
	item->kind = kind;
	// port and kind must be set before this, because current() and nameOf() read both.
	item->rightText = item->nameOf(item->current()) + " " RIGHT_ARROW;
	menu->addChild(item);
}

} // namespace

void quorbelAppendMidiMenu(ui::Menu* menu, midi::Port* port) {
	addMidiList(menu, port, "MIDI driver", QuorbelMidiChoiceItem::DRIVER);
	addMidiList(menu, port, "MIDI device", QuorbelMidiChoiceItem::DEVICE);
	addMidiList(menu, port, "MIDI channel", QuorbelMidiChoiceItem::CHANNEL);
}

#endif
