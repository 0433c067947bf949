#include "live_rack.hpp"

#include "common/csound_messages.hpp"
#include "common/csound_watchdog.hpp"

#include <jansson.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <memory>

namespace quorbel::live {

namespace {
const int kWarmUpPeriods = 4;
}

std::vector<ParameterControl> parameterControls(const QuorbelRackModule& module) {
	std::vector<ParameterControl> list;
	for (size_t i = 0; i < module.controls.size() && i < module.hostIds.size(); i++) {
		if (module.hostIds[i].paramId < 0)
			continue;
		ParameterControl p;
		p.type = module.controls[i].type;
		p.channel = module.controls[i].channel;
		p.paramId = module.hostIds[i].paramId;
		list.push_back(p);
	}
	return list;
}

Carry carryValues(QuorbelRackModule& from, QuorbelRackModule& to) {
	Carry carry;
	const std::vector<ParameterControl> before = parameterControls(from), after = parameterControls(to);
	if (before == after) {
		json_t* object = from.toJson();
		// The same plug-in and model on both sides, so only a malformed
		// object could be refused, and toJson makes none.
		const bool restored = to.fromJson(object, nullptr);
		json_decref(object);
		if (restored) {
			// A patch's values go in as they are; a range the save narrowed
			// takes them to its nearest end, as a control would.
			for (const ParameterControl& p : after) {
				rack::engine::ParamQuantity* q = to.paramQuantities[p.paramId];
				if (q)
					q->setValue(to.params[p.paramId].getValue());
			}
			carry.wholeModule = true;
			carry.carried = (int)after.size();
			return carry;
		}
	}
	std::vector<bool> claimed(before.size(), false);
	for (const ParameterControl& p : after) {
		size_t match = before.size();
		for (size_t i = 0; i < before.size(); i++) {
			if (!claimed[i] && before[i] == p) {
				match = i;
				break;
			}
		}
		if (match == before.size()) {
			carry.fresh++;
			continue;
		}
		claimed[match] = true;
		const float value = from.params[before[match].paramId].getValue();
		rack::engine::ParamQuantity* q = to.paramQuantities[p.paramId];
		// Through the quantity, so a value outside the new range lands on
		// its nearest end.
		if (q)
			q->setValue(value);
		else
			to.params[p.paramId].setValue(value);
		carry.carried++;
	}
	return carry;
}

bool compiled(const QuorbelRackModule& module) {
	return module.csoundStatus == 0 && module.ksmps > 0;
}

// ---- FileWatch ------------------------------------------------------------

FileWatch::FileWatch(const std::string& path) : file(path) {
	loaded = seen = read();
}

FileWatch::Stamp FileWatch::read() const {
	Stamp s;
	struct stat st;
	if (::stat(file.c_str(), &st) == 0) {
		s.exists = true;
		s.mtime = (int64_t)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
		s.size = (uintmax_t)st.st_size;
	}
	return s;
}

bool FileWatch::poll() {
	const Stamp now = read();
	const bool settled = now == seen;
	seen = now;
	// A file that went away (an editor's save by rename, caught halfway)
	// is no instrument: wait for it to come back.
	if (!settled || !now.exists || now == loaded)
		return false;
	loaded = now;
	return true;
}

// ---- LiveRack -------------------------------------------------------------

LiveRack::LiveRack(HostSession& session, AudioEngine& audio) : session(session), audio(audio) {}

LiveRack::~LiveRack() {
	shutdown();
}

QuorbelRackModule* LiveRack::module() const {
	return shown ? asQuorbelModule(shown->module) : nullptr;
}

rack::app::ModuleWidget* LiveRack::create(std::string& error) {
	// Here, on the window's thread, an orchestra that never returns ends
	// the session: tryOnItsOwn saw a reload's compile end before.
	CsoundStep step("compiling the instrument");
	rack::app::ModuleWidget* panel = rack::plugin::createModuleWithPanel(session.model);
	QuorbelRackModule* m = panel ? asQuorbelModule(panel->module) : nullptr;
	if (!m) {
		delete panel;
		error = session.model->slug + " is not a Quorbel Rack module";
		return nullptr;
	}
	m->id = 0;
	for (int i = 0; i < connectedInputs && i < (int)m->inputs.size(); i++)
		m->inputs[i].channels = 1;
	for (const PatchedInput& p : patchedInputs) {
		if (p.input < (int)m->inputs.size())
			m->inputs[p.input].channels = (uint8_t)p.channels;
	}
	// The outputs the sound card plays are patched: Rack counts the channels
	// of a patched output only.
	for (size_t o = 0; o < m->outputs.size() && o < 2; o++)
		m->outputs[o].channels = 1;
	if (prepare)
		prepare(*m);
	step.rename("playing the instrument's first control periods");
	step.attach(m->csound ? m->csound->GetCsound() : nullptr);
	warmUp(*m);
	return panel;
}

// Csound gives an instrument its memory in the first control periods it
// plays. Played here, on this thread, the audio thread only ever meets a
// module that has it already; the instrument starts a few milliseconds
// early, which nobody hears.
void LiveRack::warmUp(QuorbelRackModule& m) {
	if (!compiled(m))
		return;
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = session.engine.getSampleRate();
	args.sampleTime = session.engine.getSampleTime();
	for (int i = 0; i < kWarmUpPeriods * m.ksmps + 1; i++)
		m.process(args);
}

void LiveRack::setSampleRate(float rate) {
	if (rate == session.engine.getSampleRate())
		return;
	session.engine.setSampleRate(rate);
	if (QuorbelRackModule* m = module()) {
		shownCompiled = compiled(*m);
		warmUp(*m);
	}
}

bool LiveRack::build(std::string& error) {
	rack::app::ModuleWidget* panel = create(error);
	if (!panel)
		return false;
	shown.reset(panel);
	shownCompiled = compiled(*module());
	audio.start(panel->module);
	return true;
}

namespace {

class Unheard : public CsoundListener {
	void heard(int, const std::string&) override {}
};

void unheard(CSOUND*, int, const char*, va_list) {}

} // namespace

bool LiveRack::tryOnItsOwn(CsoundHang& hang) {
	rack::plugin::Model* model = session.model;
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = session.engine.getSampleRate();
	args.sampleTime = session.engine.getSampleTime();
	// What the work uses it owns: it may outlive this call.
	return runOrAbandon(
		"compiling the saved instrument",
		[model, args](CsoundStep& step) {
			Unheard quiet;
			ListenToCsound listen(quiet);
			std::unique_ptr<rack::engine::Module> owner(model->createModule());
			QuorbelRackModule* m = asQuorbelModule(owner.get());
			if (!m || !compiled(*m))
				return;
			m->csound->SetMessageCallback(unheard);
			step.rename("playing the saved instrument's first control periods");
			step.attach(m->csound->GetCsound());
			for (int i = 0; i < kWarmUpPeriods * m->ksmps + 1; i++) {
				m->process(args);
				step.beat();
			}
			// The engine goes with the module, before the step.
			step.attach(nullptr);
		},
		hang);
}

LiveRack::Reload LiveRack::reload() {
	Reload r;
	std::string error;
	std::unique_ptr<rack::app::ModuleWidget> next(create(error));
	if (!next) {
		r.message = error;
		return r;
	}
	QuorbelRackModule* before = module();
	QuorbelRackModule* after = asQuorbelModule(next->module);
	r.built = true;
	r.compiled = compiled(*after);
	shownCompiled = r.compiled;
	if (before)
		r.carry = carryValues(*before, *after);

	// The old panel goes as it would from the rack: a drag on it ends, and
	// nothing of it stays hovered or selected.
	// (The root is the panel itself, or a window's scene holding it.)
	rack::event::State* state = APP ? APP->event : nullptr;
	if (state && shown) {
		state->setDragged(NULL, state->dragButton);
		state->setHovered(NULL);
		state->setSelected(NULL);
		state->lastClickedWidget = NULL;
		if (state->rootWidget == shown.get())
			state->rootWidget = next.get();
	}

	rack::engine::Module* never = audio.offer(next->module);
	retire(std::move(shown));
	shown = std::move(next);
	// A module queued by an earlier reload and overtaken by this one never
	// reached the audio thread: its panel can go at once.
	if (never) {
		auto it = std::find_if(leaving.begin(), leaving.end(),
			[&](const std::unique_ptr<rack::app::ModuleWidget>& p) { return p->module == never; });
		if (it != leaving.end())
			leaving.erase(it);
	}
	reloadCount++;
	return r;
}

void LiveRack::retire(std::unique_ptr<rack::app::ModuleWidget> panel) {
	if (panel)
		leaving.push_back(std::move(panel));
}

void LiveRack::collect() {
	while (rack::engine::Module* gone = audio.takeRetired()) {
		auto it = std::find_if(leaving.begin(), leaving.end(),
			[&](const std::unique_ptr<rack::app::ModuleWidget>& p) { return p->module == gone; });
		if (it != leaving.end())
			leaving.erase(it);
	}
}

void LiveRack::shutdown() {
	if (stopped)
		return;
	stopped = true;
	audio.stop();
	audio.takeRetired();
	leaving.clear();
}

} // namespace quorbel::live
