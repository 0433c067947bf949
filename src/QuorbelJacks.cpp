/*
 * Carries CV voltages between Rack's ports and Csound's channel buffers. Binding looks up the
 * orchestra's channels, builds a link for each voice that has a buffer, then sets the raw pointers
 * that the per-sample copy walks. Cable counts go in before a control period; after it, the output
 * counts decide which voices have links, and each link reads Csound's buffer or a mended copy.
 * These pointers lead into the vectors kept here, so code that resizes one must set them again
 * before the next sample is copied.
 */
#include "QuorbelJacks.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Csound's buffer of a voice channel, or null (with a line saying what that
// leaves of the voice) when the orchestra made the name no audio channel.
MYFLT* bindVoice(Csound* csound, const std::string& channel, int direction, const char* jack, int jackId, int voice,
	const char* consequence) {
	MYFLT* buffer = NULL;
	// GetChannelPtr returns non-zero when the name already exists with another type, so a control
	// channel called NAME.2 ends here.
	if (csound->GetChannelPtr(buffer, channel.c_str(), CSOUND_AUDIO_CHANNEL | direction) != 0 || !buffer) {
		std::printf("channel \"%s\" is not an audio channel in the orchestra: voice %d of %s %d %s\n",
			channel.c_str(), voice, jack, jackId, consequence);
		std::fflush(stdout);
		return NULL;
	}
	return buffer;
}

// Null is a usable answer for both callers: writeCounts passes over such an input, and
// outputChannels falls back on the highest declared voice.
MYFLT* bindCount(Csound* csound, const std::string& channel, int direction, const char* jack, int jackId) {
	MYFLT* value = NULL;
	if (csound->GetChannelPtr(value, channel.c_str(), CSOUND_CONTROL_CHANNEL | direction) != 0 || !value) {
		std::printf("channel \"%s\" is not a control channel in the orchestra: it does not carry the channel count "
					"of %s %d\n",
			channel.c_str(), jack, jackId);
		std::fflush(stdout);
		return NULL;
	}
	return value;
}

std::map<std::string, int> channelsOf(Csound* csound) {
	std::map<std::string, int> channels;
	controlChannelInfo_t* list = NULL;
	// An error comes back as a negative n, which leaves the map empty. The names are copied into
	// strings, so the map outlives the list.
	const int n = csound->ListChannels(list);
	for (int i = 0; i < n && list; i++) {
		if (list[i].name)
			channels[list[i].name] = list[i].type;
	}
	if (list)
		csound->DeleteChannelList(list);
	return channels;
}

} // namespace

QuorbelJacks::QuorbelJacks() {
	// Gives the raw pointers and `copy` their values, so a sample may be copied before the first
	// bind: with no links it does nothing.
	release();
}

// Leaves nonFinite alone, so its tallies carry over to the next bind.
void QuorbelJacks::release() {
	inputLinks.clear();
	polyVoices.clear();
	polyInputs.clear();
	outputVoiceLinks.clear();
	outputJacks.clear();
	outputLinks.clear();
	copies.clear();
	anyPolyOutput = false;
	ksmps = 0;
	setWalks();
}

void QuorbelJacks::bind(Csound* csound, const std::vector<QuorbelControl>& cvInputs,
	const std::vector<QuorbelControl>& cvOutputs, MYFLT* const* inputBuffers, MYFLT* const* outputBuffers,
	std::vector<Input>& inputs, std::vector<Output>& outputs, int ksmps, bool startCounts) {
	release();
	this->ksmps = ksmps;
	// Sized before bindOutputs, whose voices keep pointers to its elements; a later resize could
	// leave them dangling. Voice 3 of jack 2 counts at 2 * 16 + 2 = 34.
	nonFinite.resize(cvOutputs.size() * QuorbelJackVoices::MAX_VOICES, 0);
	const std::map<std::string, int> channels = channelsOf(csound);
	bindInputs(csound, channels, cvInputs, inputBuffers, inputs);
	bindOutputs(csound, channels, cvOutputs, outputBuffers, outputs, startCounts);
	// One period for each output voice, hence after bindOutputs: with ksmps 64, voice link 3 has
	// its copy from sample 192.
	copies.assign((size_t)ksmps * outputVoiceLinks.size(), 0.0);
	// Each jack still stands at one channel here, so just the first voices get links; countOutputs
	// adds the others after a period.
	linkSoundingVoices();
	setWalks();
}

void QuorbelJacks::bindInputs(Csound* csound, const std::map<std::string, int>& channels,
	const std::vector<QuorbelControl>& cvInputs, MYFLT* const* inputBuffers, std::vector<Input>& inputs) {
	inputVoices.clear();
	for (size_t i = 0; i < cvInputs.size(); i++) {
		const std::string& name = cvInputs[i].channel;
		const QuorbelJackVoices voices = QuorbelJackVoices::find(channels, name);
		inputVoices.push_back(voices);
		const float* first = &inputs[i].voltages[0];
		if (inputBuffers[i]) {
			QuorbelInputLink link = {first, inputBuffers[i]};
			inputLinks.push_back(link);
		}
		// Voice 1 is the cable's first voltage whatever its count, so it
		// goes to NAME.1 as it goes to NAME.
		if (voices.declares(1)) {
			MYFLT* buffer = bindVoice(csound, QuorbelJackVoices::voiceChannel(name, 1), CSOUND_INPUT_CHANNEL,
				"input", (int)i, 1, "is not read");
			if (buffer) {
				QuorbelInputLink link = {first, buffer};
				inputLinks.push_back(link);
			}
		}
		if (!voices.polyphonic)
			continue;
		QuorbelPolyInput jack;
		jack.port = &inputs[i];
		jack.countChannel = voices.countChannel
			? bindCount(csound, QuorbelJackVoices::countChannelOf(name), CSOUND_INPUT_CHANNEL, "input", (int)i)
			: NULL;
		// Kept as an index because polyVoices can move while it grows; setWalks makes the
		// pointers.
		jack.firstVoice = (int)polyVoices.size();
		// Gaps are allowed: with NAME.2 and NAME.4 the loop stores channels 1 and 3 and passes
		// over voice 3.
		for (int c = 2; c <= voices.highest; c++) {
			if (!voices.declares(c))
				continue;
			MYFLT* buffer = bindVoice(csound, QuorbelJackVoices::voiceChannel(name, c), CSOUND_INPUT_CHANNEL, "input",
				(int)i, c, "is not read");
			if (buffer) {
				QuorbelInputVoice voice = {c - 1, buffer};
				polyVoices.push_back(voice);
			}
		}
		jack.endVoice = (int)polyVoices.size();
		jack.voicesBegin = jack.voicesEnd = NULL;
		// Gives the first writeCounts a count before any sample has been copied.
		jack.channels = inputs[i].channels;
		polyInputs.push_back(jack);
	}
}

void QuorbelJacks::bindOutputs(Csound* csound, const std::map<std::string, int>& channels,
	const std::vector<QuorbelControl>& cvOutputs, MYFLT* const* outputBuffers, std::vector<Output>& outputs,
	bool startCounts) {
	outputVoices.clear();
	outputNames.clear();
	for (size_t i = 0; i < cvOutputs.size(); i++) {
		const std::string& name = cvOutputs[i].channel;
		const QuorbelJackVoices voices = QuorbelJackVoices::find(channels, name);
		outputVoices.push_back(voices);
		outputNames.push_back(name);
		QuorbelOutputJack jack;
		jack.port = &outputs[i];
		jack.countChannel = NULL;
		jack.highest = voices.highest;
		jack.polyphonic = voices.polyphonic;
		jack.channels = 1;
		anyPolyOutput = anyPolyOutput || voices.polyphonic;
		if (voices.countChannel) {
			MYFLT* count =
				bindCount(csound, QuorbelJackVoices::countChannelOf(name), CSOUND_OUTPUT_CHANNEL, "output", (int)i);
			// Until the orchestra writes a count, the jack has the voices it
			// declares.
			if (count && startCounts)
				*count = (MYFLT)voices.highest;
			jack.countChannel = count;
		}
		outputJacks.push_back(jack);
		for (int c = 1; c <= voices.highest; c++) {
			// Voice 1 reads the plain channel NAME unless NAME.1 is declared, which then takes its
			// place.
			const MYFLT* buffer = c == 1 ? outputBuffers[i] : NULL;
			if (voices.declares(c))
				buffer = bindVoice(csound, QuorbelJackVoices::voiceChannel(name, c), CSOUND_OUTPUT_CHANNEL, "output",
					(int)i, c, "stays at 0 V");
			if (!buffer)
				continue;
			QuorbelOutputVoice voice = {buffer, &outputs[i].voltages[c - 1], (int)i, c - 1,
				&nonFinite[i * QuorbelJackVoices::MAX_VOICES + (size_t)(c - 1)], 0, false};
			outputVoiceLinks.push_back(voice);
		}
	}
}

// Turns the finished vectors into the pointers the walks use, so it must run after the last
// push_back of a bind.
void QuorbelJacks::setWalks() {
	inputBegin = inputLinks.data();
	inputEnd = inputBegin + inputLinks.size();
	for (size_t j = 0; j < polyInputs.size(); j++) {
		polyInputs[j].voicesBegin = polyVoices.data() + polyInputs[j].firstVoice;
		polyInputs[j].voicesEnd = polyVoices.data() + polyInputs[j].endVoice;
	}
	polyBegin = polyInputs.data();
	polyEnd = polyBegin + polyInputs.size();
	outputBegin = outputLinks.data();
	outputEnd = outputBegin + outputLinks.size();
	chooseCopy();
}

void QuorbelJacks::chooseCopy() {
	static const SampleCopy few[3][3] = {{copyFew<0, 0>, copyFew<0, 1>, copyFew<0, 2>},
		{copyFew<1, 0>, copyFew<1, 1>, copyFew<1, 2>}, {copyFew<2, 0>, copyFew<2, 1>, copyFew<2, 2>}};
	// These count links, not jacks: an input with both NAME and NAME.1 makes two. One input link
	// and two output links choose copyFew<1, 2>; the tests for 2 or fewer come before the table is
	// indexed.
	const size_t in = inputLinks.size(), out = outputLinks.size();
	copy = polyInputs.empty() && !anyPolyOutput && in <= 2 && out <= 2 ? few[in][out] : copyAny;
}

// Rebuilds the links from each jack's current count: when it falls from 4 to 2, channels 2 and 3
// lose theirs and their pending samples join the total.
void QuorbelJacks::linkSoundingVoices() {
	outputLinks.clear();
	for (size_t v = 0; v < outputVoiceLinks.size(); v++) {
		QuorbelOutputVoice& voice = outputVoiceLinks[v];
		if (voice.channel >= outputJacks[voice.jack].channels) {
			// Its latest period went out whole.
			*voice.nonFinite += voice.pending;
			voice.pending = 0;
			voice.inNonFiniteRun = false;
			continue;
		}
		QuorbelOutputLink link = {voice.buffer, voice.voltage, voice.buffer, (int)v};
		outputLinks.push_back(link);
	}
	// The rebuilt vector may have moved or changed size, so the walk's ends and the chosen copy
	// must follow at once.
	outputBegin = outputLinks.data();
	outputEnd = outputBegin + outputLinks.size();
	chooseCopy();
}

// Sends the count seen at the latest sample copied; an unpatched input has 0 channels in Rack.
void QuorbelJacks::writeCounts() {
	for (size_t j = 0; j < polyInputs.size(); j++) {
		if (polyInputs[j].countChannel)
			*polyInputs[j].countChannel = (MYFLT)polyInputs[j].channels;
	}
}

int QuorbelJacks::outputChannels(const QuorbelOutputJack& jack) const {
	if (!jack.countChannel)
		return jack.highest;
	const double count = (double)*jack.countChannel;
	// Written as a negation so that NaN also gives one channel.
	if (!(count >= 1.0))
		return 1;
	// The cap comes before the cast, so a huge or infinite count never reaches int. Below it the
	// count is rounded: 2.4 gives 2 and 2.5 gives 3.
	if (count >= (double)QuorbelJackVoices::MAX_VOICES)
		return QuorbelJackVoices::MAX_VOICES;
	return (int)std::floor(count + 0.5);
}

void QuorbelJacks::countOutputs() {
	bool changed = false;
	for (size_t j = 0; j < outputJacks.size(); j++) {
		QuorbelOutputJack& jack = outputJacks[j];
		if (!jack.polyphonic)
			continue;
		const int channels = outputChannels(jack);
		changed = changed || channels != jack.channels;
		jack.channels = channels;
		// Repeated each period, changed or not: Rack keeps an unpatched port at 0 channels, so a
		// cable plugged in later gets its count here.
		jack.port->setChannels(channels);
	}
	if (changed)
		linkSoundingVoices();
}

// A period scaled by 1 / 0dBFS, or holding a sample that is not finite as a
// voltage: in Rack a non-finite voltage poisons every module downstream
// that keeps state (a filter stays NaN for good), so it leaves as 0 V. The
// common period, finite at 0dBFS 1, is read from Csound's buffer as it is.
const MYFLT* QuorbelJacks::mendedSamples(const QuorbelOutputLink& link, double gain, long long frame, double rate) {
	QuorbelOutputVoice& voice = outputVoiceLinks[link.voice];
	MYFLT* copy = &copies[(size_t)link.voice * ksmps];
	const MYFLT* from = voice.buffer;
	long bad = 0;
	for (int k = 0; k < ksmps; k++) {
		const MYFLT v = from[k] * gain;
		// Tested as the float that Rack receives: 1e39 is finite as a double but infinite as a
		// float.
		const bool finite = isFinite((float)v);
		copy[k] = finite ? v : 0.0;
		bad += !finite;
	}
	if (bad > 0 && !voice.inNonFiniteRun)
		reportNonFinite(voice, from, gain, frame, rate);
	*voice.nonFinite += voice.pending;
	// The period now starting waits here and joins the total when the next one replaces it:
	// periods with 3, 5 and 0 bad samples add 0, then 3, then 5.
	voice.pending = bad;
	voice.inNonFiniteRun = bad > 0;
	return copy;
}

// Closes a run when a period needs no copy: the last mended period has gone out, and the next bad
// sample will be reported again.
void QuorbelJacks::endMending(const QuorbelOutputLink& link) {
	QuorbelOutputVoice& voice = outputVoiceLinks[link.voice];
	*voice.nonFinite += voice.pending;
	voice.pending = 0;
	voice.inNonFiniteRun = false;
}

void QuorbelJacks::reportNonFinite(const QuorbelOutputVoice& voice, const MYFLT* samples, double gain,
	long long frame, double rate) const {
	// Uses the same test as mendedSamples to find where the run starts. With frame 48000, rate
	// 48000 and first 10, the message gives sample 48010 at 1.000208 s.
	int first = 0;
	while (first < ksmps && isFinite((float)(samples[first] * gain)))
		first++;
	const long long at = frame + first;
	char which[32] = "";
	if (outputJacks[voice.jack].polyphonic)
		std::snprintf(which, sizeof(which), " voice %d", voice.channel + 1);
	std::printf("output %d \"%s\"%s: non-finite samples from %.6f s (sample %lld) on are sent as 0 V\n", voice.jack,
		outputNames[voice.jack].c_str(), which, rate > 0.0 ? (double)at / rate : 0.0, at);
	std::fflush(stdout);
}
