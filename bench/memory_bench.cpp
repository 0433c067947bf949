// What one more module costs in memory beyond Csound's own instance of its
// orchestra. For each orchestra, in a process of its own: 16 modules with
// their panels, made as the rack makes them when the user adds one, against
// 16 bare Csound instances of the same orchestra compiled alone (as the
// module compiles it), each playing a second of sound (Csound makes its
// instruments' instances as the score starts them), each set measured as
// the growth of the process's resident size and of its heap, after one of
// each has loaded what all of them share (Csound's opcode libraries, the
// panel's artwork and font). Then one more module taken apart: the module
// against its own Csound, the parameter slots' quantities (a module that
// only configures them), the panel.
#include <QuorbelCsoundSetup.hpp>
#include <QuorbelRackModule.hpp>

#include "common/host_session.hpp"
#include "staged_plugin.hpp"

#include <app/SvgPanel.hpp>
#include <jansson.h>

#include <csound/csound.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kModules = 16;
const double kGoalMB = 1.5;
const double kMB = 1024.0 * 1024.0;

void quiet(CSOUND*, int, const char*, va_list) {}

// Standard output goes nowhere while it lives: Csound's and the plug-in's
// lines would bury the table.
struct Hush {
	int null = open("/dev/null", O_WRONLY);
	quorbel::PluginMessagesTo messages{null};
	~Hush() {
		messages.finish();
		close(null);
	}
};

// The process's resident bytes and the heap's bytes in use.
struct Usage {
	double resident = 0, heap = 0;
	static Usage now() {
		Usage u;
		long pages = 0, resident = 0;
		std::ifstream statm("/proc/self/statm");
		statm >> pages >> resident;
		u.resident = (double)resident * (double)sysconf(_SC_PAGESIZE);
		const struct mallinfo2 m = mallinfo2();
		u.heap = (double)(m.uordblks + m.hblkhd);
		return u;
	}
	Usage minus(const Usage& o) const {
		Usage u;
		u.resident = resident - o.resident;
		u.heap = heap - o.heap;
		return u;
	}
};

// What `make` adds, per call, over `count` calls kept alive.
Usage perCall(int count, const std::function<void()>& make) {
	const Usage before = Usage::now();
	for (int i = 0; i < count; i++)
		make();
	const Usage after = Usage::now();
	Usage u = after.minus(before);
	u.resident /= count;
	u.heap /= count;
	return u;
}

// Csound's instance of the orchestra and nothing else, played as the module
// plays it.
struct BareCsound {
	CSOUND* csound;
	BareCsound(const std::string& path, float rate, long samples) : csound(csoundCreate(nullptr)) {
		csoundSetMessageCallback(csound, quiet);
		if (QuorbelCsoundSetup::compile(csound, path, rate) != 0)
			return;
		const long ksmps = csoundGetKsmps(csound);
		for (long n = 0; n < samples; n += ksmps)
			csoundPerformKsmps(csound);
	}
	~BareCsound() { csoundDestroy(csound); }
};

// The parameter slots as the module configures them, and nothing else.
struct SlotsOnly : rack::engine::Module {
	SlotsOnly() { config(QuorbelRackModule::MAX_PARAMETERS, 2, 2, 2); }
};

struct Orchestra {
	const char* name;
	std::string folder;  // a plug-in folder, or empty to stage `file`
	std::string file;
	std::string moreControls;  // description lines added to the file's
};

// An artwork of many shapes, as a logo or a drawn scale might be: 400 rings
// of curves.
std::string artwork() {
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\n";
	for (int i = 0; i < 400; i++) {
		const int x = 5 + (i * 7) % 90, y = 5 + (i * 13) % 90;
		svg += "<path d=\"M" + std::to_string(x) + " " + std::to_string(y) + " c 2 -3 6 -3 8 0 s 2 6 -1 8 s -6 2 -7 -1 "
			"z\" fill=\"#" + std::to_string(100 + i % 800) + "\" stroke=\"#222\" stroke-width=\"0.5\"/>\n";
	}
	return svg + "</svg>\n";
}

// The instrument with `lines` added to its description.
std::string withControls(const std::string& text, const std::string& lines) {
	const size_t end = text.find("</Quorbel>");
	return end == std::string::npos ? text : text.substr(0, end) + lines + text.substr(end);
}

void printUsage(const char* what, const Usage& u) {
	std::printf("  %-52s %8.2f MB resident, %8.2f MB heap\n", what, u.resident / kMB, u.heap / kMB);
}

bool measure(const Orchestra& o) {
	std::unique_ptr<qtest::StagedPlugin> staged;
	std::string folder = o.folder;
	if (folder.empty()) {
		staged.reset(new qtest::StagedPlugin(o.name, withControls(qtest::readFile(o.file), o.moreControls)));
		folder = staged->folder;
		qtest::writeFile(folder + "/artwork.svg", artwork());
	}
	quorbel::HostSession session;
	csoundSetDefaultMessageCallback(quiet);
	std::string error;
	bool loaded;
	{
		Hush hush;
		loaded = session.load(folder, error);
	}
	if (!loaded) {
		std::fprintf(stderr, "%s\n", error.c_str());
		return false;
	}
	const float rate = session.engine.getSampleRate();
	const long samples = (long)rate;
	const std::string csd = folder + "/" + session.plugin->slug + ".csd";
	std::vector<std::unique_ptr<BareCsound>> bare;
	std::vector<std::unique_ptr<rack::app::ModuleWidget>> panels;
	std::vector<std::unique_ptr<rack::engine::Module>> others;
	Usage csound, module, slots, alone, panel, own, saved;
	rack::math::Vec artwork;
	{
		Hush hush;
		auto addBare = [&]() { bare.emplace_back(new BareCsound(csd, rate, samples)); };
		auto addModule = [&]() {
			panels.emplace_back(rack::plugin::createModuleWithPanel(session.model));
			qtest::processSamples(*panels.back()->module, (int)samples, rate);
		};
		addBare();
		addModule();
		csound = perCall(kModules, addBare);
		module = perCall(kModules, addModule);
		slots = perCall(kModules, [&]() { others.emplace_back(new SlotsOnly); });
		// One more module, then its panel.
		rack::engine::Module* m = nullptr;
		alone = perCall(1, [&]() {
			m = session.model->createModule();
			qtest::processSamples(*m, (int)samples, rate);
			others.emplace_back(m);
		});
#if QUORBEL_HOST_RACK >= 2
		panel = perCall(1, [&]() {
			rack::app::ModuleWidget* w = session.model->createModuleWidget(m);
			others.back().release();
			panels.emplace_back(w);
		});
#else
		// Rack v1's model makes the module with its panel.
		panel = module.minus(alone);
#endif
		own = alone.minus(csound).minus(slots);
		// What Rack keeps of a module that a headless host does not: the
		// module's patch object in the undo history's entry for adding it,
		// and its panel's artwork drawn into a framebuffer image.
		std::vector<json_t*> kept;
		saved = perCall(1, [&]() { kept.push_back(panels.back()->toJson()); });
		for (json_t* j : kept)
			json_decref(j);
		for (rack::widget::Widget* w : panels.back()->children) {
			if (dynamic_cast<rack::app::SvgPanel*>(w))
				artwork = w->box.size;
		}
		panels.clear();
		others.clear();
		bare.clear();
	}
	const Usage extra = module.minus(csound);
	std::printf("\n%s, %d of each, a second of sound played:\n", o.name, kModules);
	printUsage("a bare Csound instance of the orchestra", csound);
	printUsage("a module with its panel", module);
	printUsage("the module's cost beyond its Csound", extra);
	std::printf("  goal: within %.1f MB resident of Csound's instance, %s\n", kGoalMB,
		extra.resident / kMB <= kGoalMB ? "met" : "missed");
	std::printf("  one more, taken apart (heap):\n");
	std::printf("    the module with its Csound %8.3f MB: Csound %.3f MB, %d parameter slots' quantities %.3f MB, "
				"the rest %.3f MB\n",
		alone.heap / kMB, csound.heap / kMB, QuorbelRackModule::MAX_PARAMETERS, slots.heap / kMB, own.heap / kMB);
	std::printf("    the panel and its widgets  %8.3f MB\n", panel.heap / kMB);
	// Rack draws a panel's artwork at twice the screen's density below a
	// pixel ratio of 2, into RGBA pixels.
	std::printf("  what Rack itself keeps per module, which this host does not:\n"
				"    its undo entry's copy of the module (%d parameters) %.3f MB heap; the panel's %.0f x %.0f px "
				"artwork as an image, %.2f MB at zoom 1 and %.2f MB at zoom 2\n",
		QuorbelRackModule::MAX_PARAMETERS, saved.heap / kMB, artwork.x, artwork.y, artwork.x * artwork.y * 16.0 / kMB,
		artwork.x * artwork.y * 64.0 / kMB);
	return true;
}

} // namespace

// An argument names the one orchestra to measure (Voice, Echo, Empty or Images).
int main(int argc, char** argv) {
	const std::string only = argc > 1 ? argv[1] : "";
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	std::printf("Memory per module: %d modules with their panels, made as the rack makes them, against %d bare Csound\n"
				"instances of the same orchestra compiled as the module compiles it; per instance, after one of each.\n",
		kModules, kModules);
	const std::vector<Orchestra> orchestras = {
		{"Voice", QUORBEL_STAGED_EXAMPLES "/Voice", "", ""},
		{"Echo", QUORBEL_STAGED_EXAMPLES "/Echo", "", ""},
		{"Empty", "", QUORBEL_BENCH_INSTRUMENTS "/Empty.csd", ""},
		// Four images of one artwork: each panel of the rack shows it.
		{"Images", "", QUORBEL_BENCH_INSTRUMENTS "/Empty.csd",
			"image bounds(0, 20, 60, 60), file(\"artwork.svg\")\nimage bounds(0, 90, 60, 60), file(\"artwork.svg\")\n"
			"image bounds(0, 160, 60, 60), file(\"artwork.svg\")\nimage bounds(0, 230, 60, 60), file(\"artwork.svg\")\n"},
	};
	for (const Orchestra& o : orchestras) {
		if (!only.empty() && only != o.name)
			continue;
		// A process of its own: memory freed by one orchestra's instances
		// would be reused by the next one's without showing.
		std::fflush(stdout);
		const pid_t child = fork();
		if (child == 0) {
			const bool ok = measure(o);
			std::fflush(stdout);
			_exit(ok ? 0 : 1);
		}
		int status = 0;
		if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
			return 1;
	}
	return 0;
}
