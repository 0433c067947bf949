/*
 * Describes an instrument's controls, channels and jack voices as JSON or as text tables. Channels
 * are listed from a compiled Csound instance, either a temporary one made here or one the caller
 * holds. jackVoices() looks up each control's channel among those names, and its result feeds the
 * JSON writer and the voices table. Controls, host ids and voices are parallel lists matched by
 * index, so they must keep the same order.
 */
#include "module_report.hpp"

#include <QuorbelCsoundSetup.hpp>
#include <csound/csound.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace quorbel {

namespace {

// Installed as Csound's message callback, it discards the text that Csound would otherwise print
// while compiling.
void silent(CSOUND*, int, const char*, va_list) {}

// A negative id means that the control has no such port, shown as a dash.
std::string idText(int id) {
	return id < 0 ? "-" : std::to_string(id);
}

} // namespace

// Works in a Csound instance of its own, destroyed before returning. `result` is left empty when
// the instance cannot be created or the orchestra does not compile.
bool declaredChannels(const std::string& instrumentPath, std::vector<ChannelInfo>& result, bool firstPass) {
	result.clear();
	CSOUND* cs = csoundCreate(nullptr);
	if (!cs)
		return false;
	csoundSetMessageCallback(cs, silent);
	// The rate changes no channel, so the orchestra's own serves.
	const bool compiled = QuorbelCsoundSetup::compile(cs, instrumentPath, 0.f) == 0;
	if (compiled) {
		// Channels that an instrument creates when it starts exist only after a control period has
		// run, so this pass adds them to the list.
		if (firstPass)
			csoundPerformKsmps(cs);
		result = channelsOf(cs);
	}
	csoundDestroy(cs);
	return compiled;
}

std::vector<ChannelInfo> channelsOf(CSOUND* cs) {
	std::vector<ChannelInfo> result;
	controlChannelInfo_t* list = nullptr;
	const int n = csoundListChannels(cs, &list);
	// A negative count, which reports an error, runs the loop zero times, just as an empty list
	// does.
	for (int i = 0; i < n && list; i++) {
		ChannelInfo info;
		info.name = list[i].name ? list[i].name : "";
		info.kind = channelKind(list[i].type);
		// The type packs the kind and the direction flags into one number; a channel can be both
		// input and output.
		info.input = (list[i].type & CSOUND_INPUT_CHANNEL) != 0;
		info.output = (list[i].type & CSOUND_OUTPUT_CHANNEL) != 0;
		result.push_back(info);
	}
	// Csound allocated the list, so it has to be given back through Csound, and only after the
	// entries have been read.
	if (list)
		csoundDeleteChannelList(cs, list);
	return result;
}

std::string channelKind(int type) {
	// The mask strips the direction flags, which would otherwise keep a control channel marked as
	// input from matching its case.
	switch (type & CSOUND_CHANNEL_TYPE_MASK) {
		case CSOUND_CONTROL_CHANNEL: return "control";
		case CSOUND_AUDIO_CHANNEL: return "audio";
		case CSOUND_STRING_CHANNEL: return "string";
		case CSOUND_PVS_CHANNEL: return "pvs";
		default: return "other";
	}
}

std::vector<std::string> colourBytes(const NVGcolor& c) {
	std::vector<std::string> out;
	for (int i = 0; i < 4; i++) {
		float v = c.rgba[i] * 255.f;
		// 0.5 becomes 127.5 and rounds to 128. A value that is not finite counts as 0, and the
		// next line limits the rest to 0 to 255.
		long b = std::isfinite(v) ? std::lround(v) : 0;
		out.push_back(std::to_string(b < 0 ? 0 : b > 255 ? 255 : b));
	}
	return out;
}

// Without `ids` the four id keys are still written, as null; without `voices` that key is left
// out. The writer must stand where a value may come.
void writeControl(JsonWriter& w, const QuorbelControl& c, const QuorbelHostIds* ids,
	const QuorbelJackVoices* voices) {
	w.beginObject();
	w.key("type").value(c.type);
	std::vector<std::string> bounds;
	for (int b : c.bounds)
		bounds.push_back(std::to_string(b));
	w.key("bounds").inlineArray(bounds);
	std::vector<std::string> range;
	// inlineArray() takes finished text, so the floats are formatted here, in the same way as
	// value() does it.
	for (float r : c.range)
		range.push_back(shortestFloat(r));
	w.key("range").inlineArray(range);
	w.key("width").value(c.width);
	w.key("height").value(c.height);
	w.key("corners").value(c.corners);
	w.key("value").value(c.value);
	w.key("channel").value(c.channel);
	w.key("caption").value(c.caption);
	w.key("textItems").beginArray();
	for (const std::string& t : c.textItems)
		w.value(t);
	w.endArray();
	w.key("isParameter").value(c.isParameter);
	w.key("isLight").value(c.isLight);
	w.key("file").value(c.file);
	w.key("colour").inlineArray(colourBytes(c.colour));
	w.key("trackerColour").inlineArray(colourBytes(c.trackerColour));
	w.key("outlineColour").inlineArray(colourBytes(c.outlineColour));
	w.key("fontColour").inlineArray(colourBytes(c.fontColour));
	w.key("textColour").inlineArray(colourBytes(c.textColour));
	w.key("colour0").inlineArray(colourBytes(c.colour0));
	w.key("colour1").inlineArray(colourBytes(c.colour1));
	// Writes null for a negative id, so that a reader finds the same keys on each control.
	auto id = [&](const char* name, int v) {
		w.key(name);
		if (v < 0)
			w.null();
		else
			w.value(v);
	};
	id("paramId", ids ? ids->paramId : -1);
	id("inputId", ids ? ids->inputId : -1);
	id("outputId", ids ? ids->outputId : -1);
	id("lightId", ids ? ids->lightId : -1);
	if (voices && (c.type == "cvinput" || c.type == "cvoutput")) {
		w.key("voices").beginObject();
		w.key("polyphonic").value(voices->polyphonic);
		std::vector<std::string> declared;
		for (int v = 1; v <= QuorbelJackVoices::MAX_VOICES; v++)
			if (voices->declares(v))
				declared.push_back(std::to_string(v));
		w.key("declared").inlineArray(declared);
		w.key("countChannel").value(voices->countChannel);
		w.endObject();
	}
	w.endObject();
}

std::vector<QuorbelJackVoices> jackVoices(const std::vector<QuorbelControl>& controls,
	const std::vector<ChannelInfo>& channels) {
	// Only the names carry information: each value is 0, and a name listed twice becomes one
	// entry.
	std::map<std::string, int> names;
	for (const ChannelInfo& c : channels)
		names[c.name] = 0;
	std::vector<QuorbelJackVoices> voices;
	// Controls that are no jacks get an entry too, which keeps the result in step with `controls`.
	for (const QuorbelControl& c : controls)
		voices.push_back(QuorbelJackVoices::find(names, c.channel));
	return voices;
}

namespace {

// "1-4, 6" for the voices a jack declares.
std::string voiceRanges(const QuorbelJackVoices& v) {
	std::string text;
	for (int c = 1; c <= QuorbelJackVoices::MAX_VOICES; c++) {
		if (!v.declares(c))
			continue;
		int last = c;
		// With voices 1 to 4 and 6 declared, the run from 1 extends to 4 and gives \"1-4\"; the
		// outer loop then goes on at 5, skips it and adds \", 6\".
		while (v.declares(last + 1))
			last++;
		text += (text.empty() ? "" : ", ") + std::to_string(c) + (last > c ? "-" + std::to_string(last) : "");
		// Continues from the end of the run, otherwise voice 2 would start a range of its own.
		c = last;
	}
	return text;
}

} // namespace

std::string voicesTable(const std::vector<QuorbelControl>& controls, const std::vector<QuorbelHostIds>& ids,
	const std::vector<QuorbelJackVoices>& voices) {
	std::string out;
	// Stops at the end of the shortest list, so a missing id or voice entry drops the control from
	// the table.
	for (size_t i = 0; i < controls.size() && i < ids.size() && i < voices.size(); i++) {
		const QuorbelJackVoices& v = voices[i];
		const bool input = ids[i].inputId >= 0;
		// Controls with neither an input nor an output id are passed over, and so are jacks that
		// are not polyphonic. A control with both ids is listed as an input.
		if (!v.polyphonic || (!input && ids[i].outputId < 0))
			continue;
		const std::string ranges = voiceRanges(v);
		out += std::string(input ? "input " : "output ") + std::to_string(input ? ids[i].inputId : ids[i].outputId) +
			" " + jsonString(controls[i].channel) + ": polyphonic, voices " + (ranges.empty() ? "none" : ranges) +
			(v.countChannel ? ", count in " + jsonString(QuorbelJackVoices::countChannelOf(controls[i].channel))
							: ", count from its voices") +
			"\n";
	}
	return out;
}

std::string controlTable(const QuorbelRackModule& module) {
	std::ostringstream out;
	char line[512];
	std::snprintf(line, sizeof(line), "%4s  %-10s %-20s %-16s %-28s %8s  %-5s %-3s %-3s %-3s  %s\n", "#", "type",
		"bounds", "channel", "range (min max default skew step)", "value", "param", "in", "out", "lit", "text");
	out << line;
	for (size_t i = 0; i < module.controls.size(); i++) {
		const QuorbelControl& c = module.controls[i];
		// A control beyond the end of hostIds is still listed, with dashes for its ids.
		const QuorbelHostIds* ids = i < module.hostIds.size() ? &module.hostIds[i] : nullptr;
		std::string bounds = std::to_string(c.bounds[0]) + "," + std::to_string(c.bounds[1]) + "," +
			std::to_string(c.bounds[2]) + "," + std::to_string(c.bounds[3]);
		std::string range;
		for (float r : c.range)
			range += (range.empty() ? "" : " ") + shortestFloat(r);
		std::string text;
		for (const std::string& t : c.textItems)
			text += (text.empty() ? "" : ", ") + jsonString(t);
		if (!c.file.empty())
			text += (text.empty() ? "file " : "; file ") + jsonString(c.file);
		// The widths only pad, so type and channel are cut by hand to keep the columns aligned.
		// snprintf cuts the whole line to the buffer, and the temporary strings behind c_str()
		// live until the call returns.
		std::snprintf(line, sizeof(line), "%4zu  %-10s %-20s %-16s %-28s %8s  %-5s %-3s %-3s %-3s  ", i,
			c.type.substr(0, 10).c_str(), bounds.c_str(), jsonString(c.channel).substr(0, 16).c_str(), range.c_str(),
			shortestFloat(c.value).c_str(), idText(ids ? ids->paramId : -1).c_str(),
			idText(ids ? ids->inputId : -1).c_str(), idText(ids ? ids->outputId : -1).c_str(),
			idText(ids ? ids->lightId : -1).c_str());
		// The text column is unbounded, so it bypasses the fixed buffer and is cut to 200 bytes
		// here.
		out << line << text.substr(0, 200) << "\n";
	}
	return out.str();
}

} // namespace quorbel
