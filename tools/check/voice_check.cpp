/*
 * Compares the voice and count channels an orchestra uses with the CV jacks of its description,
 * and turns mismatches into findings. Text mentions and the channels Csound made are merged by
 * name into read and write flags with a place. VoiceChecker first judges each voice-like name
 * against the jacks, then the kind of the channels that do have a jack. A separate check turns
 * counts of non-finite samples and light values into warnings at the controls they came from.
 * Control indexes are shared throughout: a control's number also selects its entry in the
 * description's sources.
 */
#include "voice_check.hpp"

#include <QuorbelJackVoices.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace quorbel {

namespace {

const int kMaxVoices = QuorbelJackVoices::MAX_VOICES;

// "voct.2" -> ("voct", 2); "voct.channels" -> ("voct", 0).
bool splitVoiceChannel(const std::string& channel, std::string& jack, int& voice) {
	// The size test is strict, so a bare ".channels" with no jack name before it is not taken as a
	// count. Voice 0 stands for the count from here on.
	const std::string count = ".channels";
	if (channel.size() > count.size() && channel.compare(channel.size() - count.size(), count.size(), count) == 0) {
		jack = channel.substr(0, channel.size() - count.size());
		voice = 0;
		return true;
	}
	return QuorbelJackVoices::parseVoiceChannel(channel, jack, voice);
}

// `control` indexes both the description's controls and its sources.
struct Jack {
	int control;
	bool input;
};

// The jacks by channel, as the module binds them.
std::map<std::string, std::vector<Jack>> jacksOf(const DescriptionReport& description) {
	// Several controls may share one channel. An entry is only created by adding a jack to it, so
	// no list is empty and front() is the first control in description order.
	std::map<std::string, std::vector<Jack>> jacks;
	for (size_t i = 0; i < description.controls.size(); i++) {
		const QuorbelControl& c = description.controls[i];
		if (c.type == "cvinput" || c.type == "cvoutput")
			jacks[c.channel].push_back({(int)i, c.type == "cvinput"});
	}
	return jacks;
}

bool hasJack(const std::map<std::string, std::vector<Jack>>& jacks, const std::string& name, bool input) {
	auto it = jacks.find(name);
	if (it == jacks.end())
		return false;
	for (const Jack& j : it->second)
		if (j.input == input)
			return true;
	return false;
}

// How the orchestra uses a name, gathered over its mentions and the
// channels Csound made.
struct Place {
	int line = 0, column = 0;
};

struct Use {
	bool read = false, written = false;
	Place at;       // the first mention
	Place writing;  // the first that writes it
};

std::map<std::string, Use> usesOf(const std::vector<ChannelMention>& mentions, const std::vector<ChannelInfo>& channels) {
	std::map<std::string, Use> uses;
	for (const ChannelMention& m : mentions) {
		Use& u = uses[m.name];
		u.read = u.read || m.read;
		u.written = u.written || m.written;
		if (u.at.line == 0 && m.line > 0)
			u.at = {m.line, m.column};
		if (m.written && u.writing.line == 0 && m.line > 0)
			u.writing = {m.line, m.column};
	}
	for (const ChannelInfo& c : channels) {
		Use& u = uses[c.name];
		u.read = u.read || c.input;
		u.written = u.written || c.output;
	}
	return uses;
}

// Keeps references to the description and the channels, so both must outlive it. Findings pile up
// in a member, so run() is meant for one call per object.
class VoiceChecker {
public:
	VoiceChecker(const DescriptionReport& description, const std::vector<ChannelMention>& mentions,
		const std::vector<ChannelInfo>& channels)
		: description(description), channels(channels), jacks(jacksOf(description)), uses(usesOf(mentions, channels)) {
		// A channel shared by two inputs is listed twice here; listOf drops the repeats.
		for (const auto& kv : jacks)
			for (const Jack& j : kv.second)
				(j.input ? inputNames : outputNames).push_back(kv.first);
	}

	std::vector<Finding> run() {
		for (const auto& kv : uses) {
			std::string jack;
			int voice;
			if (splitVoiceChannel(kv.first, jack, voice))
				checkName(kv.first, jack, voice, kv.second);
		}
		checkKinds();
		return findings;
	}

private:
	void add(Severity severity, const std::string& code, const Place& at, const std::string& message) {
		findings.push_back(makeFinding(severity, code, at.line, at.column, message));
	}

	// Places the finding at the control's channel text and ties it to that control, for faults
	// seen in a channel rather than at a mention.
	void addAtControl(Severity severity, const std::string& code, int control, const std::string& message) {
		const ControlSource& s = description.sources[control];
		Finding f = makeFinding(severity, code, s.line, s.columnOf("channel"), message);
		f.control = control;
		findings.push_back(f);
	}

	int jackLine(const std::string& name) const {
		auto it = jacks.find(name);
		return it == jacks.end() ? 0 : description.sources[it->second.front().control].line;
	}

	void checkName(const std::string& name, const std::string& jack, int voice, const Use& use) {
		// A channel may serve an input and an output at once, so both are asked.
		const bool isInput = hasJack(jacks, jack, true), isOutput = hasJack(jacks, jack, false);
		if (isInput || isOutput) {
			if (voice > kMaxVoices)
				add(Severity::error, "voice-out-of-range", use.at,
					"\"" + name + "\" names voice " + std::to_string(voice) + " of the jack on line " +
						std::to_string(jackLine(jack)) + ", but a cable carries at most " + std::to_string(kMaxVoices) +
						" voices, so the module never reaches it: its voices are \"" + jack + ".1\" to \"" + jack + "." +
						std::to_string(kMaxVoices) + "\"");
			else if (voice == 0 && isInput && use.written)
				add(Severity::error, "voice-count-written", use.writing.line > 0 ? use.writing : use.at,
					"the orchestra writes \"" + name + "\", but the module writes the channel count of the cable in "
					"the CV input on line " + std::to_string(jackLine(jack)) + " there every control period, so "
					"what the orchestra writes is lost: read it with chnget, and give any count of its own another "
					"name");
			return;
		}
		// With no jack of that name, a channel both read and written can be the orchestra's own,
		// and one neither read nor written has no direction to judge by. Past this line exactly
		// one flag is set.
		if (voice > kMaxVoices || use.read == use.written)
			return;
		// Read and never written: nothing fills it. Written and never read:
		// nothing hears it.
		const std::vector<std::string>& candidates = use.read ? inputNames : outputNames;
		std::string message = "the orchestra " + std::string(use.read ? "reads" : "writes") + " \"" + name + "\", " +
			(voice == 0 ? "the channel count" : "voice " + std::to_string(voice)) + " of a jack bound to \"" + jack +
			"\", but no " + (use.read ? "cvinput" : "cvoutput") + " has that channel, so " +
			(use.read ? "it stays 0" : "it goes nowhere");
		const std::string near = nearestWord(jack, candidates);
		// The suffix is kept: for "vcot.2" with "voct" near, the suggestion is "voct.2".
		if (!near.empty())
			message += "; did you mean the jack \"" + near + "\" (\"" + near + name.substr(jack.size()) + "\")?";
		else if (!candidates.empty())
			message += "; the " + std::string(use.read ? "inputs" : "outputs") + " are " + listOf(candidates);
		add(Severity::warning, "voice-without-jack", use.at, message);
	}

	static std::string listOf(std::vector<std::string> names) {
		// Sorting must come first, as unique only drops neighbours. The names b, a, b, c come out
		// as "a", "b" and "c".
		std::sort(names.begin(), names.end());
		names.erase(std::unique(names.begin(), names.end()), names.end());
		std::string text;
		for (size_t i = 0; i < names.size(); i++)
			text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + ("\"" + names[i] + "\"");
		return text;
	}

	// A voice must be an audio channel and a count a control channel, or the
	// module cannot bind it.
	void checkKinds() {
		std::set<std::string> reported;
		for (const ChannelInfo& c : channels) {
			// The insert stands last, so a name is marked only once it has passed the other tests,
			// and its first entry alone decides.
			std::string jack;
			int voice;
			if (!splitVoiceChannel(c.name, jack, voice) || voice > kMaxVoices || !jacks.count(jack) ||
				!reported.insert(c.name).second)
				continue;
			const std::string wanted = voice == 0 ? "control" : "audio";
			if (c.kind == wanted)
				continue;
			const Jack& j = jacks.at(jack).front();
			const std::string what = voice == 0 ? "the channel count of this " + controlNoun(j.input ? "cvinput" : "cvoutput")
												: "voice " + std::to_string(voice) + " of this " +
					controlNoun(j.input ? "cvinput" : "cvoutput");
			// Csound's chn opcodes take mode 1 for input and 2 for output, seen from the
			// orchestra.
			const std::string mode = j.input ? "1" : "2";
			addAtControl(Severity::error, "channel-kind", j.control,
				"Csound cannot give \"" + c.name + "\" as a" + (wanted == "audio" ? "n " : " ") + wanted +
					" channel: the orchestra makes it a" + (c.kind == "audio" ? "n " : " ") + c.kind + " channel, so " +
					what + " does not reach it; declare it with " + (voice == 0 ? "chn_k" : "chn_a") + " \"" + c.name +
					"\", " + mode);
		}
	}

	const DescriptionReport& description;
	const std::vector<ChannelInfo>& channels;
	std::map<std::string, std::vector<Jack>> jacks;
	std::map<std::string, Use> uses;
	std::vector<std::string> inputNames, outputNames;
	std::vector<Finding> findings;
};

} // namespace

// The voice is not held to the maximum here, unlike in isVoiceChannelOf.
bool looksLikeVoiceChannel(const std::string& channel, std::string& jack) {
	int voice;
	return splitVoiceChannel(channel, jack, voice);
}

bool isVoiceChannelOf(const std::string& channel, const std::string& jack) {
	std::string name;
	int voice;
	// The count channel passes too, as its voice is 0.
	return splitVoiceChannel(channel, name, voice) && name == jack && voice <= kMaxVoices;
}

std::vector<Finding> checkVoiceChannels(const DescriptionReport& description,
	const std::vector<ChannelMention>& mentions, const std::vector<ChannelInfo>& channels) {
	// The checker is a temporary that lives until run() has returned its copy of the findings, so
	// its references stay valid.
	return VoiceChecker(description, mentions, channels).run();
}

std::vector<Finding> checkNonFinite(const DescriptionReport& description, const std::vector<QuorbelHostIds>& ids,
	const NonFiniteCounts& counts) {
	std::vector<Finding> findings;
	// Controls and ids are paired by position, and the loop stops at the shorter list.
	for (size_t i = 0; i < description.controls.size() && i < ids.size(); i++) {
		const int output = ids[i].outputId, light = ids[i].lightId;
		long n = 0;
		std::string what;
		// The bounds tests skip negative ids and ids with no counter. The light is looked at only
		// when the output gave nothing, so a control gets at most one finding.
		if (output >= 0 && output < (int)counts.outputs.size() && counts.outputs[output] > 0) {
			n = counts.outputs[output];
			what = " sample" + std::string(n == 1 ? "" : "s") +
				" on this CV output; the module sends them as 0 V (in Rack a NaN on a cable would silence every "
				"filter after it for good)";
		}
		else if (light >= 0 && light < (int)counts.lights.size() && counts.lights[light] > 0) {
			n = counts.lights[light];
			what = " value" + std::string(n == 1 ? "" : "s") + " on this light; the module shows them as 0";
		}
		if (n == 0)
			continue;
		const ControlSource& s = description.sources[i];
		Finding f = makeFinding(Severity::warning, "non-finite-output", s.line, s.columnOf("channel"),
			"the first control periods the check played gave " + std::to_string(n) + " non-finite (NaN or infinite)" +
				what + "; look for a division by zero or a log of 0 in what the orchestra writes to \"" +
				description.controls[i].channel + "\"");
		f.control = (int)i;
		findings.push_back(f);
	}
	return findings;
}

} // namespace quorbel
