#pragma once
#include <csound/csound.hpp>

#include <cstdarg>

#include "QuorbelCompat.hpp"
#include "QuorbelControl.hpp"
#include "QuorbelParser.hpp"
#include "plugin.hpp"

// Prints every Csound message during performance to standard output.
void MessageCallback(CSOUND* csound, int attributes, const char* format, va_list valist);

// The host numbers a control was given, -1 where it has none.
struct QuorbelHostIds {
	int paramId;
	int inputId;
	int outputId;
	int lightId;
};

// One instrument in the rack: a Csound instance compiled from the plug-in's
// instrument file, with one host parameter, jack or light per control.
struct QuorbelRackModule : Module {
	// The host's parameter slots; controls beyond them get no parameter.
	static const int MAX_PARAMETERS = 1000;

	Csound* csound;
	// The Csound audio channel buffer (ksmps samples) of each CV jack, in the
	// order of cvOutputs and cvInputs. An entry is null when Csound could not
	// give that channel as an audio channel; the jack then stays at 0 V.
	MYFLT** cvOutputBuffers;
	MYFLT** cvInputBuffers;
	int ksmps;
	// 0 while the orchestra runs; anything else silences the module for good.
	int csoundStatus;
	int sampleIndex;
	float zeroDBFS;
	// 1 / 0dBFS: a division per sample costs more than the rest of the
	// sample's copying.
	double outputGain;
	int numberOfLights;
	std::vector<QuorbelControl> controls;
	std::vector<QuorbelControl> cvOutputs;
	std::vector<QuorbelControl> cvInputs;
	// One entry per control, in file order: the numbers the module gave it,
	// so tools can show them without numbering the controls again.
	std::vector<QuorbelHostIds> hostIds;

	QuorbelRackModule();
	~QuorbelRackModule() override;

	void createAndCompileCsound();
	void process(const ProcessArgs& args) override;

private:
	// Runs one performance pass, then hands the parameters to Csound and the
	// lights to the host.
	void performControlPass();
};
