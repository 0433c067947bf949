#pragma once
// One voice of a polyphonic cable, as the command line names it: a jack's
// reference (however the caller resolves jacks: a number, a channel) and
// ".c" for voice c of its cable.
#include <functional>
#include <string>
#include <vector>

namespace quorbel {

struct VoiceReference {
	std::string jack;   // the part that names the jack
	int voice = 1;      // 1 to 16
	bool given = false; // the text said ".c"
};

// Reads `text` as a jack's reference, voice 1, when `isJack` takes the whole
// of it (so a channel with a dot in its name stays itself); else as
// "JACK.c" when `isJack` takes JACK. False when neither names a jack;
// false with `error` set when the voice is outside 1 to 16.
bool resolveVoice(const std::string& text, const std::function<bool(const std::string&)>& isJack,
	VoiceReference& reference, std::string& error);

} // namespace quorbel
