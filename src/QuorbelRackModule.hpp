#pragma once
#include <csound/csound.hpp>

#include <atomic>
#include <cstdarg>

#include "QuorbelCompat.hpp"
#include "QuorbelControl.hpp"
#include "QuorbelCsoundMidi.hpp"
#include "QuorbelJacks.hpp"
#include "QuorbelNumbering.hpp"
#include "QuorbelParser.hpp"
#include "plugin.hpp"

// Prints every Csound message during performance to standard output.
void MessageCallback(CSOUND* csound, int attributes, const char* format, va_list valist);

// A parameter's or light's control channel as the control pass reaches it:
// Csound's own value of the channel, bound once after compiling, and the
// host parameter that writes it or the host light that shows it.
struct QuorbelControlChannel {
	MYFLT* value;
	int hostId;
	bool isLight;
	// A light's latest value was not finite: a run of them is told once.
	bool inNonFiniteRun;
	// The light's non-finite values, shown as 0.
	long nonFinite;
};

// A control that Csound's front-end channel opcodes reach by its channel:
// invalue reads a parameter, outvalue sets a light. (Csound keeps a control
// channel of the name for them, so a jack's audio channel cannot be one.)
struct QuorbelValueChannel {
	std::string name;
	enum Kind { PARAMETER, LIGHT } kind;
	int hostId;
	// A light's control channel, which the control pass shows: outvalue
	// writes it, so that a light driven either way shows the latest.
	MYFLT* lightChannel;
	// Without one, outvalue's latest value was not finite, and shows as 0.
	bool inNonFiniteRun;
};

// One instrument in the rack: a Csound instance compiled from one of the
// plug-in's instrument files, with one host parameter, jack or light per
// control.
struct QuorbelRackModule : Module {
	// The host's parameter slots; controls beyond them get no parameter.
	static const int MAX_PARAMETERS = 1000;

	// The instrument file the module plays, as its model gave it.
	std::string instrumentFile;

	Csound* csound;
	// The Csound audio channel buffer (ksmps samples) of each CV jack, in the
	// order of cvOutputs and cvInputs. An entry is null when Csound could not
	// give that channel as an audio channel; the jack then stays at 0 V.
	MYFLT** cvOutputBuffers;
	MYFLT** cvInputBuffers;
	int ksmps;
	// 0 while the orchestra runs; anything else silences the module until
	// it compiles again.
	int csoundStatus;
	int sampleIndex;
	float zeroDBFS;
	// 1 / 0dBFS, applied as a period's output samples are staged.
	double outputGain;
	// Control periods performed since the orchestra was compiled.
	long long periods;
	// Light values that were not finite, shown as 0.
	long nonFiniteLightValues;
	// The rate Csound runs at (its sr): the engine's when the module was
	// compiled. 0 when the orchestra did not compile.
	double csoundSampleRate;
	int numberOfLights;
	std::vector<QuorbelControl> controls;
	// The controls of the CV jacks, by jack number.
	std::vector<QuorbelControl> cvOutputs;
	std::vector<QuorbelControl> cvInputs;
	// One entry per control, in file order: the numbers QuorbelNumbering gave
	// it, which the panel and the tools read rather than count again.
	std::vector<QuorbelHostIds> hostIds;
	// Every parameter's and light's channel, in file order, as the control
	// pass walks them. A channel Csound could not give as a control channel
	// has no entry.
	std::vector<QuorbelControlChannel> controlChannels;
	// The jacks' voices as Csound's channels: what the per-sample copy
	// walks, what the orchestra declares of each jack's voices, and the
	// non-finite samples it mended.
	QuorbelJacks jacks;
	// What invalue and outvalue reach, by channel. Csound asks only when the
	// orchestra uses them, so they cost other orchestras nothing.
	std::vector<QuorbelValueChannel> valueChannels;
	// The MIDI input, as Rack's MIDI modules have one. Only an orchestra that
	// uses MIDI (usesMidi, decided as it compiles) has it on a device and in
	// the patch; its messages reach Csound's MIDI opcodes a control period
	// at a time, through csoundMidi.
	midi::InputQueue midiInput;
	bool usesMidi;
	QuorbelCsoundMidi csoundMidi;

	explicit QuorbelRackModule(const std::string& instrumentFile);
	~QuorbelRackModule() override;

	// Non-finite samples the module has sent as 0 V on a voice (from 1) of
	// an output, and on all of them.
	long nonFiniteSamples(int outputId, int voice) const {
		return jacks.nonFiniteSamples(outputId, voice, sampleIndex, outputGain);
	}
	long nonFiniteSamples() const {
		long n = 0;
		for (size_t o = 0; o < outputs.size(); o++)
			for (int v = 1; v <= QuorbelJackVoices::MAX_VOICES; v++)
				n += nonFiniteSamples((int)o, v);
		return n;
	}

	void createAndCompileCsound();
	// Csound's answers for invalue and outvalue, on the engine thread inside
	// a performance pass.
	void inputValue(const char* name, MYFLT* value);
	void outputValue(const char* name, MYFLT value);
	// Where sound files the orchestra writes by a relative name go: "" when
	// the environment's SFDIR says, as Csound users expect, else a folder of
	// this instrument in Rack's user folder.
	std::string writeFolder() const;
	void process(const ProcessArgs& args) override;
	// Compiles the orchestra again at the engine's new rate, keeping every
	// parameter value. The engine processes no module meanwhile.
	void onSampleRateChange() override;
	// Initialize: every held note is released and the MIDI input starts
	// afresh, as Rack's MIDI modules do.
	void onReset() override;
	// Releases every held note at the next control period (any thread).
	void panic();
	// {"midi": the MIDI input's driver, device and channel}, for an
	// orchestra that uses MIDI.
	json_t* dataToJson() override;
	void dataFromJson(json_t* rootJ) override;

private:
	// The engine's rate the orchestra was last compiled for (0: no engine).
	float compiledRate;

	// Numbers the controls and configures a host parameter for each
	// parameter control that got one.
	void numberControls();
	// Rack 2's bypass routes from the form's bypass(...), between jacks of
	// the channels it names; once the jacks have their final number.
	void configBypassRoutes();
	// A new Csound, compiled at the engine's rate; sets csoundStatus.
	void compileCsound();
	// Binds the CV jacks' audio channels and the controls' channels, gives
	// every control's channel its value and reads 0dBFS.
	void bindChannels();
	void bindControlChannels();
	void bindValueChannels();
	// Binds the jacks' voices; after the ports have their final number, and
	// again after the first period, when the orchestra's instruments at time
	// 0 have made the channels they read or write with chnget and chnset.
	void linkJacks();
	void releaseCsound();
	// Hands every parameter's value to Csound.
	void writeParameters();
	void startPeriod(const ProcessArgs& args);
	// Runs one performance pass, then hands the parameters to Csound and the
	// lights to the host.
	void performControlPass();
	void linkLateChannels();
	void exchangeControls();
	void mendLight(QuorbelControlChannel& c);
	void reportNonFiniteLight(int lightId) const;
	// The number of Csound's channels when the jacks were linked, so that
	// the first period's new ones are found.
	int linkedChannels;
	// The messages of the control period just complete, into Csound before
	// it performs that period.
	void takeMidiMessages(const ProcessArgs& args);
	// Sets Csound's MIDI input up for an orchestra that uses MIDI, or takes
	// the MIDI input off its device for one that does not.
	void prepareMidi(CSOUND* handle);
	std::atomic<bool> panicRequested;
	// The MIDI input's selection at the last period: a change leaves notes
	// of the old device hanging, so it releases them.
	int midiDriverSeen, midiDeviceSeen, midiChannelSeen;
};
