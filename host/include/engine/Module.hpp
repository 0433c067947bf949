#pragma once
#include "../common.hpp"
#include "Light.hpp"
#include "Param.hpp"
#include "ParamQuantity.hpp"
#include "Port.hpp"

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
	bool bypass = false;

	Module();
	virtual ~Module();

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

	virtual void process(const ProcessArgs& args) {
		step();
	}
	// The v0 name of process, still called by the default process.
	virtual void step() {}
	virtual void onSampleRateChange() {}
	virtual void onReset() {}
	virtual void onRandomize() {}
	virtual void onAdd() {}
	virtual void onRemove() {}
	virtual json_t* dataToJson() {
		return NULL;
	}
	virtual void dataFromJson(json_t* rootJ) {}

	// The module object of a patch file.
	json_t* toJson();
	// Restores parameter values from a module object; returns false, with a
	// reason, when the object belongs to another plug-in or model. (Rack
	// throws here; a headless host reports and goes on.)
	bool fromJson(json_t* rootJ, std::string* error = NULL);

	// Initialise and randomise as the module's context menu does them when no
	// panel is involved.
	void reset();
	void randomize();
};

} // namespace engine
} // namespace rack
