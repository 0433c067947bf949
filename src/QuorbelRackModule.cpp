#include "QuorbelRackModule.hpp"

#include "QuorbelCsoundSetup.hpp"
#include "QuorbelMidiUse.hpp"

#include <csound/csound_type_system.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

void MessageCallback(CSOUND* csound, int attributes, const char* format, va_list valist) {
	std::vprintf(format, valist);
}

namespace {

// The rate Rack's engine runs at; 0 outside an engine.
float engineSampleRate() {
	return APP && APP->engine ? APP->engine->getSampleRate() : 0.f;
}

// Csound's buffer of each jack's audio channel, by jack number. A channel
// Csound cannot give as an audio channel has a null entry, and a message
// says what that leaves of the jack.
MYFLT** bindAudioChannels(Csound* csound, const std::vector<QuorbelControl>& jacks, int direction, const char* port,
	const char* consequence) {
	MYFLT** buffers = new MYFLT*[jacks.size()];
	for (size_t i = 0; i < jacks.size(); i++) {
		buffers[i] = NULL;
		const char* name = jacks[i].channel.c_str();
		if (csound->GetChannelPtr(buffers[i], name, CSOUND_AUDIO_CHANNEL | direction) != 0) {
			buffers[i] = NULL;
			std::printf("%s channel \"%s\" is not an audio channel in the orchestra: %s %d %s\n", jacks[i].type.c_str(),
				name, port, (int)i, consequence);
			std::fflush(stdout);
		}
	}
	return buffers;
}

// Only numbers reach the controls; a string invalue or outvalue is left as
// Csound has it.
bool isNumberType(const void* type) {
	const CS_TYPE* t = static_cast<const CS_TYPE*>(type);
	return t && t->varTypeName && (t->varTypeName[0] == 'k' || t->varTypeName[0] == 'i');
}

void answerInvalue(CSOUND* csound, const char* name, void* value, const void* type) {
	QuorbelRackModule* module = static_cast<QuorbelRackModule*>(csoundGetHostData(csound));
	if (module && name && isNumberType(type))
		module->inputValue(name, static_cast<MYFLT*>(value));
}

void answerOutvalue(CSOUND* csound, const char* name, void* value, const void* type) {
	QuorbelRackModule* module = static_cast<QuorbelRackModule*>(csoundGetHostData(csound));
	if (module && name && isNumberType(type))
		module->outputValue(name, *static_cast<MYFLT*>(value));
}

// Makes the folder and the folders above it; false when one cannot be made.
bool makeFolders(const std::string& path) {
	for (std::string::size_type at = path.find('/', 1);; at = path.find('/', at + 1)) {
		const std::string part = path.substr(0, at);
		if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
			return false;
		if (at == std::string::npos)
			return true;
	}
}

} // namespace

QuorbelRackModule::QuorbelRackModule(const std::string& instrumentFile)
	: instrumentFile(instrumentFile),
	  csound(NULL),
	  cvOutputBuffers(NULL),
	  cvInputBuffers(NULL),
	  ksmps(0),
	  csoundStatus(0),
	  sampleIndex(0),
	  zeroDBFS(1.0f),
	  outputGain(1.0),
	  periods(0),
	  nonFiniteLightValues(0),
	  csoundSampleRate(0.0),
	  numberOfLights(0),
	  usesMidi(false),
	  compiledRate(0.f),
	  linkedChannels(0),
	  panicRequested(false),
	  midiDriverSeen(-1),
	  midiDeviceSeen(-1),
	  midiChannelSeen(-1) {
	config(MAX_PARAMETERS, 2, 2, 2);
	createAndCompileCsound();
	inputs.resize(cvInputs.size());
	lights.resize(numberOfLights);
	outputs.resize(cvOutputs.size());
	quorbelConfigPortsAndLights(this, controls, hostIds);
	if (csoundStatus == 0)
		linkJacks();
	configBypassRoutes();
	csound->SetMessageCallback(MessageCallback);
}

void QuorbelRackModule::compileCsound() {
	compiledRate = engineSampleRate();
	csound = new Csound();
	const std::string path = instrumentFile;
	// Csound would wait forever on a FIFO: a path that is there but is no
	// regular file is not compiled. A missing one is, for Csound's message.
	struct stat info;
	if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
		std::printf("%s is not a regular file\n", path.c_str());
		csoundStatus = -1;
		return;
	}
	if (QuorbelParser::isUtf16File(path)) {
		std::printf("%s: the file is UTF-16; save it as UTF-8\n", path.c_str());
		csoundStatus = -1;
		return;
	}
	csound->SetHostData(this);
	csound->SetInputChannelCallback(answerInvalue);
	csound->SetOutputChannelCallback(answerOutvalue);
	prepareMidi(csound->GetCsound());
	csoundStatus = QuorbelCsoundSetup::compile(csound->GetCsound(), path, compiledRate, writeFolder(), usesMidi);
}

void QuorbelRackModule::prepareMidi(CSOUND* handle) {
	usesMidi = QuorbelMidiUse::ofFile(instrumentFile).uses();
	if (usesMidi) {
		csoundMidi.attach(handle);
	}
	else {
		// Nothing reads it: on no device it costs nothing and fills nothing.
		midiInput.setDeviceId(-1);
	}
}

std::string QuorbelRackModule::writeFolder() const {
	const char* own = std::getenv("SFDIR");
	if (own && *own)
		return "";
	const std::string folder = rack::asset::user(pluginInstance->slug);
	if (!makeFolders(folder)) {
		std::printf("cannot make %s for the files the orchestra writes: %s\n", folder.c_str(), std::strerror(errno));
		std::fflush(stdout);
		return "";
	}
	return folder;
}

void QuorbelRackModule::createAndCompileCsound() {
	compileCsound();
	controls = QuorbelParser::getQuorbelControlVector(instrumentFile);
	numberControls();

	if (csoundStatus != 0) {
		std::printf("Csound could not compile\n");
		std::fflush(stdout);
		return;
	}
	bindChannels();
}

void QuorbelRackModule::numberControls() {
	const QuorbelNumbering numbering(controls, MAX_PARAMETERS);
	hostIds = numbering.ids;
	numberOfLights = numbering.lights;
	cvInputs.clear();
	cvOutputs.clear();
	for (size_t i = 0; i < controls.size(); i++) {
		const QuorbelHostIds& ids = hostIds[i];
		if (ids.paramId >= 0)
			quorbelConfigParam(this, ids.paramId, controls[i]);
		if (ids.inputId >= 0)
			cvInputs.push_back(controls[i]);
		if (ids.outputId >= 0)
			cvOutputs.push_back(controls[i]);
	}
	// The quantity list stays as long as the parameter list: the host reads a
	// quantity at every parameter index when it saves, loads, initialises or
	// randomises the module.
	for (int unused = numbering.params; unused < MAX_PARAMETERS; unused++)
		quorbelConfigUnusedParam(this, unused);
	if (numbering.refused > 0) {
		std::printf("%s: %d parameter controls beyond the first %d have no parameter and no widget\n",
			instrumentFile.c_str(), numbering.refused, MAX_PARAMETERS);
		std::fflush(stdout);
	}
}

namespace {

// The number of the first jack of the kind with the channel, or -1.
int jackWithChannel(const std::vector<QuorbelControl>& jacks, const std::string& channel) {
	for (size_t i = 0; i < jacks.size(); i++) {
		if (jacks[i].channel == channel)
			return (int)i;
	}
	return -1;
}

} // namespace

void QuorbelRackModule::configBypassRoutes() {
	std::vector<int> routed;
	for (size_t c = 0; c < controls.size(); c++) {
		for (size_t r = 0; r < controls[c].bypassRoutes.size(); r++) {
			const QuorbelBypassRoute& route = controls[c].bypassRoutes[r];
			const int inputId = jackWithChannel(cvInputs, route.input);
			const int outputId = jackWithChannel(cvOutputs, route.output);
			const char* why = NULL;
			if (inputId < 0)
				why = "no CV input has the first channel";
			else if (outputId < 0)
				why = "no CV output has the second channel";
			else if (std::find(routed.begin(), routed.end(), outputId) != routed.end())
				why = "that output already has a route";
			if (why) {
				std::printf("%s: bypass(\"%s\", \"%s\") is left out: %s\n", instrumentFile.c_str(),
					route.input.c_str(), route.output.c_str(), why);
				std::fflush(stdout);
				continue;
			}
			routed.push_back(outputId);
			quorbelConfigBypass(this, inputId, outputId);
		}
	}
}

void QuorbelRackModule::bindChannels() {
	ksmps = csound->GetKsmps();
	csoundSampleRate = csound->GetSr();

	cvOutputBuffers = bindAudioChannels(csound, cvOutputs, CSOUND_OUTPUT_CHANNEL, "output", "stays at 0 V");
	cvInputBuffers = bindAudioChannels(csound, cvInputs, CSOUND_INPUT_CHANNEL, "input", "is not read");
	bindControlChannels();
	bindValueChannels();

	for (size_t i = 0; i < controls.size(); i++)
		csound->SetChannel(controls[i].channel.c_str(), (double)controls[i].value);

	zeroDBFS = (float)csound->Get0dBFS();
	outputGain = 1.0 / (double)zeroDBFS;
}

// Looking a channel up by name costs a hash and a string compare; done every
// control period for every control, that was most of a large panel's cost.
void QuorbelRackModule::bindControlChannels() {
	controlChannels.clear();
	for (size_t i = 0; i < controls.size(); i++) {
		const QuorbelControl& c = controls[i];
		const QuorbelHostIds& ids = hostIds[i];
		QuorbelControlChannel bound = {NULL, -1, false, false, 0};
		int direction;
		if (c.isParameter) {
			if (ids.paramId < 0)
				continue;
			bound.hostId = ids.paramId;
			direction = CSOUND_INPUT_CHANNEL;
		}
		else if (c.isLight) {
			bound.hostId = ids.lightId;
			bound.isLight = true;
			direction = CSOUND_OUTPUT_CHANNEL;
		}
		else {
			continue;
		}
		int result = csound->GetChannelPtr(bound.value, c.channel.c_str(), CSOUND_CONTROL_CHANNEL | direction);
		if (result != 0 || !bound.value) {
			if (bound.isLight)
				std::printf("light channel \"%s\" is not a control channel in the orchestra: light %d stays dark\n",
					c.channel.c_str(), bound.hostId);
			else
				std::printf("%s channel \"%s\" is not a control channel in the orchestra: parameter %d does not reach "
							"it\n",
					c.type.c_str(), c.channel.c_str(), bound.hostId);
			std::fflush(stdout);
			continue;
		}
		controlChannels.push_back(bound);
	}
}

void QuorbelRackModule::bindValueChannels() {
	valueChannels.clear();
	for (size_t i = 0; i < controls.size(); i++) {
		const QuorbelHostIds& ids = hostIds[i];
		QuorbelValueChannel v;
		v.name = controls[i].channel;
		v.lightChannel = NULL;
		v.inNonFiniteRun = false;
		if (controls[i].isParameter && ids.paramId >= 0) {
			v.kind = QuorbelValueChannel::PARAMETER;
			v.hostId = ids.paramId;
		}
		else if (controls[i].isLight && ids.lightId >= 0) {
			v.kind = QuorbelValueChannel::LIGHT;
			v.hostId = ids.lightId;
			if (csound->GetChannelPtr(v.lightChannel, v.name.c_str(), CSOUND_CONTROL_CHANNEL | CSOUND_OUTPUT_CHANNEL) != 0)
				v.lightChannel = NULL;
		}
		else {
			continue;
		}
		valueChannels.push_back(v);
	}
}

// The first control with the channel answers, as the control pass writes
// parameters that share a channel in file order.
void QuorbelRackModule::inputValue(const char* name, MYFLT* value) {
	for (size_t i = 0; i < valueChannels.size(); i++) {
		const QuorbelValueChannel& v = valueChannels[i];
		if (v.kind == QuorbelValueChannel::PARAMETER && v.name == name) {
			*value = (MYFLT)params[v.hostId].getValue();
			return;
		}
	}
}

void QuorbelRackModule::outputValue(const char* name, MYFLT value) {
	for (size_t i = 0; i < valueChannels.size(); i++) {
		QuorbelValueChannel& v = valueChannels[i];
		if (v.kind != QuorbelValueChannel::LIGHT || v.name != name)
			continue;
		if (v.lightChannel) {
			*v.lightChannel = value;
		}
		else if (v.hostId < (int)lights.size()) {
			// The control pass does not see this light: it is mended here.
			const bool finite = std::fabs((float)value) <= FLT_MAX;
			lights[v.hostId].setBrightness(finite ? (float)value : 0.f);
			if (!finite) {
				nonFiniteLightValues++;
				if (!v.inNonFiniteRun)
					reportNonFiniteLight(v.hostId);
			}
			v.inNonFiniteRun = !finite;
		}
	}
}

void QuorbelRackModule::linkJacks() {
	jacks.bind(csound, cvInputs, cvOutputs, cvInputBuffers, cvOutputBuffers, inputs, outputs, ksmps, periods == 0);
	controlChannelInfo_t* list = NULL;
	linkedChannels = csound->ListChannels(list);
	if (list)
		csound->DeleteChannelList(list);
}

void QuorbelRackModule::releaseCsound() {
	delete[] cvInputBuffers;
	cvInputBuffers = NULL;
	delete[] cvOutputBuffers;
	cvOutputBuffers = NULL;
	controlChannels.clear();
	valueChannels.clear();
	jacks.release();
	delete csound;
	csound = NULL;
}

QuorbelRackModule::~QuorbelRackModule() {
	releaseCsound();
}

void QuorbelRackModule::onSampleRateChange() {
	// Rack 2 also sends this when the module joins the engine.
	if (engineSampleRate() == compiledRate)
		return;
	releaseCsound();
	ksmps = 0;
	sampleIndex = 0;
	periods = 0;
	csoundSampleRate = 0.0;
	zeroDBFS = 1.0f;
	outputGain = 1.0;
	compileCsound();
	if (csoundStatus != 0) {
		std::printf("Csound could not compile\n");
		std::fflush(stdout);
	}
	else {
		bindChannels();
		linkJacks();
		// The orchestra starts again, and hears the parameters as they are
		// rather than the file's first values.
		writeParameters();
	}
	csound->SetMessageCallback(MessageCallback);
}

void QuorbelRackModule::writeParameters() {
	for (size_t i = 0; i < controlChannels.size(); i++) {
		const QuorbelControlChannel& c = controlChannels[i];
		if (!c.isLight)
			*c.value = (MYFLT)params[c.hostId].getValue();
	}
}

// The first sample of a control period, out of line so that every other
// sample's process calls nothing and keeps no frame. A module that never
// compiled comes here every sample and goes no further; one whose
// orchestra has ended comes here every period, and the copy has nothing
// left to walk.
__attribute__((noinline)) void QuorbelRackModule::startPeriod(const ProcessArgs& args) {
	if (ksmps == 0)
		return;
	if (usesMidi && csoundStatus == 0)
		takeMidiMessages(args);
	performControlPass();
	sampleIndex = 1;
	jacks.copy(jacks, 0);
}

inline void QuorbelRackModule::performControlPass() {
	sampleIndex = 0;
	if (csoundStatus != 0)
		return;
	jacks.beforePerformance();
	csoundStatus = csound->PerformKsmps();
	if (csoundStatus != 0) {
		// The outputs keep their last voltages and the lights their values.
		jacks.release();
		return;
	}
	periods++;
	if (periods == 1)
		linkLateChannels();
	exchangeControls();
	jacks.afterPerformance(outputGain, periods * ksmps, csoundSampleRate);
}

void QuorbelRackModule::linkLateChannels() {
	controlChannelInfo_t* list = NULL;
	const int count = csound->ListChannels(list);
	if (list)
		csound->DeleteChannelList(list);
	if (count != linkedChannels)
		linkJacks();
}

// Csound touches its channels only inside PerformKsmps, on this thread, so
// plain reads and writes of the bound values are safe here. The walk's
// bounds and the host's lists are held in locals, which no store of a
// value can change.
inline void QuorbelRackModule::exchangeControls() {
	Param* const p = params.data();
	Light* const l = lights.data();
	for (QuorbelControlChannel *c = controlChannels.data(), *end = c + controlChannels.size(); c != end; ++c) {
		if (!c->isLight) {
			*c->value = (MYFLT)p[c->hostId].getValue();
			continue;
		}
		const float v = (float)*c->value;
		if (std::fabs(v) <= FLT_MAX) {
			l[c->hostId].setBrightness(v);
			if (c->inNonFiniteRun)
				c->inNonFiniteRun = false;
			continue;
		}
		l[c->hostId].setBrightness(0.f);
		mendLight(*c);
	}
}

// A light that would show a non-finite value shows 0 instead: a NaN there
// reaches the panel's drawing, and Rack 2's tooltip.
void QuorbelRackModule::mendLight(QuorbelControlChannel& c) {
	nonFiniteLightValues++;
	c.nonFinite++;
	if (!c.inNonFiniteRun)
		reportNonFiniteLight(c.hostId);
	c.inNonFiniteRun = true;
}

void QuorbelRackModule::reportNonFiniteLight(int lightId) const {
	std::string channel;
	for (size_t i = 0; i < controls.size() && i < hostIds.size(); i++) {
		if (hostIds[i].lightId == lightId)
			channel = controls[i].channel;
	}
	const double at = (double)periods * ksmps;
	std::printf("light %d \"%s\": non-finite values from %.6f s (sample %.0f) on are shown as 0\n", lightId,
		channel.c_str(), csoundSampleRate > 0.0 ? at / csoundSampleRate : 0.0, at);
	std::fflush(stdout);
}

void QuorbelRackModule::process(const ProcessArgs& args) {
	const int index = sampleIndex;
	if (index == ksmps) {
		startPeriod(args);
		return;
	}
	sampleIndex = index + 1;
	jacks.copy(jacks, index);
}

void QuorbelRackModule::takeMidiMessages(const ProcessArgs& args) {
	if (midiInput.driverId != midiDriverSeen || midiInput.deviceId != midiDeviceSeen ||
		midiInput.channel != midiChannelSeen) {
		midiDriverSeen = midiInput.driverId;
		midiDeviceSeen = midiInput.deviceId;
		midiChannelSeen = midiInput.channel;
		csoundMidi.panic();
	}
	if (panicRequested.exchange(false))
		csoundMidi.panic();
	quorbelTakeMidi(midiInput, args, csoundMidi);
}

void QuorbelRackModule::panic() {
	panicRequested = true;
}

void QuorbelRackModule::onReset() {
	panic();
	if (usesMidi)
		midiInput.reset();
}

json_t* QuorbelRackModule::dataToJson() {
	if (!usesMidi)
		return NULL;
	json_t* rootJ = json_object();
	json_object_set_new(rootJ, "midi", midiInput.toJson());
	return rootJ;
}

void QuorbelRackModule::dataFromJson(json_t* rootJ) {
	json_t* midiJ = json_object_get(rootJ, "midi");
	if (!usesMidi || !json_is_object(midiJ))
		return;
	midiInput.fromJson(midiJ);
	json_t* deviceNameJ = json_object_get(midiJ, "deviceName");
	if (!json_is_string(deviceNameJ))
		return;
	const std::string wanted = json_string_value(deviceNameJ);
	if (midiInput.deviceId >= 0 && midiInput.getDeviceName(midiInput.deviceId) == wanted)
		return;
	// The device is not here (unplugged, another machine): the input stays
	// off rather than on another device than the patch chose.
	midiInput.setDeviceId(-1);
	std::printf("MIDI device \"%s\" is not here: the MIDI input has no device (choose one in the module's menu)\n",
		wanted.c_str());
	std::fflush(stdout);
}
