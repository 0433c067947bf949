/*
 * Puts one module on screen: the widget holds the panel, controls and ports as children, owns the
 * module it shows, and turns right clicks and Ctrl shortcuts into actions. QUORBEL_HOST_RACK picks
 * between two sets of methods: from 2 on, params and ports are found by searching the children,
 * below 2 in lists that the add methods fill. Opening a preset runs from a menu item through
 * load() to fromJson(), and saving runs through save(), which writes what toJson() returns.
 */
#include <app.hpp>
#include <app/ModuleWidget.hpp>
#include <app/Scene.hpp>
#include <app/SvgPanel.hpp>
#include <asset.hpp>
#include <engine/Engine.hpp>
#include <helpers.hpp>
#include <plugin/Plugin.hpp>
#include <plugin/loader.hpp>
#include <string.hpp>
#include <system.hpp>
#include <ui/MenuLabel.hpp>
#include <ui/MenuOverlay.hpp>
#include <ui/MenuSeparator.hpp>
#include <ui/TextField.hpp>

#include <algorithm>
#include <cerrno>
#include <dirent.h>

namespace rack {
namespace app {

namespace {

// The module menu's word for it: Rack v1's Disable is Rack 2's Bypass.
#if QUORBEL_HOST_RACK >= 2
const char* const kBypassText = "Bypass";
bool isBypassed(engine::Module* module) {
	return module->isBypassed();
}
#else
const char* const kBypassText = "Disable";
bool isBypassed(engine::Module* module) {
	return module->bypass;
}
#endif

} // namespace

// The stroke is centred on its path, so the path is inset by half a unit to keep the whole line
// inside the box: a box 90 wide gets a path from 0.5 to 89.5 and a line covering 0 to 90.
void PanelBorder::draw(const DrawArgs& args) {
	NVGcolor borderColor = nvgRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
	nvgBeginPath(args.vg);
	nvgRect(args.vg, 0.5f, 0.5f, box.size.x - 1.f, box.size.y - 1.f);
	nvgStrokeColor(args.vg, borderColor);
	nvgStrokeWidth(args.vg, 1.f);
	nvgStroke(args.vg);
}

void SvgPanel::step() {
	// Rack draws panels oversampled on low-density screens.
	if (APP && APP->window && APP->window->pixelRatio < 2.f)
		oversample = 2.f;
	widget::FramebufferWidget::step();
}

// The size is rounded to whole grid steps, and the border takes that rounded size, not the
// artwork's own. The border is added last so that it is drawn over the artwork.
void SvgPanel::setBackground(std::shared_ptr<Svg> svg) {
	widget::SvgWidget* sw = new widget::SvgWidget;
	sw->setSvg(svg);
	addChild(sw);

	box.size = sw->box.size.div(RACK_GRID_SIZE).round().mult(RACK_GRID_SIZE);

	PanelBorder* pb = new PanelBorder;
	pb->box.size = box.size;
	addChild(pb);
}

ModuleWidget::ModuleWidget() {
	box.size = math::Vec(0, RACK_GRID_HEIGHT);
}

// Children go first because they still point at the module and may use it until they are gone.
// Passing NULL to setModule() is what then deletes the module.
ModuleWidget::~ModuleWidget() {
	clearChildren();
	setModule(NULL);
}

#if QUORBEL_HOST_RACK >= 2

// Takes ownership of the new module and deletes the old one. The engine must let go of the old
// module before the delete, or it would be left holding a freed pointer.
void ModuleWidget::setModule(engine::Module* module) {
	if (this->module) {
		if (APP && APP->engine)
			APP->engine->removeModule(this->module);
		delete this->module;
	}
	this->module = module;
}

void ModuleWidget::setModel(plugin::Model* model) {
	assert(!this->model);
	this->model = model;
}

// Replaces and deletes an earlier panel; NULL just removes it and keeps the current width. The new
// panel goes to the bottom of the children so that controls added before it are still drawn over
// it.
void ModuleWidget::setPanel(widget::Widget* newPanel) {
	if (panel) {
		removeChild(panel);
		delete panel;
		panel = NULL;
	}
	if (!newPanel)
		return;
	addChildBottom(newPanel);
	panel = newPanel;
	// Module widths are whole grid units: artwork 7.6 units wide gives 8, while 0.4 gives 0, which
	// the fallback below turns into 12.
	box.size.x = std::round(panel->box.size.x / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
	if (box.size.x == 0.f)
		box.size.x = 12 * RACK_GRID_WIDTH;
}

void ModuleWidget::setPanel(std::shared_ptr<Svg> svg) {
	SvgPanel* svgPanel = new SvgPanel;
	svgPanel->setBackground(svg);
	setPanel(svgPanel);
}

void ModuleWidget::addParam(ParamWidget* param) {
	addChild(param);
}

// The port's type and id must be set before it is added, as the asserts read both. An input and an
// output may share an id, since each search covers one type.
void ModuleWidget::addInput(PortWidget* input) {
	assert(input->type == engine::Port::INPUT);
	assert(!getInput(input->portId));
	addChild(input);
}

void ModuleWidget::addOutput(PortWidget* output) {
	assert(output->type == engine::Port::OUTPUT);
	assert(!getOutput(output->portId));
	addChild(output);
}

namespace {

// Looks at direct children only, so a param inside another container is not found. The result
// keeps the children's order and is built anew on each call.
template <class T>
std::vector<T*> childrenOfType(const std::list<widget::Widget*>& children) {
	std::vector<T*> found;
	for (widget::Widget* w : children) {
		if (T* t = dynamic_cast<T*>(w))
			found.push_back(t);
	}
	return found;
}

} // namespace

std::vector<ParamWidget*> ModuleWidget::getParams() {
	return childrenOfType<ParamWidget>(children);
}

std::vector<PortWidget*> ModuleWidget::getPorts() {
	return childrenOfType<PortWidget>(children);
}

std::vector<PortWidget*> ModuleWidget::getInputs() {
	std::vector<PortWidget*> found;
	for (PortWidget* p : getPorts()) {
		if (p->type == engine::Port::INPUT)
			found.push_back(p);
	}
	return found;
}

std::vector<PortWidget*> ModuleWidget::getOutputs() {
	std::vector<PortWidget*> found;
	for (PortWidget* p : getPorts()) {
		if (p->type == engine::Port::OUTPUT)
			found.push_back(p);
	}
	return found;
}

ParamWidget* ModuleWidget::getParam(int paramId) {
	for (ParamWidget* p : getParams()) {
		if (p->paramId == paramId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getInput(int inputId) {
	for (PortWidget* p : getInputs()) {
		if (p->portId == inputId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getOutput(int outputId) {
	for (PortWidget* p : getOutputs()) {
		if (p->portId == outputId)
			return p;
	}
	return NULL;
}

// Layer -1 stops here and is not passed to the children; the other layers go through.
void ModuleWidget::drawLayer(const DrawArgs& args, int layer) {
	if (layer == -1)
		return;
	widget::Widget::drawLayer(args, layer);
}

void ModuleWidget::resetAction() {
	if (!module)
		return;
	if (APP && APP->engine) {
		APP->engine->resetModule(module);
	}
	else {
		engine::Module::ResetEvent e;
		module->onReset(e);
	}
}

void ModuleWidget::randomizeAction() {
	if (!module)
		return;
	if (APP && APP->engine) {
		APP->engine->randomizeModule(module);
	}
	else {
		engine::Module::RandomizeEvent e;
		module->onRandomize(e);
	}
}

#else

void ModuleWidget::setModule(engine::Module* module) {
	if (this->module)
		delete this->module;
	this->module = module;
}

void ModuleWidget::setPanel(std::shared_ptr<Svg> svg) {
	if (panel) {
		removeChild(panel);
		delete panel;
		panel = NULL;
	}
	SvgPanel* svgPanel = new SvgPanel;
	svgPanel->setBackground(svg);
	addChildBottom(svgPanel);
	box.size.x = std::round(svgPanel->box.size.x / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
	panel = svgPanel;
}

// The list serves getParam(), reset and randomize, while the children are what gets drawn. A param
// added with addChild() alone would be missed by the first three.
void ModuleWidget::addParam(ParamWidget* param) {
	params.push_back(param);
	addChild(param);
}

void ModuleWidget::addInput(PortWidget* input) {
	assert(input->type == PortWidget::INPUT);
	assert(!getInput(input->portId));
	inputs.push_back(input);
	addChild(input);
}

void ModuleWidget::addOutput(PortWidget* output) {
	assert(output->type == PortWidget::OUTPUT);
	assert(!getOutput(output->portId));
	outputs.push_back(output);
	addChild(output);
}

ParamWidget* ModuleWidget::getParam(int paramId) {
	for (ParamWidget* p : params) {
		// A param widget without a quantity has no id to compare and is skipped.
		if (p->paramQuantity && p->paramQuantity->paramId == paramId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getInput(int inputId) {
	for (PortWidget* p : inputs) {
		if (p->portId == inputId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getOutput(int outputId) {
	for (PortWidget* p : outputs) {
		if (p->portId == outputId)
			return p;
	}
	return NULL;
}

// The controls are reset before the module's own handler runs, so onReset() has the last word.
void ModuleWidget::resetAction() {
	for (ParamWidget* param : params)
		param->reset();
	if (module)
		module->onReset();
}

void ModuleWidget::randomizeAction() {
	for (ParamWidget* param : params)
		param->randomize();
	if (module)
		module->onRandomize();
}

#endif

void ModuleWidget::draw(const DrawArgs& args) {
	// Nothing of a module shows outside its own box.
	math::Rect clip = args.clipBox.intersect(box.zeroPos());
	nvgScissor(args.vg, clip.pos.x, clip.pos.y, clip.size.x, clip.size.y);
	if (module && isBypassed(module))
		nvgGlobalAlpha(args.vg, 0.33f);
	widget::Widget::draw(args);
	nvgResetScissor(args.vg);
}

// The base class goes first so that a control or port under the pointer can take the click. What
// is left, a right press without modifiers, is consumed here even when no menu can open.
void ModuleWidget::onButton(const event::Button& e) {
	widget::OpaqueWidget::onButton(e);
	if (e.isConsumed())
		return;
	if (e.action == event::ACTION_PRESS && e.button == event::MOUSE_BUTTON_RIGHT && (e.mods & event::MOD_MASK) == 0) {
		if (model && APP && APP->scene)
			createContextMenu();
		e.consume(this);
	}
}

void ModuleWidget::onHoverKey(const event::HoverKey& e) {
	widget::OpaqueWidget::onHoverKey(e);
	if (e.isConsumed())
		return;
	if (e.action != event::ACTION_PRESS && e.action != event::ACTION_REPEAT)
		return;
	if ((e.mods & event::MOD_MASK) != event::MOD_CONTROL)
		return;
	switch (e.key) {
		case 'I':
			resetAction();
			e.consume(this);
			break;
		case 'R':
			randomizeAction();
			e.consume(this);
			break;
		case 'E':
			bypassAction();
			e.consume(this);
			break;
		default: break;
	}
}

// The caller owns the returned reference, which save() hands to a JsonRef. NULL means there is no
// module.
json_t* ModuleWidget::toJson() {
	if (!module)
		return NULL;
	return module->toJson();
}

bool ModuleWidget::fromJson(json_t* moduleJ, std::string* error) {
	if (!module) {
		if (error)
			*error = "the panel has no module";
		return false;
	}
	return module->fromJson(moduleJ, error);
}

namespace {

// Presets open from and save into the user's folder.
std::string presetFolder() {
	return string::directory(asset::user("preset"));
}

// realpath() returns NULL when the path does not exist, and then the path is shown as given. Its
// result is malloc'ed, hence the free(), which accepts NULL.
std::string absolute(const std::string& path) {
	char* real = realpath(path.c_str(), NULL);
	std::string s = real ? real : path;
	std::free(real);
	return s;
}

// What the user typed, in the preset folder unless it names a path of its
// own.
std::string presetPath(const std::string& typed) {
	// An empty name stays empty so that the caller can tell nothing was typed. "bass.vcvm" gets
	// the folder in front, "/tmp/bass.vcvm" does not.
	if (typed.empty() || typed[0] == '/')
		return typed;
	return presetFolder() + "/" + typed;
}

// The presets in the folder, by name.
std::vector<std::string> presetFiles() {
	std::vector<std::string> names;
	DIR* dir = opendir(presetFolder().c_str());
	if (!dir)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name[0] != '.' && string::filenameExtension(name) == "vcvm")
			names.push_back(name);
	}
	closedir(dir);
	// readdir() promises no order. The sort compares bytes, so "Zap" comes before "air".
	std::sort(names.begin(), names.end());
	return names;
}

// A preset opened or saved says so where the host reports: a user who
// typed a name sees what it became.
void report(bool ok, const std::string& done, const std::string& error) {
	if (ok)
		std::fprintf(stderr, "%s\n", done.c_str());
	else
		std::fprintf(stderr, "Preset: %s\n", error.c_str());
}

void openPreset(ModuleWidget* moduleWidget, const std::string& path) {
	std::string error;
	const bool ok = moduleWidget->load(path, &error);
	report(ok, "Preset: opened " + path, error);
}

// A path typed into a preset menu; Enter opens or saves it and closes the
// menu.
struct PresetPathField : ui::TextField {
	ModuleWidget* moduleWidget = NULL;
	bool saving = false;

	void step() override {
		if (APP && APP->event)
			APP->event->setSelected(this);
		ui::TextField::step();
	}
	void onAction(const event::Action& e) override {
		const std::string path = presetPath(text);
		if (!path.empty()) {
			if (saving) {
				// save() adds a missing extension itself; the rule is repeated here only so that
				// the message names the file really written. The two must stay in step.
				std::string error, saved = path;
				if (string::filenameExtension(string::filename(saved)).empty())
					saved += ".vcvm";
				const bool ok = moduleWidget->save(path, &error);
				report(ok, "Preset: saved " + saved, error);
			}
			else {
				openPreset(moduleWidget, path);
			}
		}
		// The menu closes even if nothing was typed or the action failed. Deletion is requested,
		// not done on the spot, because this field lives inside the overlay and its handler is
		// still running.
		ui::MenuOverlay* overlay = getAncestorOfType<ui::MenuOverlay>();
		if (overlay)
			overlay->requestDelete();
	}
};

ui::Menu* pathMenu(ModuleWidget* moduleWidget, bool saving) {
	ui::Menu* menu = new ui::Menu;
	menu->addChild(createMenuLabel(
		(saving ? "Save in " : "Type a file name, in ") + absolute(presetFolder()) + (saving ? "" : " or anywhere")));
	PresetPathField* field = new PresetPathField;
	field->moduleWidget = moduleWidget;
	field->saving = saving;
	field->box.size.x = 250;
	field->placeholder = "preset.vcvm";
	// Saving suggests the model's slug. The text must be in place before selectAll(), so that the
	// first key typed replaces it.
	if (saving && moduleWidget->model)
		field->text = moduleWidget->model->slug + ".vcvm";
	field->selectAll();
	menu->addChild(field);
	return menu;
}

struct ModulePresetPathItem : ui::MenuItem {
	ModuleWidget* moduleWidget = NULL;
	bool saving = false;
	ui::Menu* createChildMenu() override {
		return pathMenu(moduleWidget, saving);
	}
};

struct ModulePresetFileItem : ui::MenuItem {
	ModuleWidget* moduleWidget = NULL;
	std::string path;
	void onAction(const event::Action& e) override {
		openPreset(moduleWidget, path);
	}
};

#if QUORBEL_HOST_RACK >= 2
// Rack 2 reads the factory presets whenever the menu opens: a folder's
// presets, each sub-folder a submenu of its own, "(None)" for an empty one.
void appendPresetEntries(ui::Menu* menu, ModuleWidget* moduleWidget, const std::string& folder);

// Calls appendPresetEntries(), which creates these items in turn, hence the declaration ahead. A
// sub-folder is read only when its own submenu is created, not along with its parent.
struct ModulePresetFolderItem : ui::MenuItem {
	ModuleWidget* moduleWidget = NULL;
	std::string folder;
	ui::Menu* createChildMenu() override {
		ui::Menu* menu = new ui::Menu;
		appendPresetEntries(menu, moduleWidget, folder);
		return menu;
	}
};

void appendPresetEntries(ui::Menu* menu, ModuleWidget* moduleWidget, const std::string& folder) {
	const std::vector<plugin::PresetEntry> entries = plugin::presetEntries(folder);
	for (const plugin::PresetEntry& entry : entries) {
		if (entry.isFolder) {
			ModulePresetFolderItem* item = createMenuItem<ModulePresetFolderItem>(entry.name, RIGHT_ARROW);
			item->moduleWidget = moduleWidget;
			item->folder = entry.path;
			menu->addChild(item);
			continue;
		}
		ModulePresetFileItem* item = createMenuItem<ModulePresetFileItem>(entry.name);
		item->moduleWidget = moduleWidget;
		item->path = entry.path;
		menu->addChild(item);
	}
	if (entries.empty())
		menu->addChild(createMenuLabel("(None)"));
}

void appendFactoryPresets(ui::Menu* menu, ModuleWidget* moduleWidget) {
	if (!moduleWidget->model || !moduleWidget->model->plugin)
		return;
	menu->addChild(new ui::MenuSeparator);
	menu->addChild(createMenuLabel("Factory presets"));
	appendPresetEntries(menu, moduleWidget, moduleWidget->model->getFactoryPresetDirectory());
}
#else
// Rack v1 lists the files its loader found, when there are any.
void appendFactoryPresets(ui::Menu* menu, ModuleWidget* moduleWidget) {
	if (!moduleWidget->model || moduleWidget->model->presetPaths.empty())
		return;
	menu->addChild(new ui::MenuSeparator);
	menu->addChild(createMenuLabel("Factory presets"));
	for (const plugin::FactoryPreset& preset : plugin::factoryPresets(moduleWidget->model)) {
		ModulePresetFileItem* item = createMenuItem<ModulePresetFileItem>(preset.name);
		item->moduleWidget = moduleWidget;
		item->path = preset.path;
		menu->addChild(item);
	}
}
#endif

struct ModulePresetItem : ui::MenuItem {
	ModuleWidget* moduleWidget = NULL;
	ui::Menu* createChildMenu() override {
		ui::Menu* menu = new ui::Menu;
		ModulePresetPathItem* open = createMenuItem<ModulePresetPathItem>("Open", RIGHT_ARROW);
		open->moduleWidget = moduleWidget;
		menu->addChild(open);
		ModulePresetPathItem* save = createMenuItem<ModulePresetPathItem>("Save as", RIGHT_ARROW);
		save->moduleWidget = moduleWidget;
		save->saving = true;
		menu->addChild(save);
		// Read again for each new submenu, so a preset just saved is listed the next time.
		const std::vector<std::string> files = presetFiles();
		if (!files.empty()) {
			menu->addChild(new ui::MenuSeparator);
			menu->addChild(createMenuLabel("Presets in " + absolute(presetFolder())));
			for (const std::string& name : files) {
				ModulePresetFileItem* item = createMenuItem<ModulePresetFileItem>(string::filenameBase(name));
				item->moduleWidget = moduleWidget;
				item->path = presetFolder() + "/" + name;
				menu->addChild(item);
			}
		}
		appendFactoryPresets(menu, moduleWidget);
		return menu;
	}
};

struct ModuleResetItem : ui::MenuItem {
	ModuleWidget* moduleWidget = NULL;
	void onAction(const event::Action& e) override {
		moduleWidget->resetAction();
	}
};

struct ModuleRandomizeItem : ui::MenuItem {
	ModuleWidget* moduleWidget = NULL;
	void onAction(const event::Action& e) override {
		moduleWidget->randomizeAction();
	}
};

struct ModuleBypassItem : ui::MenuItem {
	ModuleWidget* moduleWidget = NULL;
	void onAction(const event::Action& e) override {
		moduleWidget->bypassAction();
	}
};

// Holds one json reference and drops it on leaving scope, which covers the early returns in load()
// and save(). NULL is allowed. It must not be copied, as both copies would drop the same
// reference.
struct JsonRef {
	json_t* j;
	~JsonRef() {
		if (j)
			json_decref(j);
	}
};

} // namespace

// The file's shape is checked before fromJson() touches the module, so an unreadable file, bad
// JSON or a whole patch leaves the module as it was. The reason goes to error, which may be NULL.
bool ModuleWidget::load(std::string filename, std::string* error) {
	auto fail = [&](const std::string& why) {
		if (error)
			*error = why;
		return false;
	};
	// A FIFO would never end, a huge file would be held whole.
	std::string text, why;
	if (!system::readRegularFile(filename, text, &why, system::kMostJsonDocumentBytes))
		return fail(filename + ": " + why);
	json_error_t jsonError;
	JsonRef moduleJ{json_loadb(text.data(), text.size(), 0, &jsonError)};
	if (!moduleJ.j) {
		// A line below 1 means the error has no position in the text. With one, the message starts
		// like "a.vcvm:3: ".
		if (jsonError.line < 1)
			return fail(filename + ": " + jsonError.text);
		return fail(filename + ":" + std::to_string(jsonError.line) + ": " + jsonError.text);
	}
	// The "modules" key marks a patch, and it is looked for first to give the more exact message.
	if (!json_is_object(moduleJ.j) || json_object_get(moduleJ.j, "modules"))
		return fail(filename + ": a whole patch, not a module preset");
	if (!json_object_get(moduleJ.j, "model"))
		return fail(filename + ": not a module preset (no \"model\")");
	if (!fromJson(moduleJ.j, &why))
		return fail(filename + ": " + why);
	return true;
}

// The preset is written to a second file and then renamed over the target, so a failed write
// leaves an existing preset intact. "lead" becomes "lead.vcvm", but "lead.old" keeps its name, and
// presetFiles() will not list it.
bool ModuleWidget::save(std::string filename, std::string* error) {
	if (string::filenameExtension(string::filename(filename)).empty())
		filename += ".vcvm";
	JsonRef moduleJ{toJson()};
	if (!moduleJ.j) {
		if (error)
			*error = "the panel has no module to save";
		return false;
	}
	const std::string partial = filename + ".partial";
	// Nine significant digits are enough to give back a float exactly. The rename is tried only if
	// the write succeeded.
	if (json_dump_file(moduleJ.j, partial.c_str(), JSON_INDENT(2) | JSON_REAL_PRECISION(9)) != 0 ||
		std::rename(partial.c_str(), filename.c_str()) != 0) {
		// errno is copied before remove(), which may overwrite it.
		const std::string why = std::strerror(errno);
		std::remove(partial.c_str());
		if (error)
			*error = "cannot write " + filename + ": " + why;
		return false;
	}
	return true;
}

// Needs a model, which onButton() checks first. The items keep a plain pointer to this widget, and
// their shortcut texts must match the keys handled in onHoverKey().
void ModuleWidget::createContextMenu() {
	ui::Menu* menu = createMenu();
	assert(model);
	const std::string brand = model->plugin ? model->plugin->brand : "";
	menu->addChild(createMenuLabel(brand.empty() ? model->name : brand + " " + model->name));

	ModulePresetItem* presetItem = createMenuItem<ModulePresetItem>("Preset", RIGHT_ARROW);
	presetItem->moduleWidget = this;
	menu->addChild(presetItem);

	ModuleResetItem* resetItem = createMenuItem<ModuleResetItem>("Initialize", "Ctrl+I");
	resetItem->moduleWidget = this;
	menu->addChild(resetItem);

	ModuleRandomizeItem* randomizeItem = createMenuItem<ModuleRandomizeItem>("Randomize", "Ctrl+R");
	randomizeItem->moduleWidget = this;
	menu->addChild(randomizeItem);

	ModuleBypassItem* bypassItem = createMenuItem<ModuleBypassItem>(kBypassText, "Ctrl+E");
	if (module && isBypassed(module))
		bypassItem->rightText += " " CHECKMARK_STRING;
	bypassItem->moduleWidget = this;
	menu->addChild(bypassItem);

	appendContextMenu(menu);
}

// Asks the engine for the opposite of the current state. Without an engine, Rack 2 builds leave
// the module as it is, while older ones flip the flag directly.
void ModuleWidget::bypassAction() {
	if (!module)
		return;
	engine::Engine* engine = APP ? APP->engine : NULL;
	if (engine)
		engine->bypassModule(module, !isBypassed(module));
#if QUORBEL_HOST_RACK < 2
	else
		module->bypass = !module->bypass;
#endif
}

} // namespace app
} // namespace rack
