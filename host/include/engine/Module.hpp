#pragma once
#include "../common.hpp"
#include "Light.hpp"
#include "LightInfo.hpp"
#include "Param.hpp"
#include "ParamQuantity.hpp"
#include "Port.hpp"
#include "PortInfo.hpp"

namespace rack {

namespace plugin {
struct Model;
}

namespace engine {

struct Module {
	plugin::Model* model = NULL;
	int id = -1;
	std::vector<Param> params;
	std::vector<Input> inputs;
	std::vector<Output> outputs;
	std::vector<Light> lights;
	std::vector<ParamQuantity*> paramQuantities;
#if QUORBEL_HOST_RACK >= 2
	// One record per jack and light, read by their tooltips. config() fills
	// them; a module that resizes its jacks or lights afterwards keeps them
	// in step itself.
	std::vector<PortInfo*> inputInfos;
	std::vector<PortInfo*> outputInfos;
	std::vector<LightInfo*> lightInfos;
	// While the module is bypassed, each route copies an input's voltages
	// to an output, as Rack 2 passes an effect's signal through.
	struct BypassRoute {
		int inputId = -1;
		int outputId = -1;
	};
	std::vector<BypassRoute> bypassRoutes;
#else
	// Rack v1's Disable: the engine does not process the module.
	bool bypass = false;
#endif

	Module();
	virtual ~Module();

#if QUORBEL_HOST_RACK >= 2
	// Called once by the module's constructor, on empty lists: sizes the
	// lists, gives every parameter a plain 0..1 quantity and every jack an
	// unnamed record; the light records stay empty.
	void config(int numParams, int numInputs, int numOutputs, int numLights = 0);

	template <class TParamQuantity = ParamQuantity>
	TParamQuantity* configParam(int paramId, float minValue, float maxValue, float defaultValue,
		std::string name = "", std::string unit = "", float displayBase = 0.f, float displayMultiplier = 1.f,
		float displayOffset = 0.f) {
		assert(paramId < (int)params.size() && paramId < (int)paramQuantities.size());
		if (paramQuantities[paramId])
			delete paramQuantities[paramId];

		TParamQuantity* q = new TParamQuantity;
		q->module = this;
		q->paramId = paramId;
		q->minValue = minValue;
		q->maxValue = maxValue;
		q->defaultValue = defaultValue;
		q->name = name;
		q->unit = unit;
		q->displayBase = displayBase;
		q->displayMultiplier = displayMultiplier;
		q->displayOffset = displayOffset;
		paramQuantities[paramId] = q;

		params[paramId].value = q->getDefaultValue();
		return q;
	}

	// A parameter of whole values from minValue to maxValue, each shown by
	// its label.
	template <class TSwitchQuantity = SwitchQuantity>
	TSwitchQuantity* configSwitch(int paramId, float minValue, float maxValue, float defaultValue,
		std::string name = "", std::vector<std::string> labels = {}) {
		TSwitchQuantity* sq = configParam<TSwitchQuantity>(paramId, minValue, maxValue, defaultValue, name);
		sq->snapEnabled = true;
		sq->smoothEnabled = false;
		sq->labels = labels;
		return sq;
	}

	// A momentary 0..1 parameter, left alone by Randomize.
	template <class TSwitchQuantity = SwitchQuantity>
	TSwitchQuantity* configButton(int paramId, std::string name = "") {
		TSwitchQuantity* sq = configParam<TSwitchQuantity>(paramId, 0.f, 1.f, 0.f, name);
		sq->randomizeEnabled = false;
		sq->snapEnabled = true;
		sq->smoothEnabled = false;
		return sq;
	}

	template <class TPortInfo = PortInfo>
	TPortInfo* configInput(int portId, std::string name = "") {
		assert(portId < (int)inputs.size() && portId < (int)inputInfos.size());
		return configPortInfo<TPortInfo>(inputInfos, Port::INPUT, portId, name);
	}

	template <class TPortInfo = PortInfo>
	TPortInfo* configOutput(int portId, std::string name = "") {
		assert(portId < (int)outputs.size() && portId < (int)outputInfos.size());
		return configPortInfo<TPortInfo>(outputInfos, Port::OUTPUT, portId, name);
	}

	template <class TLightInfo = LightInfo>
	TLightInfo* configLight(int lightId, std::string name = "") {
		assert(lightId < (int)lights.size() && lightId < (int)lightInfos.size());
		if (lightInfos[lightId])
			delete lightInfos[lightId];
		TLightInfo* info = new TLightInfo;
		info->module = this;
		info->lightId = lightId;
		info->name = name;
		lightInfos[lightId] = info;
		return info;
	}

	// Routes the input to the output while the module is bypassed; one
	// route per output.
	void configBypass(int inputId, int outputId);
	bool isBypassed() {
		return bypassed;
	}

	// As in Rack, no bounds checks.
	ParamQuantity* getParamQuantity(int index) { return paramQuantities[index]; }
	PortInfo* getInputInfo(int index) { return inputInfos[index]; }
	PortInfo* getOutputInfo(int index) { return outputInfos[index]; }
	LightInfo* getLightInfo(int index) { return lightInfos[index]; }

	struct ProcessArgs {
		float sampleRate;
		float sampleTime;
		// Samples since the engine's first.
		int64_t frame;
	};
#else
	// Called once by the module's constructor: sizes the four lists and gives
	// every parameter a plain 0..1 quantity.
	void config(int numParams, int numInputs, int numOutputs, int numLights = 0);

	template <class TParamQuantity = ParamQuantity>
	void configParam(int paramId, float minValue, float maxValue, float defaultValue, std::string label = "",
		std::string unit = "", float displayBase = 0.f, float displayMultiplier = 1.f, float displayOffset = 0.f) {
		assert(paramId < (int)params.size() && paramId < (int)paramQuantities.size());
		if (paramQuantities[paramId])
			delete paramQuantities[paramId];

		params[paramId].value = defaultValue;

		ParamQuantity* q = new TParamQuantity;
		q->module = this;
		q->paramId = paramId;
		q->minValue = minValue;
		q->maxValue = maxValue;
		q->defaultValue = defaultValue;
		if (label.empty())
			label = "#" + std::to_string(paramId + 1);
		q->label = label;
		q->unit = unit;
		q->displayBase = displayBase;
		q->displayMultiplier = displayMultiplier;
		q->displayOffset = displayOffset;
		paramQuantities[paramId] = q;
	}

	struct ProcessArgs {
		float sampleRate;
		float sampleTime;
	};
#endif

	virtual void process(const ProcessArgs& args) {
		step();
	}
#if QUORBEL_HOST_RACK >= 2
	// Instead of process while bypassed: each bypass route's input to its
	// output, voltages and channel count.
	virtual void processBypass(const ProcessArgs& args);
#endif
	// The v0 name of process, still called by the default process.
	virtual void step() {}

#if QUORBEL_HOST_RACK >= 2
	// Rack 2's events. Each default handler calls the older handler of no
	// arguments, so a module that overrides one of those still hears it.
	struct AddEvent {};
	struct RemoveEvent {};
	struct BypassEvent {};
	struct UnBypassEvent {};
	struct PortChangeEvent {
		bool connecting;
		Port::Type type;
		int portId;
	};
	struct SampleRateChangeEvent {
		float sampleRate;
		float sampleTime;
	};
	struct ExpanderChangeEvent {
		uint8_t side;
	};
	struct ResetEvent {};
	struct RandomizeEvent {};
	struct SaveEvent {};
	struct SetMasterEvent {};
	struct UnsetMasterEvent {};

	virtual void onAdd(const AddEvent& e);
	virtual void onRemove(const RemoveEvent& e);
	virtual void onBypass(const BypassEvent& e) {}
	virtual void onUnBypass(const UnBypassEvent& e) {}
	virtual void onPortChange(const PortChangeEvent& e) {}
	virtual void onSampleRateChange(const SampleRateChangeEvent& e);
	virtual void onExpanderChange(const ExpanderChangeEvent& e) {}
	// Sets every quantity that allows it, and is bounded, to its default.
	virtual void onReset(const ResetEvent& e);
	// Sets every quantity that allows it, and is bounded, to a random value.
	virtual void onRandomize(const RandomizeEvent& e);
	virtual void onSave(const SaveEvent& e) {}
	virtual void onSetMaster(const SetMasterEvent& e) {}
	virtual void onUnsetMaster(const UnsetMasterEvent& e) {}
#endif
	virtual void onSampleRateChange() {}
	virtual void onReset() {}
	virtual void onRandomize() {}
	virtual void onAdd() {}
	virtual void onRemove() {}
	virtual json_t* dataToJson() {
		return NULL;
	}
	virtual void dataFromJson(json_t* rootJ) {}
#if QUORBEL_HOST_RACK >= 2
	// The "params" array of the module object: every bounded quantity.
	virtual json_t* paramsToJson();
	virtual void paramsFromJson(json_t* rootJ);
#endif

	// The module object of a patch file.
	json_t* toJson();
	// Restores parameter values from a module object; returns false, with a
	// reason, when the object belongs to another plug-in or model. (Rack
	// throws here; a headless host reports and goes on.)
	bool fromJson(json_t* rootJ, std::string* error = NULL);

#if QUORBEL_HOST_RACK < 2
	// Initialise and randomise as the module's context menu does them when no
	// panel is involved.
	void reset();
	void randomize();
#endif

#if QUORBEL_HOST_RACK >= 2
private:
	// Rack 2 keeps it to itself; the engine sets it, a patch restores it.
	bool bypassed = false;
	friend struct Engine;

	template <class TPortInfo>
	TPortInfo* configPortInfo(std::vector<PortInfo*>& infos, Port::Type type, int portId, const std::string& name) {
		if (infos[portId])
			delete infos[portId];
		TPortInfo* info = new TPortInfo;
		info->module = this;
		info->type = type;
		info->portId = portId;
		info->name = name;
		infos[portId] = info;
		return info;
	}
#endif
};

} // namespace engine
} // namespace rack
