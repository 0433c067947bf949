#pragma once
#include <csound/csound.hpp>

#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "QuorbelControl.hpp"
#include "QuorbelJackVoices.hpp"
#include "plugin.hpp"

// One voice of an input whose voltage goes to Csound as it is, every sample.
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

// One voice of an output as the per-sample copy reaches it: this period's
// samples (Csound's buffer, or a mended or scaled copy of it) and the
// voltage they set.
struct QuorbelOutputLink {
	const MYFLT* samples;
	float* voltage;
	// Csound's buffer, and which of QuorbelJacks::outputVoiceLinks it is.
	const MYFLT* buffer;
	int voice;
};

// One voice of an output: Csound's buffer, the jack's voltage it sets, and
// the non-finite samples met on the way.
struct QuorbelOutputVoice {
	const MYFLT* buffer;
	float* voltage;
	int jack;
	int channel;  // c - 1
	// Its count in QuorbelJacks::nonFinite, of periods sent whole, and the
	// count of the period being sent.
	long* nonFinite;
	long pending;
	// Whether the latest period that went through a copy held any, so that
	// a run of them is told once.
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
// samples go straight into Csound's buffers and output samples straight
// out of them. Once a period each output voice's buffer is looked over for
// non-finite samples, which are mended in a copy, and scaled into a copy
// when 0dBFS is not 1: so each engine sample is a plain walk of copies.
struct QuorbelJacks {
	std::vector<QuorbelJackVoices> inputVoices;
	std::vector<QuorbelJackVoices> outputVoices;
	std::vector<QuorbelInputLink> inputLinks;
	std::vector<QuorbelInputVoice> polyVoices;
	std::vector<QuorbelPolyInput> polyInputs;
	std::vector<QuorbelOutputVoice> outputVoiceLinks;
	std::vector<QuorbelOutputJack> outputJacks;
	// Non-finite samples sent as 0 V, by output jack and voice (16 a jack),
	// over the module's life, in the periods sent whole.
	std::vector<long> nonFinite;

	QuorbelJacks();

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

	// One engine sample at `index` in the control period, by the copy that
	// fits the jacks: a module with a jack or two each way, none of them
	// polyphonic, copies them without a loop.
	typedef void (*SampleCopy)(QuorbelJacks& jacks, int index);
	SampleCopy copy;

	// The walk, for any jacks.
	void copySample(int index) {
		for (const QuorbelInputLink *l = inputBegin, *end = inputEnd; l != end; ++l)
			l->buffer[index] = *l->voltage;
		for (QuorbelPolyInput *j = polyBegin, *end = polyEnd; j != end; ++j)
			copyPolyInput(*j, index);
		for (const QuorbelOutputLink *l = outputBegin, *end = outputEnd; l != end; ++l)
			*l->voltage = (float)l->samples[index];
	}

	// Before Csound performs a period: the cables' counts into NAME.channels.
	void beforePerformance() {
		if (polyBegin != polyEnd)
			writeCounts();
	}
	// After it: each output's count, then its voices' samples for the period
	// (`gain` is 1 / 0dBFS). `frame` is the engine sample at which the
	// period's first sample goes out and `rate` the engine's, for messages.
	// The common period, finite at 0dBFS 1, is read from Csound's buffer as
	// it is; any other goes through a copy.
	void afterPerformance(double gain, long long frame, double rate) {
		if (anyPolyOutput)
			countOutputs();
		const int n = ksmps;
		for (QuorbelOutputLink *l = outputLinks.data(), *end = l + outputLinks.size(); l != end; ++l) {
			const MYFLT* buffer = l->buffer;
			if (gain == 1.0 && allFinite(buffer, n)) {
				// The latest period went through the copy: a run of
				// non-finite samples may have ended.
				if (l->samples != buffer)
					endMending(*l);
				l->samples = buffer;
			}
			else {
				l->samples = mendedSamples(*l, gain, frame, rate);
			}
		}
	}

	template <int INPUTS, int OUTPUTS>
	static void copyFew(QuorbelJacks& jacks, int index) {
		const QuorbelInputLink* in = jacks.inputBegin;
		for (int i = 0; i < INPUTS; i++)
			in[i].buffer[index] = *in[i].voltage;
		const QuorbelOutputLink* out = jacks.outputBegin;
		for (int o = 0; o < OUTPUTS; o++)
			*out[o].voltage = (float)out[o].samples[index];
	}
	static void copyAny(QuorbelJacks& jacks, int index) {
		jacks.copySample(index);
	}

	static bool isFinite(float v) {
		return std::fabs(v) <= FLT_MAX;
	}
	// Whether every sample of a period reaches Rack as a finite voltage.
	static bool allFinite(const MYFLT* samples, int n) {
		int bad = 0;
		for (int k = 0; k < n; k++)
			bad |= !isFinite((float)samples[k]);
		return bad == 0;
	}

	// Non-finite samples sent as 0 V so far, once `sent` samples of this
	// period have gone out. Inline, as the tools read them from a loaded
	// module.
	long nonFiniteSamples(int outputId, int voice, int sent, double gain) const {
		long n = nonFinite.empty() ? 0 : nonFinite[(size_t)outputId * QuorbelJackVoices::MAX_VOICES + (voice - 1)];
		for (size_t v = 0; v < outputVoiceLinks.size(); v++) {
			const QuorbelOutputVoice& o = outputVoiceLinks[v];
			if (o.jack != outputId || o.channel != voice - 1 || o.pending == 0)
				continue;
			for (int k = 0; k < sent && k < ksmps; k++)
				n += !isFinite((float)(o.buffer[k] * gain));
		}
		return n;
	}

private:
	const QuorbelInputLink* inputBegin;
	const QuorbelInputLink* inputEnd;
	QuorbelPolyInput* polyBegin;
	QuorbelPolyInput* polyEnd;
	// The voices that sound this period.
	std::vector<QuorbelOutputLink> outputLinks;
	const QuorbelOutputLink* outputBegin;
	const QuorbelOutputLink* outputEnd;
	// A period of samples for each output voice, where its mended or scaled
	// copy goes.
	std::vector<MYFLT> copies;
	bool anyPolyOutput;
	int ksmps;
	std::vector<std::string> outputNames;

	static void copyPolyInput(QuorbelPolyInput& jack, int index) {
		const float* v = jack.port->voltages;
		const int channels = jack.port->channels;
		jack.channels = channels;
		// A mono cable gives its voltage to every voice (getPolyVoltage).
		const float* const mono = channels == 1 ? v : NULL;
		for (const QuorbelInputVoice *l = jack.voicesBegin, *end = jack.voicesEnd; l != end; ++l)
			l->buffer[index] = mono ? *mono : v[l->channel];
	}
	void bindInputs(Csound* csound, const std::map<std::string, int>& channels,
		const std::vector<QuorbelControl>& cvInputs, MYFLT* const* inputBuffers, std::vector<Input>& inputs);
	void bindOutputs(Csound* csound, const std::map<std::string, int>& channels,
		const std::vector<QuorbelControl>& cvOutputs, MYFLT* const* outputBuffers, std::vector<Output>& outputs,
		bool startCounts);
	void setWalks();
	void chooseCopy();
	// The voices under each jack's count, as the walk's links.
	void linkSoundingVoices();
	void writeCounts();
	void countOutputs();
	void endMending(const QuorbelOutputLink& link);
	int outputChannels(const QuorbelOutputJack& jack) const;
	const MYFLT* mendedSamples(const QuorbelOutputLink& link, double gain, long long frame, double rate);
	void reportNonFinite(const QuorbelOutputVoice& voice, const MYFLT* samples, double gain, long long frame,
		double rate) const;
};
