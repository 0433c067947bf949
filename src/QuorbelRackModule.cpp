#include "QuorbelRackModule.hpp"

#include "QuorbelRackWidget.hpp"

#include <cstdio>

void MessageCallback(CSOUND* csound, int attributes, const char* format, va_list valist) {
	std::vprintf(format, valist);
}

QuorbelRackModule::QuorbelRackModule()
	: csound(NULL),
	  cvOutputBuffers(NULL),
	  cvInputBuffers(NULL),
	  ksmps(0),
	  csoundStatus(0),
	  sampleIndex(0),
	  zeroDBFS(1.0f),
	  outputGain(1.0),
	  numberOfLights(0) {
	config(MAX_PARAMETERS, 2, 2, 2);
	createAndCompileCsound();
	inputs.resize(cvInputs.size());
	lights.resize(numberOfLights);
	outputs.resize(cvOutputs.size());
	quorbelConfigPortsAndLights(this, cvInputs, cvOutputs, controls);
	csound->SetMessageCallback(MessageCallback);
}

void QuorbelRackModule::createAndCompileCsound() {
	csound = new Csound();
	csound->SetOption((char*)"-n");
	csound->SetOption((char*)"-d");

	const std::string path = pluginInstance->path + "/" + pluginInstance->slug + ".csd";

	csound->SetHostImplementedAudioIO(1, 0);
	csoundStatus = csound->Compile(path.c_str());

	controls = QuorbelParser::getQuorbelControlVector(path);

	// The quantity list stays as long as the parameter list: the host reads a
	// quantity at every parameter index when it saves, loads, initialises or
	// randomises the module.
	int paramId = 0;
	int inputId = 0;
	int outputId = 0;
	int lightId = 0;
	int refused = 0;
	hostIds.clear();
	for (size_t i = 0; i < controls.size(); i++) {
		const QuorbelControl& c = controls[i];
		QuorbelHostIds ids = {-1, -1, -1, -1};
		if (c.type == "cvinput")
			ids.inputId = inputId++;
		else if (c.type == "cvoutput")
			ids.outputId = outputId++;
		else if (c.isLight)
			ids.lightId = lightId++;
		if (c.isParameter) {
			if (paramId < MAX_PARAMETERS) {
				quorbelConfigParam(this, paramId, c);
				ids.paramId = paramId++;
			}
			else {
				refused++;
			}
		}
		hostIds.push_back(ids);
	}
	for (int unused = paramId; unused < MAX_PARAMETERS; unused++)
		quorbelConfigUnusedParam(this, unused);
	if (refused > 0) {
		std::printf("%s: %d parameter controls beyond the first %d have no parameter and no widget\n", path.c_str(),
			refused, MAX_PARAMETERS);
		std::fflush(stdout);
	}

	numberOfLights = 0;
	for (size_t i = 0; i < controls.size(); i++) {
		if (controls[i].type == "light")
			numberOfLights++;
	}

	cvOutputs = QuorbelParser::getAudioChannels(controls, "cvoutput");
	cvInputs = QuorbelParser::getAudioChannels(controls, "cvinput");

	if (csoundStatus != 0) {
		std::printf("Csound could not compile\n");
		std::fflush(stdout);
		return;
	}

	ksmps = csound->GetKsmps();

	cvOutputBuffers = new MYFLT*[cvOutputs.size()];
	cvInputBuffers = new MYFLT*[cvInputs.size()];

	for (size_t i = 0; i < cvOutputs.size(); i++) {
		cvOutputBuffers[i] = NULL;
		int result = csoundGetChannelPtr(csound->GetCsound(), &cvOutputBuffers[i], cvOutputs[i].channel.c_str(),
			CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL);
		if (result != 0) {
			cvOutputBuffers[i] = NULL;
			std::printf("cvoutput channel \"%s\" is not an audio channel in the orchestra: output %d stays at 0 V\n",
				cvOutputs[i].channel.c_str(), (int)i);
			std::fflush(stdout);
		}
	}
	for (size_t i = 0; i < cvInputs.size(); i++) {
		cvInputBuffers[i] = NULL;
		int result = csoundGetChannelPtr(csound->GetCsound(), &cvInputBuffers[i], cvInputs[i].channel.c_str(),
			CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL);
		if (result != 0) {
			cvInputBuffers[i] = NULL;
			std::printf("cvinput channel \"%s\" is not an audio channel in the orchestra: input %d is not read\n",
				cvInputs[i].channel.c_str(), (int)i);
			std::fflush(stdout);
		}
	}

	for (size_t i = 0; i < controls.size(); i++)
		csound->SetChannel(controls[i].channel.c_str(), (double)controls[i].value);

	zeroDBFS = (float)csound->Get0dBFS();
	outputGain = 1.0 / (double)zeroDBFS;
}

QuorbelRackModule::~QuorbelRackModule() {
	delete[] cvInputBuffers;
	delete[] cvOutputBuffers;
	delete csound;
}

// Kept out of line: inlined, its calls made every sample save registers it
// needs only once per control period.
__attribute__((noinline)) void QuorbelRackModule::performControlPass() {
	sampleIndex = 0;
	csoundStatus = csound->PerformKsmps();
	if (csoundStatus != 0)
		return;
	int p = 0;
	int l = 0;
	for (size_t i = 0; i < controls.size(); i++) {
		const QuorbelControl& c = controls[i];
		if (c.isParameter) {
			if (p < MAX_PARAMETERS)
				csound->SetChannel(c.channel.c_str(), (double)params[p].getValue());
			p++;
		}
		else if (c.isLight) {
			lights[l].setBrightness((float)csound->GetChannel(c.channel.c_str(), NULL));
			l++;
		}
	}
}

void QuorbelRackModule::process(const ProcessArgs& args) {
	if (csoundStatus != 0)
		return;

	if (sampleIndex == ksmps)
		performControlPass();

	for (size_t i = 0; i < cvInputs.size(); i++) {
		if (cvInputBuffers[i])
			cvInputBuffers[i][sampleIndex] = (double)inputs[i].getVoltage();
	}
	for (size_t i = 0; i < cvOutputs.size(); i++) {
		if (cvOutputBuffers[i])
			outputs[i].setVoltage((float)(cvOutputBuffers[i][sampleIndex] * outputGain));
	}

	sampleIndex++;
}

Model* modelQuorbelRack = createModel<QuorbelRackModule, QuorbelRackWidget>("Demo");
