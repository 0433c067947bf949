/*
 * Maps tag names to numbers and back, through one table that both functions share.
 */
#include <tag.hpp>

#include <cctype>

namespace rack {
namespace tag {

// A tag's id is its row number, and the first name in a row is the one getTag returns, so each row
// needs a name and reordering rows changes ids. The Rack 2 row comes last, which keeps the other
// ids equal in both builds.
const std::vector<std::vector<std::string>> tagAliases = {
	{"Arpeggiator"},
	{"Attenuator"},
	{"Blank"},
	{"Chorus"},
	{"Clock generator", "Clock"},
	{"Clock modulator"},
	{"Compressor"},
	{"Controller"},
	{"Delay"},
	{"Digital"},
	{"Distortion"},
	{"Drum", "Drums", "Percussion"},
	{"Dual"},
	{"Dynamics"},
	{"Effect"},
	{"Envelope follower"},
	{"Envelope generator"},
	{"Equalizer", "EQ"},
	{"Expander"},
	{"External"},
	{"Filter", "VCF", "Voltage controlled filter"},
	{"Flanger"},
	{"Function generator"},
	{"Granular"},
	{"Hardware clone", "Hardware"},
	{"Limiter"},
	{"Logic"},
	{"Low-frequency oscillator", "LFO", "Low frequency oscillator"},
	{"Low-pass gate", "Low pass gate", "Lowpass gate"},
	{"MIDI"},
	{"Mixer"},
	{"Multiple"},
	{"Noise"},
	{"Oscillator", "VCO", "Voltage controlled oscillator"},
	{"Panning", "Pan"},
	{"Phaser"},
	{"Physical modeling"},
	{"Polyphonic", "Poly"},
	{"Quad"},
	{"Quantizer"},
	{"Random"},
	{"Recording"},
	{"Reverb"},
	{"Ring modulator"},
	{"Sample and hold", "S&H", "Sample & hold"},
	{"Sampler"},
	{"Sequencer"},
	{"Slew limiter"},
	{"Switch"},
	{"Synth voice"},
	{"Tuner"},
	{"Utility"},
	{"Visual"},
	{"Vocoder"},
	{"Voltage-controlled amplifier", "Amplifier", "VCA", "Voltage controlled amplifier"},
	{"Waveshaper"},
#if QUORBEL_HOST_RACK >= 2
	{"Speech"},
#endif
};

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		// tolower takes only unsigned char values and EOF, so a negative char must be converted
		// first.
		if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
			return false;
	}
	return true;
}

} // namespace

// The first matching row wins. "clock" matches an alias in the fifth row and gives 4, and
// getTag(4) gives "Clock generator". An unknown name gives -1, which must not be passed to getTag.
int findId(const std::string& tag) {
	for (size_t tagId = 0; tagId < tagAliases.size(); tagId++) {
		for (const std::string& alias : tagAliases[tagId]) {
			if (sameIgnoringCase(alias, tag))
				return (int)tagId;
		}
	}
	return -1;
}

std::string getTag(int tagId) {
	assert(tagId >= 0 && tagId < (int)tagAliases.size());
	return tagAliases[tagId][0];
}

} // namespace tag
} // namespace rack
