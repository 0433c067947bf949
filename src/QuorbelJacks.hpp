#pragma once
#include <csound/csound.hpp>

#include <map>
#include <string>
#include <vector>

#include "QuorbelControl.hpp"
#include "QuorbelJackVoices.hpp"
#include "plugin.hpp"

// One voice of a jack whose voltage goes to Csound as it is, every sample.
struct QuorbelInputLink {
	const float* voltage;
	MYFLT* buffer;
};

// A voice c >= 2 of a polyphonic input: it follows Rack's rule for a mono
// cable, so it reads the jack's voltages by the cable's count each sample.
struct QuorbelInputVoice {
	int channel;  // c - 1
	MYFLT* buffer;
};

// An input jack with voices beyond the first or a count channel.
struct QuorbelPolyInput {
	const Input* port;
	MYFLT* countChannel;
	// Its voices in QuorbelJacks::polyVoices: indices while binding, then
	// the walk's pointers.
	int firstVoice, endVoice;
	const QuorbelInputVoice* voicesBegin;
	const QuorbelInputVoice* voicesEnd;
	// The cable's count at the latest sample, for NAME.channels.
	int channels;
};

// One voice of an output: Csound's buffer, the jack's voltage it sets, and
// the non-finite samples met on the way.
struct QuorbelOutputVoice {
	const MYFLT* buffer;
	float* voltage;
	int jack;
	int channel;  // c - 1
	// Its count in QuorbelJacks::nonFinite.
	long* nonFinite;
	// Whether the latest control period held any, so that a run of them is
	// told once.
	bool inNonFiniteRun;
};

struct QuorbelOutputJack {
	Output* port;
	// NAME.channels, or null: then the jack has its highest declared voice.
	const MYFLT* countChannel;
	int highest;
	bool polyphonic;
	int channels;
};

// The module's CV jacks as Csound's channels: bound once per compile, then
// one copy per engine sample and one exchange per control period. Input
// samples go straight into Csound's buffers; output samples are taken from
// Csound's once per period, divided by 0dBFS, mended and staged as floats,
// so that each engine sample is a plain walk of float copies.
struct QuorbelJacks {
	std::vector<QuorbelJackVoices> inputVoices;
	std::vector<QuorbelJackVoices> outputVoices;
	std::vector<QuorbelInputLink> inputLinks;
	std::vector<QuorbelInputVoice> polyVoices;
	std::vector<QuorbelPolyInput> polyInputs;
	std::vector<QuorbelOutputVoice> outputLinks;
	std::vector<QuorbelOutputJack> outputJacks;

	QuorbelJacks();

	// Non-finite samples sent as 0 V, by output jack and voice (16 a jack),
	// over the module's life.
	std::vector<long> nonFinite;

	// Binds every jack's channels of the compiled orchestra; `inputBuffers`
	// and `outputBuffers` are the channels NAME, by jack number, null where
	// Csound gave none. The ports must have their final number. With
	// `startCounts`, an output's count channel starts at the voices the jack
	// declares; bound again once the orchestra has run, it keeps what the
	// orchestra wrote.
	void bind(Csound* csound, const std::vector<QuorbelControl>& cvInputs,
		const std::vector<QuorbelControl>& cvOutputs, MYFLT* const* inputBuffers, MYFLT* const* outputBuffers,
		std::vector<Input>& inputs, std::vector<Output>& outputs, int ksmps, bool startCounts);
	// Nothing moves any more; the outputs keep their last voltages.
	void release();

	// One engine sample at `index` in the control period.
	void copySample(int index) {
		for (const QuorbelInputLink *l = inputBegin, *end = inputEnd; l != end; ++l)
			l->buffer[index] = *l->voltage;
		for (QuorbelPolyInput *j = polyBegin, *end = polyEnd; j != end; ++j)
			copyPolyInput(*j, index);
		const float* staged = stage + index * active;
		for (float* const *t = targets, *const *end = targetsEnd; t != end; ++t)
			**t = *staged++;
	}

	// Before Csound performs a period: the cables' counts into NAME.channels.
	void beforePerformance();
	// After it: each output's count, then its voices' samples staged as
	// volts (`gain` is 1 / 0dBFS). `frame` is the engine sample at which the
	// period's first sample goes out and `rate` the engine's, for messages.
	void afterPerformance(double gain, long long frame, double rate);

	long nonFiniteSamples() const;
	long nonFiniteSamples(int outputId, int voice) const {
		return nonFinite[(size_t)outputId * QuorbelJackVoices::MAX_VOICES + (size_t)(voice - 1)];
	}

private:
	const QuorbelInputLink* inputBegin;
	const QuorbelInputLink* inputEnd;
	QuorbelPolyInput* polyBegin;
	QuorbelPolyInput* polyEnd;
	// This period's output samples, interleaved: `active` floats a sample,
	// one for each voice in `targets`.
	std::vector<float> stageStore;
	std::vector<float*> targetStore;
	const float* stage;
	int active;
	float* const* targets;
	float* const* targetsEnd;
	int ksmps;
	std::vector<std::string> outputNames;

	void copyPolyInput(QuorbelPolyInput& jack, int index) {
		const int channels = jack.port->channels;
		jack.channels = channels;
		// A mono cable gives its voltage to every voice (getPolyVoltage).
		const float* v = jack.port->voltages;
		const int step = channels == 1 ? 0 : 1;
		for (const QuorbelInputVoice *l = jack.voicesBegin, *end = jack.voicesEnd; l != end; ++l)
			l->buffer[index] = v[l->channel * step];
	}
	void bindInputs(Csound* csound, const std::map<std::string, int>& channels,
		const std::vector<QuorbelControl>& cvInputs, MYFLT* const* inputBuffers, std::vector<Input>& inputs);
	void bindOutputs(Csound* csound, const std::map<std::string, int>& channels,
		const std::vector<QuorbelControl>& cvOutputs, MYFLT* const* outputBuffers, std::vector<Output>& outputs,
		bool startCounts);
	void setWalks();
	int outputChannels(const QuorbelOutputJack& jack) const;
	void stageVoice(QuorbelOutputVoice& voice, int column, double gain, long long frame, double rate);
};
