/*
 * Sets up a module's parameters, ports and lights, and turns its state into JSON and back.
 * config() has to come first, since it sizes the lists that the other methods index and that
 * saving walks. In Rack 2 the event handlers deal with the parameters and then call the older
 * handlers that take no event. Loading checks that the entry belongs to this model, then restores
 * parameters, bypass and the module's own data, in that order.
 */
#include <engine/Module.hpp>
#include <plugin/Model.hpp>
#include <plugin/Plugin.hpp>

#include <cfloat>
#include <cmath>

namespace rack {
namespace engine {

namespace {

// Each value of a patch's "params" whose id names a bounded quantity of the
// module, read as Rack reads them with jansson: an id that is there but no
// integer (2.5, "3") reads as 0, which json_integer_value gives for it, and
// a value that is there but no number ("0.5", true) as 0, from
// json_number_value.
template <class F>
void forEachSavedValue(json_t* paramsJ, const std::vector<ParamQuantity*>& quantities, F f) {
	size_t i;
	json_t* paramJ;
	json_array_foreach(paramsJ, i, paramJ) {
		json_t* paramIdJ = json_object_get(paramJ, "id");
		// Patches before Rack v1 named it paramId, or relied on the order.
		if (!paramIdJ)
			paramIdJ = json_object_get(paramJ, "paramId");
		// An entry with neither id takes its position: the third one is parameter 2. The id stays
		// a long long until the range check, since 4294967297 cut down to an int could pass for 1.
		long long paramId = paramIdJ ? (long long)json_integer_value(paramIdJ) : (long long)i;
		if (paramId < 0 || paramId >= (long long)quantities.size())
			continue;
		// Unbounded parameters are skipped here as they are on saving, so an old entry for one
		// changes nothing.
		ParamQuantity* q = quantities[paramId];
		if (!q || !q->isBounded())
			continue;
		json_t* valueJ = json_object_get(paramJ, "value");
		if (!valueJ)
			continue;
		// A number beyond float range would become infinite, which no saved
		// patch can hold: the parameter keeps its value.
		if (std::fabs(json_number_value(valueJ)) <= FLT_MAX)
			f(q, (float)json_number_value(valueJ));
	}
}

} // namespace

Module::Module() {}

// The module owns its quantities and infos and deletes them here; nothing else may delete them
// while they are in the lists.
Module::~Module() {
	for (ParamQuantity* q : paramQuantities) {
		if (q)
			delete q;
	}
#if QUORBEL_HOST_RACK >= 2
	for (PortInfo* info : inputInfos)
		delete info;
	for (PortInfo* info : outputInfos)
		delete info;
	for (LightInfo* info : lightInfos)
		delete info;
#endif
}

#if QUORBEL_HOST_RACK >= 2

void Module::config(int numParams, int numInputs, int numOutputs, int numLights) {
	// Runs once per module in this branch: resize() would keep the old entries instead of starting
	// afresh.
	assert(params.empty() && inputs.empty() && outputs.empty() && lights.empty() && paramQuantities.empty());
	params.resize(numParams);
	inputs.resize(numInputs);
	outputs.resize(numOutputs);
	lights.resize(numLights);
	paramQuantities.resize(numParams, NULL);
	// Until the module configures its own, each parameter runs from 0 to 1 with 0 as the default.
	for (int i = 0; i < numParams; i++)
		configParam(i, 0.f, 1.f, 0.f);
	inputInfos.resize(numInputs, NULL);
	for (int i = 0; i < numInputs; i++)
		configInput(i);
	outputInfos.resize(numOutputs, NULL);
	for (int i = 0; i < numOutputs; i++)
		configOutput(i);
	// Unlike the ports, lights get no info here: an entry stays NULL until one is configured, so
	// readers must expect that.
	lightInfos.resize(numLights, NULL);
}

void Module::configBypass(int inputId, int outputId) {
	assert(inputId >= 0 && inputId < (int)inputs.size());
	assert(outputId >= 0 && outputId < (int)outputs.size());
	// An output takes one route at most, or the later route would overwrite the earlier one in
	// processBypass(). One input may feed several outputs.
	for (const BypassRoute& route : bypassRoutes) {
		(void)route;
		assert(route.outputId != outputId);
	}
	BypassRoute route;
	route.inputId = inputId;
	route.outputId = outputId;
	bypassRoutes.push_back(route);
}

// Runs in place of process() on each frame of a bypassed module. Outputs without a route are not
// touched and keep the zeros that Engine::bypassModule() wrote.
void Module::processBypass(const ProcessArgs& args) {
	for (const BypassRoute& route : bypassRoutes) {
		Input& input = inputs[route.inputId];
		Output& output = outputs[route.outputId];
		const int channels = input.getChannels();
		for (int c = 0; c < channels; c++)
			output.setVoltage(input.getVoltage(c), c);
		output.setChannels(channels);
	}
}

// Forwards to the handler without arguments, so a module that overrides only that one is still
// told. An override of this version has to call it to keep that.
void Module::onAdd(const AddEvent& e) {
	onAdd();
}

void Module::onRemove(const RemoveEvent& e) {
	onRemove();
}

void Module::onSampleRateChange(const SampleRateChangeEvent& e) {
	onSampleRateChange();
}

// The parameters are back at their defaults before onReset() runs, so the module sees the new
// values there and may still change them.
void Module::onReset(const ResetEvent& e) {
	for (ParamQuantity* q : paramQuantities) {
		if (q && q->resetEnabled && q->isBounded())
			q->reset();
	}
	onReset();
}

void Module::onRandomize(const RandomizeEvent& e) {
	for (ParamQuantity* q : paramQuantities) {
		if (q && q->randomizeEnabled && q->isBounded())
			q->randomize();
	}
	onRandomize();
}

json_t* Module::paramsToJson() {
	json_t* paramsJ = json_array();
	for (size_t paramId = 0; paramId < paramQuantities.size(); paramId++) {
		ParamQuantity* q = paramQuantities[paramId];
		if (!q->isBounded())
			continue;
		json_t* paramJ = json_object();
		// getValue() gives the target of a smoothing in progress: a patch saved while a parameter
		// moves from 0 to 1 stores 1.
		json_object_set_new(paramJ, "value", json_real(q->getValue()));
		json_object_set_new(paramJ, "id", json_integer(paramId));
		json_array_append_new(paramsJ, paramJ);
	}
	return paramsJ;
}

void Module::paramsFromJson(json_t* paramsJ) {
	// setImmediateValue() clamps, so a saved 5 for a range of 0 to 1 loads as 1, and it ends a
	// smoothing that would pull the value away again.
	forEachSavedValue(paramsJ, paramQuantities, [](ParamQuantity* q, float value) { q->setImmediateValue(value); });
}

#else

void Module::config(int numParams, int numInputs, int numOutputs, int numLights) {
	// Reconfiguring keeps no stale quantities.
	for (ParamQuantity* q : paramQuantities) {
		if (q)
			delete q;
	}
	params.assign(numParams, Param());
	inputs.assign(numInputs, Input());
	outputs.assign(numOutputs, Output());
	lights.assign(numLights, Light());
	paramQuantities.assign(numParams, NULL);
	for (int i = 0; i < numParams; i++)
		configParam(i, 0.f, 1.f, 0.f);
}

#endif

// Returns a new reference that the caller must release. The json_object_set_new() calls hand their
// values over to the object, so those need no release of their own.
json_t* Module::toJson() {
	json_t* rootJ = json_object();

	json_object_set_new(rootJ, "id", json_integer(id));

	if (model) {
#if QUORBEL_HOST_RACK >= 2
		if (model->plugin)
			json_object_set_new(rootJ, "plugin", json_string(model->plugin->slug.c_str()));
		json_object_set_new(rootJ, "model", json_string(model->slug.c_str()));
		if (model->plugin)
			json_object_set_new(rootJ, "version", json_string(model->plugin->version.c_str()));
#else
		if (model->plugin) {
			json_object_set_new(rootJ, "plugin", json_string(model->plugin->slug.c_str()));
			json_object_set_new(rootJ, "version", json_string(model->plugin->version.c_str()));
		}
		json_object_set_new(rootJ, "model", json_string(model->slug.c_str()));
#endif
	}

#if QUORBEL_HOST_RACK >= 2
	json_object_set_new(rootJ, "params", paramsToJson());
#else
	json_t* paramsJ = json_array();
	for (size_t paramId = 0; paramId < params.size(); paramId++) {
		// Rack reads a quantity at every parameter index here: the two lists
		// must be of one length.
		ParamQuantity* q = paramQuantities[paramId];
		if (!q->isBounded())
			continue;
		json_t* paramJ = json_object();
		json_object_set_new(paramJ, "id", json_integer(paramId));
		// Stores the value as it stands, even midway through a smoothing, unlike the Rack 2
		// branch.
		json_object_set_new(paramJ, "value", json_real(params[paramId].value));
		json_array_append_new(paramsJ, paramJ);
	}
	json_object_set_new(rootJ, "params", paramsJ);
#endif

#if QUORBEL_HOST_RACK >= 2
	if (bypassed)
#else
	if (bypass)
#endif
		json_object_set_new(rootJ, "bypass", json_true());

	// NULL means that the module has no data of its own: the key is left out, and fromJson() then
	// does not call dataFromJson().
	json_t* dataJ = dataToJson();
	if (dataJ)
		json_object_set_new(rootJ, "data", dataJ);

	return rootJ;
}

bool Module::fromJson(json_t* rootJ, std::string* error) {
	// Every refusal comes before the first write, so a module that rejects an entry keeps its
	// state. The error pointer may be NULL.
	auto fail = [&](const std::string& why) {
		if (error)
			*error = why;
		return false;
	};
	if (!json_is_object(rootJ))
		return fail("the module entry is not a JSON object");

	if (model) {
		json_t* pluginJ = json_object_get(rootJ, "plugin");
		json_t* modelJ = json_object_get(rootJ, "model");
		// json_string_value() gives NULL for anything but a string, and a std::string cannot be
		// built from NULL.
		const std::string pluginSlug = json_is_string(pluginJ) ? json_string_value(pluginJ) : "";
		const std::string modelSlug = json_is_string(modelJ) ? json_string_value(modelJ) : "";
		const std::string ownPlugin = model->plugin ? model->plugin->slug : "";
		if (model->plugin && pluginSlug != ownPlugin)
			return fail("the module belongs to plug-in \"" + pluginSlug + "\", not \"" + ownPlugin + "\"");
		if (modelSlug != model->slug)
			return fail("the module is model \"" + modelSlug + "\", not \"" + model->slug + "\"");
	}

	// Without this key the pointer is NULL, over which jansson's array loop makes no turn: the
	// parameters keep their values.
	json_t* paramsJ = json_object_get(rootJ, "params");
#if QUORBEL_HOST_RACK >= 2
	paramsFromJson(paramsJ);
	// Rack v1 wrote "disabled" for what Rack 2 calls "bypass".
	json_t* bypassJ = json_object_get(rootJ, "bypass");
	if (!bypassJ)
		bypassJ = json_object_get(rootJ, "disabled");
#else
	forEachSavedValue(paramsJ, paramQuantities,
		[this](ParamQuantity* q, float value) { params[q->paramId].value = value; });

	json_t* bypassJ = json_object_get(rootJ, "bypass");
#endif
#if QUORBEL_HOST_RACK >= 2
	// An entry without the key leaves the flag alone. Only the flag is set: no bypass event is
	// sent and no output is zeroed.
	if (bypassJ)
		bypassed = json_boolean_value(bypassJ);
#else
	if (bypassJ)
		bypass = json_boolean_value(bypassJ);
#endif

	// Comes last, so that dataFromJson() finds the parameters and the bypass flag already
	// restored.
	json_t* dataJ = json_object_get(rootJ, "data");
	if (dataJ)
		dataFromJson(dataJ);
	return true;
}

#if QUORBEL_HOST_RACK < 2

// Quantities first, then onReset(), so the module's handler has the last word on the values.
void Module::reset() {
	for (ParamQuantity* q : paramQuantities) {
		if (q)
			q->reset();
	}
	onReset();
}

void Module::randomize() {
	for (ParamQuantity* q : paramQuantities) {
		if (q && q->randomizable)
			q->randomize();
	}
	onRandomize();
}

#endif

} // namespace engine
} // namespace rack
