/*
 * Splits a command-line cable reference at its last dot into a jack and a voice, after first
 * trying the whole text as a jack.
 */
#include "jack_voices.hpp"

#include <QuorbelJackVoices.hpp>

namespace quorbel {

bool resolveVoice(const std::string& text, const std::function<bool(const std::string&)>& isJack,
	VoiceReference& reference, std::string& error) {
	reference = VoiceReference();
	if (isJack(text)) {
		reference.jack = text;
		return true;
	}
	std::string jack;
	int voice;
	const size_t dot = text.rfind('.');
	const std::string number = dot == std::string::npos ? "" : text.substr(dot + 1);
	// Failing here leaves `error` as it was, which tells a text that names no jack from a known
	// jack with a voice out of range.
	if (dot == std::string::npos || number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
		!isJack(text.substr(0, dot)))
		return false;
	if (!QuorbelJackVoices::parseVoiceChannel(text, jack, voice) || voice > QuorbelJackVoices::MAX_VOICES) {
		error = text + ": a cable carries voices 1 to " + std::to_string(QuorbelJackVoices::MAX_VOICES) +
			", written without leading zeros";
		return false;
	}
	reference.jack = jack;
	reference.voice = voice;
	reference.given = true;
	return true;
}

} // namespace quorbel
