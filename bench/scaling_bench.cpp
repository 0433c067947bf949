// How the readers' cost grows with their input: each kind of large input is
// timed at n, 10 n and 100 n, rounds interleaved, and each tenfold step's
// time ratio is printed beside the ratio n log n would allow. Even a single
// pass over the bytes grows faster than tenfold at these sizes, as the input
// leaves one cache level after another and its buffers the allocator's pools,
// so the allowance is taken from such a pass over the same bytes, timed in the
// same rounds: the baseline.
#include "QuorbelParser.hpp"
#include "bench_util.hpp"
#include "common/patch_file.hpp"
#include "common/signals.hpp"
#include "nanosvg.h"

#include <jansson.h>
#include <plugin/loader.hpp>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each timed function stores a result here; being volatile, the store must happen, so the compiler
// cannot drop the work that leads to it.
volatile size_t sink;

// The work to time on one input, and the input's size in bytes.
struct Work {
	// The function holds its own input, built beforehand, so that making the input is not timed.
	// The byte count sets the size of the baseline pass it is compared with.
	std::function<void()> run;
	size_t bytes;
};

// One kind of input: `make(n)` builds the input of size n.
struct Family {
	const char* name;
	const char* unit;
	// The smallest of three sizes: 100 here means runs at 100, 1000 and 10 000.
	long n;
	std::function<Work(long n)> make;
};

// The baseline: the least any reader of the bytes does, reading them line by
// line (into a string that grows as it reads) and keeping a copy of each.
std::function<void()> linearPass(size_t bytes) {
	// Shared, so that copies of the returned function do not copy the bytes. They hold no newline,
	// so getline takes them all as one line and the string grows to the full size.
	std::shared_ptr<std::string> input(new std::string(bytes, 'x'));
	return [input] {
		std::istringstream in(*input);
		std::string line;
		size_t kept = 0;
		while (std::getline(in, line)) {
			std::string copy(line);
			// Counts a letter that never occurs, which adds 0 but makes the pass read every byte
			// of the copy.
			kept += size_t(std::count(copy.begin(), copy.end(), 'y'));
		}
		sink = kept;
	};
}

// ---- the description reader --------------------------------------------------

void readDescription(const std::string& text) {
	std::istringstream in(text);
	std::vector<QuorbelControl> controls = QuorbelParser::readControls(in, "bench.csd");
	// The two questions asked of the finished list are timed along with the parse, so growth worse
	// than linear in them shows as well.
	sink = controls.size() + QuorbelParser::getNumberOfControlChannels(controls) +
		QuorbelParser::getAudioChannels(controls, "cvinput").size();
}

Work reading(std::string text) {
	// The text is copied into the function rather than moved: a braced list is evaluated from left
	// to right, and a move would empty the string before its size is read.
	return {[text] { readDescription(text); }, text.size()};
}

std::string manyControls(long n) {
	static const char* const kinds[] = {"rslider", "button", "checkbox", "combobox", "label", "light", "cvinput",
		"cvoutput", "groupbox", "image"};
	std::string d = "<Quorbel>\nform size(600, 380), caption(\"Many\"), colour(30, 30, 40)\n";
	for (long i = 0; i < n; i++) {
		const std::string k = kinds[i % 10];
		d += k + " bounds(" + std::to_string(i % 600) + ", " + std::to_string(i % 380) + ", 55, 55), channel(\"c" +
			std::to_string(i) + "\"), text(\"one\", \"two\"), range(0, 1, 0.5, 1, 0.01), value(0.5), colour(1, 2, 3)\n";
	}
	return d + "</Quorbel>\n";
}

// Three strings of n characters on a single line, with the colour behind them, so a reader that
// starts again from the front of the line for each character or attribute pays for all of it each
// time.
std::string longLine(long n) {
	return "<Quorbel>\nlabel bounds(0, 0, 10, 10), caption(\"" + std::string(n, 'c') + "\"), text(\"" +
		std::string(n, 't') + "\"), channel(\"" + std::string(n, 'h') + "\"), colour(1, 2, 3)\n</Quorbel>\n";
}

// For n = 3 the list reads text("item0", "item1", "item2").
std::string longItemList(long n) {
	std::string items;
	for (long i = 0; i < n; i++)
		items += (i ? ", \"item" : "\"item") + std::to_string(i) + "\"";
	return "<Quorbel>\ncombobox bounds(0, 0, 80, 20), channel(\"pick\"), text(" + items + ")\n</Quorbel>\n";
}

// Digits the number readings go through one by one.
std::string longNumbers(long n) {
	// One run of digits is a fraction, the other two are whole numbers. At 1000 digits and more
	// those exceed even a double's range, which ends near 309 digits, so the reading also goes
	// through its overflow handling.
	return "<Quorbel>\nrslider bounds(0, 0, 50, 50), channel(\"a\"), range(0, 1, 0." + std::string(n, '3') +
		"), value(" + std::string(n, '7') + "), colour(" + std::string(n, '2') + ", 1, 1)\n</Quorbel>\n";
}

// ---- the SVG parser ----------------------------------------------------------

Work parsing(std::string svg) {
	// nsvgParse writes into the text it is given and needs a closing null, so every call gets a
	// fresh copy. That copy is timed too, but grows only linearly.
	return {[svg] {
		std::vector<char> copy(svg.begin(), svg.end());
		copy.push_back('\0');
		NSVGimage* image = nsvgParse(copy.data(), "px", 75.f);
		size_t shapes = 0;
		// A null image counts as no shapes.
		for (NSVGshape* s = image ? image->shapes : nullptr; s; s = s->next)
			shapes++;
		sink = shapes;
		nsvgDelete(image);
	}, svg.size()};
}

std::string svgOf(const std::string& body) {
	return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"380\">" + body + "</svg>";
}

std::string manyElements(long n) {
	std::string body;
	for (long i = 0; i < n; i++)
		body += "<rect x=\"" + std::to_string(i % 600) + "\" y=\"3\" width=\"5\" height=\"5\" fill=\"#123456\"/>";
	return svgOf(body);
}

// Every level has a fill and a transform of its own, so each brings attributes to handle as well
// as a state to keep. The one rectangle sits at the innermost level, under all n groups.
std::string deepNesting(long n) {
	std::string body;
	for (long i = 0; i < n; i++)
		body += "<g fill=\"red\" transform=\"translate(0.001 0)\">";
	body += "<rect width=\"5\" height=\"5\"/>";
	for (long i = 0; i < n; i++)
		body += "</g>";
	return svgOf(body);
}

std::string manyPathPoints(long n) {
	std::string d = "M0 0";
	// The coordinates wrap at 600 and 380, so the points stay within the image however many there
	// are.
	for (long i = 0; i < n; i++)
		d += " L" + std::to_string(i % 600) + " " + std::to_string((i * 7) % 380);
	return svgOf("<path d=\"" + d + " Z\" fill=\"red\" stroke=\"black\"/>");
}

std::string manyPolygonPoints(long n) {
	std::string points;
	for (long i = 0; i < n; i++)
		points += std::to_string(i % 600) + "," + std::to_string((i * 7) % 380) + " ";
	return svgOf("<polygon points=\"" + points + "\" fill=\"red\"/>");
}

// Each rectangle names a different gradient. Finding it by walking a list would take about n * n /
// 2 steps in all, 50 million at n = 10 000.
std::string manyGradients(long n) {
	std::string defs = "<defs>", shapes;
	for (long i = 0; i < n; i++) {
		const std::string id = "g" + std::to_string(i);
		defs += "<linearGradient id=\"" + id + "\"><stop offset=\"0\" stop-color=\"red\"/>"
			"<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
		shapes += "<rect width=\"5\" height=\"5\" fill=\"url(#" + id + ")\"/>";
	}
	return svgOf(defs + "</defs>" + shapes);
}

// Only g0 has stops and the rectangle uses the last gradient, so its colours lie at the far end of
// the chain: for n = 3, from g2 over g1 to g0.
std::string gradientChain(long n) {
	std::string defs = "<defs><linearGradient id=\"g0\"><stop offset=\"0\" stop-color=\"red\"/>"
		"<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";
	for (long i = 1; i < n; i++)
		defs += "<linearGradient id=\"g" + std::to_string(i) + "\" href=\"#g" + std::to_string(i - 1) + "\"/>";
	return svgOf(defs + "</defs><rect width=\"5\" height=\"5\" fill=\"url(#g" + std::to_string(n - 1) + ")\"/>");
}

std::string manyStops(long n) {
	std::string stops;
	// Offsets rise from 0 to just under 1. to_string keeps six decimals, enough to tell the steps
	// of 0.0001 at n = 10 000 apart.
	for (long i = 0; i < n; i++)
		stops += "<stop offset=\"" + std::to_string(double(i) / double(n)) + "\" stop-color=\"#" +
			(i % 2 ? "ff0000" : "0000ff") + "\"/>";
	return svgOf("<defs><linearGradient id=\"g\">" + stops + "</linearGradient></defs>"
		"<rect width=\"5\" height=\"5\" fill=\"url(#g)\"/>");
}

// Relative arcs with radii 5 and 4, turned by 30 degrees, each ending 10 to the right and 0 to 2
// down; the large-arc flag alternates, so both ways round are taken.
std::string manyArcs(long n) {
	std::string d = "M0 0";
	for (long i = 0; i < n; i++)
		d += " a5 4 30 " + std::to_string(i % 2) + " 1 10 " + std::to_string(i % 3);
	return svgOf("<path d=\"" + d + "\" stroke=\"black\"/>");
}

// The same two properties over and over, each overriding its earlier value, so the work grows
// while the resulting style does not.
std::string longStyleAttribute(long n) {
	std::string style;
	for (long i = 0; i < n; i++)
		style += i % 2 ? "fill:#123456;" : "stroke-width:2;";
	return svgOf("<rect width=\"5\" height=\"5\" style=\"" + style + "\"/>");
}

// The exponent undoes the length of the width's digits: for n = 3 it is 555e-3, or 0.555. The
// value stays small although the digits alone would overflow at the larger sizes.
std::string longNumberAttributes(long n) {
	const std::string digits(n, '5');
	return svgOf("<rect x=\"0." + digits + "\" width=\"" + digits + "e-" + std::to_string(n) +
		"\" height=\"5\" transform=\"scale(1." + digits + ")\"/>");
}

// Three long stretches that draw nothing, each in a different kind of markup, before the one
// rectangle.
std::string longCommentAndText(long n) {
	return svgOf("<!--" + std::string(n, '.') + "--><text>" + std::string(n, 't') + "</text>" +
		"<![CDATA[" + std::string(n, 'c') + "]]><rect width=\"5\" height=\"5\"/>");
}

// Every name is different, and the attributes that matter come last, behind all the others.
std::string manyAttributes(long n) {
	std::string attributes;
	for (long i = 0; i < n; i++)
		attributes += " data-a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
	return svgOf("<rect" + attributes + " width=\"5\" height=\"5\" fill=\"red\"/>");
}

// Shifts and turns alternate, so each item has to be combined with those before it in order.
std::string manyTransforms(long n) {
	std::string list;
	for (long i = 0; i < n; i++)
		list += i % 2 ? "rotate(1) " : "translate(0.5 0.25) ";
	return svgOf("<rect transform=\"" + list + "\" width=\"5\" height=\"5\"/>");
}

// Each "&" starts a reference whose ";" is looked for.
std::string ampersands(long n) {
	// The run stands in an attribute and in text, as the two may be decoded apart. A search to the
	// end of the run from each of 100 000 ampersands would take about 5 billion steps.
	return svgOf("<text id=\"" + std::string(n, '&') + "\">" + std::string(n, '&') + "</text>");
}

// Rule i matches element i alone. Comparing each element with each rule would take n * n steps,
// 900 million at n = 30 000.
std::string styleRulesAndElements(long n) {
	std::string rules, body;
	for (long i = 0; i < n; i++) {
		rules += ".c" + std::to_string(i) + " { fill: red }\n";
		body += "<rect class=\"c" + std::to_string(i) + "\" width=\"5\" height=\"5\"/>";
	}
	return svgOf("<style>" + rules + "</style>" + body);
}

// ---- patches, manifests and WAV input ---------------------------------------

struct BenchModel : rack::plugin::Model {
	// The slug has to equal the model name written in the patch and manifest texts below.
	BenchModel() { slug = "Many"; }
};

rack::plugin::Plugin* benchPlugin() {
	// Made on the first call and never freed, so the model pointers the modules keep stay valid to
	// the end of the process.
	static rack::plugin::Plugin* plugin = [] {
		rack::plugin::Plugin* p = new rack::plugin::Plugin;
		p->slug = "Many";
		p->addModel(new BenchModel);
		return p;
	}();
	return plugin;
}

// The module is given n parameters, so each id from 0 to n - 1 has one to set. It is made once,
// outside the timed part, and shared by the function's copies; each run restores the same values
// over the last ones.
Work patchWithParams(long n) {
	std::string params;
	for (long i = 0; i < n; i++)
		params += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i) + ", \"value\": 0.25}";
	const std::string text = "{\"plugin\": \"Many\", \"model\": \"Many\", \"params\": [" + params + "]}";
	std::shared_ptr<rack::engine::Module> module(new rack::engine::Module);
	module->model = benchPlugin()->models.front();
	module->config(int(n), 0, 0);
	return {[text, module] {
		std::string error;
		sink = quorbel::restorePatchText(text, "bench.vcv", module.get(), error);
	}, text.size()};
}

// The one entry for the bench's own model comes after n entries of another plug-in, so the reader
// has to pass them all to reach it.
Work patchWithModules(long n) {
	std::string modules;
	for (long i = 0; i < n; i++)
		modules += "{\"id\": " + std::to_string(i) + ", \"plugin\": \"Other\", \"model\": \"M\", \"params\": []}, ";
	const std::string text = "{\"modules\": [" + modules + "{\"plugin\": \"Many\", \"model\": \"Many\"}]}";
	std::shared_ptr<rack::engine::Module> module(new rack::engine::Module);
	module->model = benchPlugin()->models.front();
	module->config(1, 0, 0);
	return {[text, module] {
		std::string error;
		sink = quorbel::restorePatchText(text, "bench.vcv", module.get(), error);
	}, text.size()};
}

// Data the reader does not use, nested as deep as the JSON parser takes.
Work patchWithNesting(long n) {
	// Starting at 10 levels, the largest size has 1000 inside the outer object. jansson by default
	// refuses more than 2048, so a larger start could end up timing a refusal.
	const std::string text = "{\"plugin\": \"Many\", \"model\": \"Many\", \"data\": " + std::string(n, '[') +
		std::string(n, ']') + ", \"params\": [{\"id\": 0, \"value\": 0.5}]}";
	std::shared_ptr<rack::engine::Module> module(new rack::engine::Module);
	module->model = benchPlugin()->models.front();
	module->config(1, 0, 0);
	return {[text, module] {
		std::string error;
		sink = quorbel::restorePatchText(text, "bench.vcv", module.get(), error);
	}, text.size()};
}

// Grows in two places at once: n disabled entries before the real module, and n tags on that
// module.
Work manifestWithEntries(long n) {
	std::string modules, tags;
	for (long i = 0; i < n; i++) {
		modules += "{\"slug\": \"Off" + std::to_string(i) + "\", \"disabled\": true}, ";
		tags += "\"Tag" + std::to_string(i) + "\", ";
	}
	const std::string text = "{\"slug\": \"Many\", \"name\": \"Many\", \"version\": \"1.0.0\", \"modules\": [" +
		modules + "{\"slug\": \"Many\", \"name\": \"Many\", \"tags\": [" + tags + "\"Last\"]}]}";
	return {[text] {
		// A new plug-in for each run, so that no run starts from what the one before filled in.
		// Making it is timed too, but does not grow with n.
		rack::plugin::Plugin plugin;
		plugin.addModel(new BenchModel);
		std::string error;
		sink = rack::plugin::readManifest(&plugin, text, "bench/plugin.json", &error);
	}, text.size()};
}

// The files live until the bench ends; each is removed then.
struct TempFiles {
	std::vector<std::string> paths;
	~TempFiles() {
		for (const std::string& p : paths)
			std::remove(p.c_str());
	}
} tempFiles;

Work wavOfFrames(long n) {
	// mkstemp replaces the six X in place, so this must be a writable array and not a pointer to a
	// literal.
	char name[] = "/tmp/quorbel-scaling-XXXXXX";
	const int fd = mkstemp(name);
	if (fd >= 0)
		close(fd);
	const std::string path = std::string(name) + ".wav";
	std::rename(name, path.c_str());
	tempFiles.paths.push_back(path);
	SF_INFO info = {};
	info.samplerate = 44100;
	info.channels = 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
	// Two interleaved samples a frame; the write below counts in frames, so it is given n and not
	// the length of the vector.
	std::vector<float> frames(2 * size_t(n));
	for (size_t i = 0; i < frames.size(); i++)
		frames[i] = float(std::sin(double(i) * 0.01) * 0.5);
	sf_writef_float(sf, frames.data(), n);
	sf_close(sf);
	// The size reported is 4 bytes a frame, two channels of 16 bits, leaving the header out.
	return {[path, n] {
		std::string error;
		std::unique_ptr<quorbel::Signal> signal = quorbel::parseSignal("wav:" + path + ":1", 44100.0, false, error);
		float sum = 0.f;
		std::vector<float> block(4096);
		// Reads in blocks of 4096, and the last may ask for frames past the end: for n = 10 000
		// the blocks start at 0, 4096 and 8192, the last reaching to 12 288. A signal that could
		// not be made ends the loop at once.
		for (long frame = 0; signal && frame < n; frame += (long)block.size()) {
			signal->fill(frame, block.data(), (long)block.size());
			for (float v : block)
				sum += v;
		}
		sink = size_t(sum);
	}, 4 * size_t(n)};
}

// ---- measuring -----------------------------------------------------------------

// The ratio a cost of n log n allows for one tenfold step from n.
double nLogNRatio(long n) {
	return 10.0 * std::log(10.0 * double(n)) / std::log(double(n));
}

// Calls enough for the smallest input to last about a millisecond.
int callsFor(const std::function<void()>& f) {
	// Judged from a single call, which also warms the caches: 0.3 ms gives 4 calls, and 1 ms or
	// more gives one. The floor of 0.1 microseconds avoids dividing by zero and keeps the count to
	// about 10 000.
	auto a = std::chrono::steady_clock::now();
	f();
	const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
	return t >= 1e-3 ? 1 : int(1e-3 / std::max(t, 1e-7)) + 1;
}

std::function<void()> times(int k, std::function<void()> f) {
	return [k, f] {
		for (int i = 0; i < k; i++)
			f();
	};
}

bool measure(const Family& family) {
	const long sizes[] = {family.n, family.n * 10, family.n * 100};
	// Reader and baseline of each size, timed in turn round after round.
	std::vector<std::function<void()>> work;
	// Filled in step with the work list, reader then baseline for each size. In the results, entry
	// 2 i is therefore the reader at size i and entry 2 i + 1 its baseline.
	std::vector<int> calls;
	for (long n : sizes) {
		Work w = family.make(n);
		std::function<void()> pass = linearPass(w.bytes);
		const int k = callsFor(w.run);
		const int kPass = callsFor(pass);
		calls.push_back(k);
		calls.push_back(kPass);
		work.push_back(times(k, w.run));
		work.push_back(times(kPass, pass));
	}
	std::vector<double> t = qbench::interleavedMedians(5, work);
	// Back to the time of one call. The sizes run different numbers of calls, so undivided times
	// could not be compared with each other.
	for (size_t i = 0; i < t.size(); i++)
		t[i] /= calls[i];
	bool within = true;
	const std::string label = std::string(family.name) + ", n = " + std::to_string(family.n) + " " + family.unit;
	std::printf("  %-56s", label.c_str());
	for (int i = 0; i < 3; i++)
		std::printf(" %9.3f", t[2 * i] * 1e3);
	for (int i = 0; i < 2; i++) {
		const double ratio = t[2 * i + 2] / t[2 * i];
		// The baseline counts as at least 10, so a pass that happens to scale better does not
		// tighten the goal. With n = 100 and a pass of x8 the first step may reach 10 * log 1000 /
		// log 100 = 15 and the second 13.3; a pass of x12 allows 18 and 16. The starting size must
		// be above 1, as log 1 is zero.
		const double baseline = t[2 * i + 3] / t[2 * i + 1];
		// n log n over n: the step's log factor on top of the linear pass's.
		const double goal = std::max(baseline, 10.0) * std::log(10.0 * double(sizes[i])) / std::log(double(sizes[i]));
		// One step over its goal marks the whole family, but both steps are still printed.
		within = within && ratio <= goal;
		std::printf("   x%5.1f (pass x%4.1f, goal <= %4.1f)", ratio, baseline, goal);
	}
	std::printf("  %s\n", within ? "ok" : "WORSE THAN n log n");
	// Flushed for each family, so that a long bench shows its lines as they are done.
	std::fflush(stdout);
	return within;
}

} // namespace

int main() {
	// The starting sizes follow the unit: a few hundred where each item is a whole element or
	// line, thousands where it is a byte or digit, so that the small runs still have something to
	// measure.
	const std::vector<Family> families = {
		{"description: controls", "lines", 100, [](long n) { return reading(manyControls(n)); }},
		{"description: one long line", "bytes", 10000, [](long n) { return reading(longLine(n)); }},
		{"description: combo box items", "items", 100, [](long n) { return reading(longItemList(n)); }},
		{"description: numbers of many digits", "digits", 1000, [](long n) { return reading(longNumbers(n)); }},
		{"svg: elements", "elements", 100, [](long n) { return parsing(manyElements(n)); }},
		{"svg: nested groups", "levels", 100, [](long n) { return parsing(deepNesting(n)); }},
		{"svg: path points", "points", 1000, [](long n) { return parsing(manyPathPoints(n)); }},
		{"svg: polygon points", "points", 1000, [](long n) { return parsing(manyPolygonPoints(n)); }},
		{"svg: gradients, each used once", "gradients", 100, [](long n) { return parsing(manyGradients(n)); }},
		{"svg: gradients inheriting in a chain", "gradients", 100, [](long n) { return parsing(gradientChain(n)); }},
		{"svg: stops of one gradient", "stops", 100, [](long n) { return parsing(manyStops(n)); }},
		{"svg: arcs in one path", "arcs", 100, [](long n) { return parsing(manyArcs(n)); }},
		{"svg: declarations in one style attribute", "items", 100,
			[](long n) { return parsing(longStyleAttribute(n)); }},
		{"svg: numbers of many digits", "digits", 1000, [](long n) { return parsing(longNumberAttributes(n)); }},
		{"svg: comment, text and CDATA", "bytes", 10000, [](long n) { return parsing(longCommentAndText(n)); }},
		{"svg: attributes of one element", "attributes", 100, [](long n) { return parsing(manyAttributes(n)); }},
		{"svg: transforms in one list", "transforms", 100, [](long n) { return parsing(manyTransforms(n)); }},
		{"svg: ampersands without a semicolon", "bytes", 1000, [](long n) { return parsing(ampersands(n)); }},
		{"svg: style rules and elements", "rules", 300, [](long n) { return parsing(styleRulesAndElements(n)); }},
		{"patch: parameters", "params", 100, patchWithParams},
		{"patch: modules before ours", "modules", 100, patchWithModules},
		{"patch: nesting the reader skips", "levels", 10, patchWithNesting},
		{"manifest: entries and tags", "entries", 100, manifestWithEntries},
		{"wav input: frames", "frames", 10000, wavOfFrames},
	};
	std::printf("Cost against input size: ms at n, 10 n and 100 n, then each tenfold step's time ratio beside\n"
				"the baseline's (one pass over the same bytes) and the ratio n log n allows (goal: none worse).\n");
	std::printf("  %-56s %9s %9s %9s\n", "input", "n", "10 n", "100 n");
	int worse = 0;
	// Inputs are made inside measure and released when it returns, so only one family's texts are
	// in memory at a time; the WAV files alone stay until the process ends.
	for (const Family& f : families)
		worse += !measure(f);
	std::printf("%d of %zu inputs grow faster than n log n\n", worse, families.size());
	// Growth beyond the goal shows only in the printed table and count, not in the exit code.
	return 0;
}
