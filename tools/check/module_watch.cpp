#include "module_watch.hpp"

#include "common/csound_watchdog.hpp"
#include "common/host_session.hpp"

#include <QuorbelRackModule.hpp>

#include <cstdio>

namespace quorbel {

namespace {

NonFiniteCounts nonFiniteOf(const QuorbelRackModule& module) {
	NonFiniteCounts counts;
	for (size_t o = 0; o < module.outputs.size(); o++) {
		long n = 0;
		for (int v = 1; v <= QuorbelJackVoices::MAX_VOICES; v++)
			n += module.nonFiniteSamples((int)o, v);
		counts.outputs.push_back(n);
	}
	counts.lights.assign(module.lights.size(), 0);
	for (const QuorbelControlChannel& c : module.controlChannels)
		if (c.isLight && c.hostId >= 0 && c.hostId < (int)counts.lights.size())
			counts.lights[c.hostId] += c.nonFinite;
	return counts;
}

} // namespace

ModuleWatch::ModuleWatch(bool echo) : echo(echo), transcript(&record_.compiling) {
	listening.reset(new ListenToCsound(*this));
}

ModuleWatch::~ModuleWatch() {
	if (module)
		finish();
}

void ModuleWatch::made(rack::engine::Module* made) {
	module = asQuorbelModule(made);
	record_.made = module != nullptr;
	record_.compiled = module && module->csoundStatus == 0 && module->ksmps > 0;
	transcript = &record_.starting;
	if (!record_.compiled) {
		finish();
		return;
	}
	record_.channels = channelsOf(module->csound->GetCsound());
	remaining_ = 2L * module->ksmps + 1;
	// The module's own callback prints; the watch's hears, and prints the
	// same when it echoes.
	module->csound->SetMessageCallback(toolCsoundMessage);
}

void ModuleWatch::played(long n) {
	remaining_ -= n;
	if (remaining_ <= 0 && module) {
		recordPlayed();
		finish();
	}
}

void ModuleWatch::playRest(float sampleRate, CsoundStep* step) {
	if (remaining_ <= 0 || !module)
		return;
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = sampleRate;
	args.sampleTime = 1.f / sampleRate;
	for (; remaining_ > 0; remaining_--) {
		module->process(args);
		if (step)
			step->beat();
	}
	recordPlayed();
	finish();
}

void ModuleWatch::recordPlayed() {
	record_.played = channelsOf(module->csound->GetCsound());
	record_.ids = module->hostIds;
	record_.nonFinite = nonFiniteOf(*module);
}

// The record is whole. An echoing watch hands the module back to a callback
// that prints as its own does; a silent one keeps hearing, so that what
// Csound says as the module goes is not printed either.
void ModuleWatch::finish() {
	remaining_ = 0;
	transcript = nullptr;
	if (echo) {
		if (module)
			module->csound->SetMessageCallback(plainCsoundMessage);
		listening.reset();
	}
	module = nullptr;
}

void ModuleWatch::heard(int, const std::string& text) {
	if (transcript)
		*transcript += text;
	if (!echo)
		return;
	if (transcript == &record_.compiling) {
		printToolCsoundMessage(text);
	}
	else {
		std::fwrite(text.data(), 1, text.size(), stdout);
	}
}

} // namespace quorbel
