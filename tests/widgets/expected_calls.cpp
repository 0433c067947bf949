/*
 * Builds lists of expected NanoVG calls and checks a recorded drawing against them. A test
 * composes Want values with the helpers, gets the actual calls from drawAlone, and passes both to
 * sameCalls, which stops at the first difference and explains it in the assertion result. Both
 * sides meet in one recorder shared by all drawing, so its contents matter between draws.
 */
#include <rack.hpp>

#include "expected_calls.hpp"
#include "rack_flavour.hpp"

#include <cmath>
#include <sstream>

namespace wtest {

Want call(const std::string& name, std::vector<double> args) {
	Want w;
	w.name = name;
	w.args = std::move(args);
	return w;
}

Want anyArgs(const std::string& name) {
	Want w;
	w.name = name;
	// Without this, the empty args would match only a call recorded with no arguments.
	w.checkArgs = false;
	return w;
}

Want colourCall(const std::string& name, NVGcolor c) {
	return call(name, colourArgs(c));
}

Want textCall(const std::string& name, std::vector<double> args, const std::string& text) {
	Want w = call(name, std::move(args));
	w.text = text;
	w.checkText = true;
	return w;
}

NVGcolor rgba(int r, int g, int b, int a) {
	// The casts keep the low eight bits, so 256 would become 0.
	return nvgRGBA((unsigned char)r, (unsigned char)g, (unsigned char)b, (unsigned char)a);
}

std::vector<double> colourArgs(NVGcolor c) {
	return {c.r, c.g, c.b, c.a};
}

namespace {

std::string show(const std::vector<double>& args) {
	std::ostringstream out;
	out << "(";
	for (size_t i = 0; i < args.size(); i++)
		out << (i ? ", " : "") << args[i];
	out << ")";
	return out.str();
}

std::string listing(const std::vector<quorbel::nvgrec::Call>& got) {
	std::ostringstream out;
	for (size_t i = 0; i < got.size(); i++)
		out << "\n  " << i << ": " << got[i].name << show(got[i].args)
			<< (got[i].text.empty() ? "" : " \"" + got[i].text + "\"");
	return out.str();
}

} // namespace

::testing::AssertionResult sameCalls(const std::vector<quorbel::nvgrec::Call>& got, const std::vector<Want>& want,
	double fontId) {
	// The shared prefix goes first, so a call missing midway shows up as a mismatch at its index,
	// not just as a differing count.
	const size_t n = std::min(got.size(), want.size());
	for (size_t i = 0; i < n; i++) {
		const quorbel::nvgrec::Call& g = got[i];
		const Want& w = want[i];
		if (g.name != w.name)
			return ::testing::AssertionFailure()
				<< "call " << i << " is " << g.name << ", expected " << w.name << listing(got);
		if (w.checkArgs) {
			bool same = g.args.size() == w.args.size();
			for (size_t k = 0; same && k < w.args.size(); k++) {
				// Exact equality works because the marker is copied unchanged: with fontId 3, an
				// expected {-7777, 12} is compared as {3, 12}.
				const double expected = w.args[k] == kFontId ? fontId : w.args[k];
				// A NaN on either side fails this test and counts as a mismatch.
				same = std::fabs(g.args[k] - expected) <= 1e-4;
			}
			if (!same)
				return ::testing::AssertionFailure() << "call " << i << " " << g.name << show(g.args)
													 << ", expected " << show(w.args) << listing(got);
		}
		if (w.checkText && g.text != w.text)
			return ::testing::AssertionFailure()
				<< "call " << i << " " << g.name << " text \"" << g.text << "\", expected \"" << w.text << "\"";
	}
	if (got.size() != want.size())
		return ::testing::AssertionFailure()
			<< got.size() << " calls, expected " << want.size() << listing(got);
	return ::testing::AssertionSuccess();
}

std::vector<quorbel::nvgrec::Call> drawAlone(rack::widget::Widget* widget) {
	// Clearing must precede the draw, or calls from an earlier one would lead the result.
	quorbel::nvgrec::clear();
	rack::widget::Widget::DrawArgs args;
	args.vg = quorbel::nvgrec::context();
	// The clip box comes from the widget's size, so set that before calling.
	args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), widget->box.size);
	qtest::drawAsInRack(widget, args);
	return quorbel::nvgrec::calls();
}

} // namespace wtest
