// `quorbel check` as an author runs it: what it finds in an orchestra that
// Csound compiles and starts, how it prints it, and how it ends.
#include <gtest/gtest.h>
#include <jansson.h>

#include "run_tool.hpp"
#include "staged_plugin.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Result = qtest::ToolResult;
using JsonPtr = std::unique_ptr<json_t, void (*)(json_t*)>;

class Check : public ::testing::Test {
protected:
	void SetUp() override {
		dir = qtest::makeTempDir("quorbel-check");
		setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
	}
	void TearDown() override { qtest::removeTree(dir); }

	Result run(const std::vector<std::string>& args) { return qtest::runTool(QUORBEL_TOOL, args, dir); }

	std::string instrument(const std::string& name, const std::string& text) {
		const std::string path = dir + "/" + name;
		qtest::writeFile(path, text);
		return path;
	}

	// The whole of standard output as one JSON document, or null (with the
	// reason in the test's log) when it is not exactly one.
	static JsonPtr document(const Result& r) {
		json_error_t error;
		json_t* doc = json_loads(r.out.c_str(), 0, &error);
		EXPECT_NE(doc, nullptr) << error.text << "\n" << r.out;
		return JsonPtr(doc, json_decref);
	}

	std::string dir;
};

// Four lines: with the two description lines the cases use, an orchestra's
// first instrument line is line 13 of the file.
const std::string kHeader = "sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\n";
const std::string kForm = "form size(120, 380)\n";

std::string placed(json_t* finding) {
	return std::string(json_string_value(json_object_get(finding, "code"))) + "@" +
		std::to_string(json_integer_value(json_object_get(finding, "line"))) + ":" +
		std::to_string(json_integer_value(json_object_get(finding, "column")));
}

// Every finding as CODE@LINE:COLUMN, and their messages, one a line.
std::vector<std::string> placedAll(json_t* findings, std::string& messages) {
	std::vector<std::string> got;
	for (size_t i = 0; i < json_array_size(findings); i++) {
		got.push_back(placed(json_array_get(findings, i)));
		messages += std::string(json_string_value(json_object_get(json_array_get(findings, i), "message"))) + "\n";
	}
	return got;
}

struct OrchestraCase {
	const char* name;
	std::string control;  // the description's one line after the form: line 3
	std::string instruments;
	std::string score;
	std::vector<std::string> expected;  // every finding, in file order
	const char* says;                   // a piece of the first finding's message
};

void PrintTo(const OrchestraCase& c, std::ostream* os) {
	*os << c.name;
}

const std::string kGainKnob = "rslider bounds(10, 10, 60, 60), channel(\"gain\"), range(0, 1, 0.5)\n";
const std::string kInJack = "cvinput bounds(10, 300, 24, 24), channel(\"in\")\n";
const std::string kGainSine = "instr 1\nkg chnget \"gain\"\nchnset oscili(0.1 * kg, 440), \"o\"\nendin\n";

const OrchestraCase kOrchestraCases[] = {
	{"Clean", kGainKnob, kGainSine, "i 1 0 z", {}, ""},
	{"ChannelTheOrchestraNeverReads",
		"rslider bounds(10, 10, 60, 60), channel(\"widht\"), range(0, 1, 0.5)\n",
		"instr 1\nkw chnget \"width\"\nchnset oscili(0.1 * kw, 440), \"o\"\nendin\n", "i 1 0 z",
		{"channel-unused@3:33", "channel-without-control@14:11"},
		"the channel \"widht\" of this knob is never used by the orchestra; the orchestra reads \"width\""},
	{"ChannelReadOnlyByALaterNote", kGainKnob,
		"instr 1\nchnset oscili(0.1, 440), \"o\"\nendin\ninstr 2\nkg chnget \"gain\"\nendin\n", "i 1 0 z\ni 2 10 1",
		{}, ""},
	{"ChannelNamedOnlyAsTheOrchestraRuns",
		"rslider bounds(10, 10, 60, 60), channel(\"voice1\"), range(0, 1, 0.5)\n",
		"instr 1\nkv chnget sprintf(\"voice%d\", 1)\nchnset oscili(0.1 * kv, 440), \"o\"\nendin\n", "i 1 0 z", {}, ""},
	{"JackOnAControlChannel", kInJack,
		"chn_k \"in\", 1\ninstr 1\nkin chnget \"in\"\nchnset oscili(0.1 * kin, 440), \"o\"\nendin\n", "i 1 0 z",
		{"channel-kind@3:34"}, "Csound cannot give \"in\" as an audio channel"},
	{"KnobOnAnAudioChannel", kGainKnob, "chn_a \"gain\", 3\ninstr 1\nag chnget \"gain\"\nchnset ag, \"o\"\nendin\n", "i 1 0 z",
		{"channel-kind@3:33"}, "the channel \"gain\" of this knob is an audio channel"},
	{"JackReadAtControlRate", kInJack, "instr 1\nkin chnget \"in\"\nchnset oscili(0.1 * kin, 440), \"o\"\nendin\n",
		"i 1 0 z", {"init-error@14:5"}, "the input jack on line 3 makes \"in\" an audio channel"},
	{"ScoreStartsAnInstrumentThatIsNotThere", kGainKnob, kGainSine, "i 1 0 z\ni 2 0 z",
		{"init-error@21:1"}, "which the orchestra does not define"},
	{"ChannelNoControlWrites", kGainKnob,
		"instr 1\nkg chnget \"gain\"\nkx chnget \"extra\"\nchnset oscili(0.1 * kg * kx, 440), \"o\"\nendin\n", "i 1 0 z",
		{"channel-without-control@15:11"}, "reads the channel \"extra\", which no control writes: it stays 0"},
	{"SyntaxError", kGainKnob, "instr 1\nkg chnget \"gain\"\nnope\nendin\n", "i 1 0 z", {"compile-error@15:1"},
		"Csound: syntax error"},
	{"UnknownOpcode", kGainKnob, "instr 1\nkg chnget \"gain\"\naout oscilx kg, 440\nchnset aout, \"o\"\nendin\n",
		"i 1 0 z", {"compile-error@15:6"}, "oscilx"},
	{"ScoreEndsAfterOneSecond", kGainKnob, kGainSine, "i 1 0 1", {"score-ends@20:1"}, "the score ends after 1 s"},
	{"ScoreEndsAfterItsLastSection", kGainKnob, kGainSine, "i 1 0 2\ns\ni 1 0 3", {"score-ends@22:1"},
		"the score ends after 5 s"},
	{"ScoreKeptOpen", kGainKnob, kGainSine, "f 0 z\ni 1 0 1", {}, ""},
	{"ScoreEndsButTheOrchestraSchedules", kGainKnob,
		"instr 1\nkg chnget \"gain\"\nschedule 2, 5, 1\nendin\ninstr 2\nendin\n", "i 1 0 1", {"score-ends@22:1"},
		"the score's events end after 1 s, but the orchestra can start or end notes itself ('schedule', line 15)"},
	{"ScoreEndsButTheOrchestraEndsEarly", kGainKnob, "instr 1\nkg chnget \"gain\"\nexitnow\nendin\n", "i 1 0 1",
		{"score-ends@20:1"}, "('exitnow', line 15), so the performance may end later or earlier"},
	{"CsoundsOwnOutput", kGainKnob, "instr 1\nkg chnget \"gain\"\nouts oscili(0.1 * kg, 440), a(0)\nendin\n",
		"i 1 0 z", {"csound-output@15:1"}, "'outs' writes Csound's own output, which the module never reads"},
	{"CsoundsOwnOutputToAJack", "cvoutput bounds(10, 300, 24, 24), channel(\"left\")\n",
		"instr 1\nfout \"dac\", 14, oscili(0.1, 440)\nendin\n", "i 1 0 z", {"channel-unused@3:35", "csound-output@14:1"},
		"write 'chnset aSig, \"left\"' for the jack named \"left\""},
	{"ChannelOnlyDeclared", kGainKnob,
		"chn_k \"gain\", 1\ninstr 1\nkg chnget \"gian\"\nchnset oscili(0.1 * kg, 440), \"o\"\nendin\n", "i 1 0 z",
		{"channel-unused@3:33", "channel-without-control@15:11"},
		"the channel \"gain\" of this knob is only declared by the orchestra (line 13): no opcode reads or writes it; "
		"the orchestra reads \"gian\""},
	// Csound counts this line one short, in its message too: the finding
	// says the right line and the quote says none.
	{"LineInCsoundsMessage", kGainKnob, "instr 1\nkg chnget \"gain\"\nchnset oscili(kundef, 440), \"o\"\nendin\n",
		"i 1 0 z", {"compile-error@0:0", "compile-error@15:15"}, "Csound: Variable 'kundef' used before defined\n"},
	{"MissingFiles", kGainKnob,
		"instr 1\nkg chnget \"gain\"\nendin\ninstr 2\na1 soundin \"gone.wav\"\nichn filenchnls \"/no/such.wav\"\nendin\n",
		"f 1 0 0 -1 \"table.wav\" 0 0 0\ni 1 0 z", {"missing-file@17:12", "missing-file@18:17", "missing-file@23:12"},
		"\"gone.wav\", which 'soundin' reads, is not in the instrument's folder"},
	{"FilesWrittenInTheCurrentFolder", kGainKnob,
		"instr 1\nkg chnget \"gain\"\ndumpk kg, \"gain.txt\", 8, 0.1\nfprints \"log.txt\", \"%d\\n\", 1\n"
		"fprints \"/dev/null\", \"kept\"\nchnset oscili(0.1 * kg, 440), \"o\"\nendin\n",
		"i 1 0 z", {"written-file@15:11", "written-file@16:9"},
		"'dumpk' writes \"gain.txt\" in the current folder of whatever plays the instrument"},
	{"InvalueReadsTheKnob", kGainKnob, "instr 1\nkg invalue \"gain\"\nchnset oscili(0.1 * kg, 440), \"o\"\nendin\n",
		"i 1 0 z", {}, ""},
	{"InvalueOfNoControl", kGainKnob,
		"instr 1\nkg chnget \"gain\"\nkx invalue \"extra\"\noutvalue \"lamp\", kx\nendin\n", "i 1 0 z",
		{"channel-without-control@15:12"}, "reads the channel \"extra\", which no control writes"},
	// Polyphonic cables: voices and counts of the jacks the description has.
	{"JacksVoicesAndCountRead", kInJack,
		"instr 1\na2 chnget \"in.2\"\nkn chnget \"in.channels\"\nchnset a2 * kn, \"o\"\nendin\n", "i 1 0 z", {}, ""},
	{"VoiceAboveSixteen", kInJack, "instr 1\na1 chnget \"in.17\"\nchnset a1, \"o\"\nendin\n", "i 1 0 z",
		{"channel-unused@3:34", "voice-out-of-range@14:11"}, "a cable carries at most 16 voices"},
	{"VoiceOfAJackThatIsNotThere", kInJack,
		"instr 1\na1 chnget \"in\"\na2 chnget \"inn.2\"\nchnset a1 + a2, \"o\"\nendin\n", "i 1 0 z",
		{"voice-without-jack@15:11"}, "no cvinput has that channel, so it stays 0; did you mean the jack \"in\""},
	{"InputCountWrittenByTheOrchestra", kInJack,
		"instr 1\na1 chnget \"in\"\nchnset 3, \"in.channels\"\nchnset a1, \"o\"\nendin\n", "i 1 0 z",
		{"voice-count-written@15:11"}, "the module writes the channel count of the cable"},
	{"VoiceOnAControlChannel", kInJack,
		"chn_k \"in.2\", 1\ninstr 1\na1 chnget \"in\"\nk2 chnget \"in.2\"\nchnset a1 * k2, \"o\"\nendin\n", "i 1 0 z",
		{"channel-kind@3:34"}, "Csound cannot give \"in.2\" as an audio channel"},
	// What the first control periods played give.
	{"OutputNotFinite", "cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
		"instr 1\nkz = 0\naout upsamp 1 / kz\nchnset aout, \"out\"\nendin\n", "i 1 0 z",
		{"non-finite-output@3:35"}, "non-finite (NaN or infinite) samples on this CV output"},
	{"LightNotFinite", "light bounds(10, 10, 20, 20), channel(\"lamp\")\n",
		"instr 1\nkz = 0\nchnset log(kz), \"lamp\"\nendin\n", "i 1 0 z", {"non-finite-output@3:31"},
		"non-finite (NaN or infinite) values on this light; the module shows them as 0"},
};

class OrchestraFindings : public Check, public ::testing::WithParamInterface<OrchestraCase> {};

TEST_P(OrchestraFindings, AtTheLineOfTheUsersFile) {
	const OrchestraCase& c = GetParam();
	const std::string file =
		instrument(std::string(c.name) + ".csd", qtest::csd(kForm + c.control, kHeader + c.instruments, c.score));
	const Result r = run({"check", file, "--json"});
	JsonPtr doc = document(r);
	ASSERT_TRUE(doc);
	EXPECT_STREQ(json_string_value(json_object_get(doc.get(), "file")), file.c_str());
	json_t* findings = json_object_get(doc.get(), "findings");
	std::string messages;
	const std::vector<std::string> got = placedAll(findings, messages);
	EXPECT_EQ(got, c.expected) << messages << r.err;
	if (!c.expected.empty() && json_array_size(findings) > 0) {
		EXPECT_NE(messages.find(c.says), std::string::npos) << messages;
	}
	const bool error = !c.expected.empty() && json_integer_value(json_object_get(doc.get(), "errors")) > 0;
	EXPECT_EQ(r.exitCode, error ? 1 : 0) << r.err;
}

// The errors and warnings among the lines of `text`, as the check words them.
std::vector<std::string> errorsAndWarnings(const std::string& text, const std::string& file) {
	std::vector<std::string> found;
	std::istringstream lines(text);
	for (std::string l; std::getline(lines, l);) {
		if (l.rfind(file + ":", 0) == 0 && (l.find(": error: ") != std::string::npos ||
											   l.find(": warning: ") != std::string::npos))
			found.push_back(l);
	}
	return found;
}

// A command's check reads the command's own module, as it compiled and
// played: what it says is what `quorbel check` says of the same file, for
// a run that plays past the check's control periods, one that stops inside
// them and a panel that plays none.
TEST_P(OrchestraFindings, AreWhatTheCommandsSayBeforeTheyStart) {
	const OrchestraCase& c = GetParam();
	const std::string file =
		instrument(std::string(c.name) + ".csd", qtest::csd(kForm + c.control, kHeader + c.instruments, c.score));
	const Result checked = run({"check", file});
	const std::vector<std::string> expected = errorsAndWarnings(checked.out, file);
	// Notes stay unsaid before a command starts.
	JsonPtr doc = document(run({"check", file, "--json"}));
	ASSERT_TRUE(doc);
	const json_int_t said = json_integer_value(json_object_get(doc.get(), "errors")) +
		json_integer_value(json_object_get(doc.get(), "warnings"));
	ASSERT_EQ((json_int_t)expected.size(), said) << checked.out;
	const std::vector<std::vector<std::string>> commands = {{"run", file, "--samples", "4096"},
		{"run", file, "--samples", "20"}, {"panel", file, "--png", dir + "/panel.png"}};
	for (const std::vector<std::string>& args : commands) {
		const Result r = run(args);
		EXPECT_EQ(errorsAndWarnings(r.err, file), expected) << args[0] << " " << args[2] << "\n" << r.err;
	}
}

INSTANTIATE_TEST_SUITE_P(OneMistakeEach, OrchestraFindings, ::testing::ValuesIn(kOrchestraCases),
	[](const ::testing::TestParamInfo<OrchestraCase>& i) { return std::string(i.param.name); });

TEST_F(Check, BundledExamplesHaveNoFindingAtAll) {
	for (const std::string& target : {std::string(), std::string(QUORBEL_EXAMPLES "/Echo"),
			 std::string(QUORBEL_EXAMPLES "/Voice"), std::string(QUORBEL_EXAMPLES "/Echo/Echo.csd"),
			 std::string(QUORBEL_EXAMPLES "/Poly")}) {
		std::vector<std::string> args = {"check"};
		if (!target.empty())
			args.push_back(target);
		const Result text = run(args);
		EXPECT_EQ(text.exitCode, 0) << target << "\n" << text.out << text.err;
		EXPECT_EQ(text.out, "0 errors, 0 warnings, 0 notes\n") << target;
		args.push_back("--json");
		args.push_back("--werror");
		const Result json = run(args);
		EXPECT_EQ(json.exitCode, 0) << target;
		JsonPtr doc = document(json);
		ASSERT_TRUE(doc) << target;
		EXPECT_EQ(json_array_size(json_object_get(doc.get(), "findings")), 0u) << json.out;
	}
}

TEST_F(Check, TextNamesTheFileAsTheUserDidAndCountsEachSeverity) {
	const std::string text = qtest::csd(kForm + "rslider bounds(10, 10, 60, 60), chanel(\"gain\")\n",
		kHeader + "instr 1\nkg chnget \"gain\"\nnope\nendin\n", "i 1 0 z");
	instrument("Typo.csd", text);
	// A relative name stays relative; the staged copy under the cache is
	// never named, neither in the findings nor in what Csound said.
	const Result r = qtest::runTool("/bin/sh", {"-c", "cd \"$1\" && \"$2\" check Typo.csd", "sh", dir, QUORBEL_TOOL},
		dir);
	EXPECT_EQ(r.exitCode, 1);
	EXPECT_EQ(r.out.find(dir + "/cache"), std::string::npos) << r.out;
	EXPECT_EQ(r.err.find(dir + "/cache"), std::string::npos) << r.err;
	std::istringstream lines(r.out);
	std::vector<std::string> got;
	for (std::string l; std::getline(lines, l);)
		got.push_back(l);
	ASSERT_EQ(got.size(), 4u) << r.out;
	EXPECT_EQ(got[0].rfind("Typo.csd:3:1: warning: this knob has no channel", 0), 0u) << got[0];
	EXPECT_EQ(got[1],
		"Typo.csd:3:33: warning: 'chanel(' is not an identifier and is ignored; did you mean 'channel('? "
		"[unknown-identifier]");
	EXPECT_EQ(got[2].rfind("Typo.csd:15:1: error: Csound: syntax error", 0), 0u) << got[2];
	EXPECT_EQ(got[2].substr(got[2].size() - 16), " [compile-error]");
	EXPECT_EQ(got[3], "1 error, 2 warnings, 0 notes");
}

TEST_F(Check, JsonNamesEachFindingsControlAndStaysPureWhenCsoundFails) {
	const std::string file = instrument("Broken.csd",
		qtest::csd(kForm + "button bounds(10, 10, 40, 20)\n", kHeader + "instr 1\nnope\nendin\n", "i 1 0 1"));
	const Result r = run({"check", file, "--json"});
	EXPECT_EQ(r.exitCode, 1);
	JsonPtr doc = document(r);
	ASSERT_TRUE(doc);
	json_t* findings = json_object_get(doc.get(), "findings");
	ASSERT_EQ(json_array_size(findings), 3u) << r.out;
	struct {
		const char* code;
		const char* severity;
		int control;  // -1: null
	} expected[] = {{"no-channel", "warning", 1}, {"compile-error", "error", -1}, {"score-ends", "warning", -1}};
	for (size_t i = 0; i < 3; i++) {
		json_t* f = json_array_get(findings, i);
		EXPECT_STREQ(json_string_value(json_object_get(f, "code")), expected[i].code);
		EXPECT_STREQ(json_string_value(json_object_get(f, "severity")), expected[i].severity);
		json_t* control = json_object_get(f, "control");
		if (expected[i].control < 0)
			EXPECT_TRUE(json_is_null(control)) << expected[i].code;
		else
			EXPECT_EQ(json_integer_value(control), expected[i].control) << expected[i].code;
		EXPECT_TRUE(json_is_string(json_object_get(f, "message")));
	}
	EXPECT_EQ(json_integer_value(json_object_get(doc.get(), "errors")), 1);
	EXPECT_EQ(json_integer_value(json_object_get(doc.get(), "warnings")), 2);
	EXPECT_EQ(json_integer_value(json_object_get(doc.get(), "notes")), 0);
}

TEST_F(Check, OtherCommandsShowTheErrorsAndWarningsBeforeTheyStart) {
	fs::create_directories(dir + "/checked");
	fs::create_directories(dir + "/unchecked");
	// One warning (the score ends) and one note (a channel no control writes).
	const std::string file = instrument("Warned.csd", qtest::csd(kForm + kGainKnob,
		kHeader + kGainSine + "instr 2\nkx chnget \"x\"\nendin\n", "i 1 0 1"));
	const std::string warning = "Warned.csd:23:1: warning: the score ends after 1 s";
	const std::string png = dir + "/panel.png";
	struct {
		std::vector<std::string> args;
		bool shown;
	} table[] = {
		{{"run", file, "--samples", "100"}, true},
		{{"run", file, "--samples", "100", "--no-check"}, false},
		{{"panel", file, "--png", png}, true},
		{{"panel", file, "--png", png, "--no-check"}, false},
		{{"pack", file, "--out", dir + "/checked"}, true},
		{{"pack", file, "--out", dir + "/unchecked", "--no-check"}, false},
	};
	for (const auto& row : table) {
		const Result r = run(row.args);
		EXPECT_EQ(r.exitCode, 0) << row.args[0] << "\n" << r.err;
		EXPECT_EQ(r.err.find(warning) != std::string::npos, row.shown) << row.args.back() << "\n" << r.err;
		EXPECT_EQ(r.err.find("[channel-without-control]"), std::string::npos) << "notes wait for quorbel check";
		EXPECT_EQ(r.out.find("[score-ends]"), std::string::npos) << "findings stay off standard output";
	}

	const Result inspect = run({"inspect", "--json", file});
	JsonPtr doc = document(inspect);
	ASSERT_TRUE(doc);
	json_t* findings = json_object_get(doc.get(), "findings");
	std::vector<std::string> got;
	for (size_t i = 0; i < json_array_size(findings); i++)
		got.push_back(placed(json_array_get(findings, i)));
	EXPECT_EQ(got, (std::vector<std::string>{"channel-without-control@18:11", "score-ends@23:1"})) << inspect.out;
}

struct ExitCase {
	const char* name;
	std::vector<std::string> args;  // "@" stands for the test's folder
	int status;
	const char* says;  // on standard error for a refusal, else on standard output
};

void PrintTo(const ExitCase& c, std::ostream* os) {
	*os << c.name;
}

class ExitStatus : public Check, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatus, TellsWhetherTheInstrumentIsFitToPlay) {
	const ExitCase& c = GetParam();
	const std::string sine = kHeader + kGainSine;
	instrument("Clean.csd", qtest::csd(kForm + kGainKnob, sine, "i 1 0 z"));
	instrument("Warned.csd", qtest::csd(kForm + kGainKnob, sine, "i 1 0 1"));
	instrument("Noted.csd", qtest::csd(kForm + kGainKnob, sine + "instr 2\nkx chnget \"x\"\nendin\n", "i 1 0 z"));
	instrument("Failing.csd", qtest::csd(kForm + kGainKnob, kHeader + "instr 1\nnope\nendin\n", "i 1 0 z"));
	// Csound never returns from reading this one; the check must not ask it.
	instrument("Bare.csd", "<Quorbel>\nform size(120, 380)\n</Quorbel>\r");
	instrument("NoOrchestra.csd", "<Quorbel>\n</Quorbel>\n<CsoundSynthesizer>\n<CsScore>\ni 1 0 z\n</CsScore>\n"
								  "</CsoundSynthesizer>\n");
	fs::create_directories(dir + "/Empty");
	std::vector<std::string> args = {"check"};
	for (std::string a : c.args) {
		if (a[0] == '@')
			a = dir + "/" + a.substr(1);
		args.push_back(a);
	}
	const Result r = run(args);
	EXPECT_EQ(r.exitCode, c.status) << r.out << r.err;
	// A refusal says why on standard error; a check says all on standard
	// output, and what Csound says as it compiles and plays stays unprinted.
	EXPECT_EQ(c.status == 2 ? r.out : r.err, "");
	EXPECT_NE((c.status == 2 ? r.err : r.out).find(c.says), std::string::npos) << r.out << r.err;
}

const ExitCase kExitCases[] = {
	{"Clean", {"@Clean.csd"}, 0, ""},
	{"CleanUnderWerror", {"@Clean.csd", "--werror"}, 0, ""},
	{"Warning", {"@Warned.csd"}, 0, ""},
	{"WarningUnderWerror", {"@Warned.csd", "--werror"}, 1, ""},
	{"NoteUnderWerror", {"@Noted.csd", "--werror"}, 0, ""},
	{"Error", {"@Failing.csd"}, 1, ""},
	{"ErrorAsJson", {"@Failing.csd", "--json"}, 1, ""},
	{"NoCsoundFile", {"@Bare.csd"}, 1, "Bare.csd: error: the file has no <CsoundSynthesizer> line"},
	{"NoOrchestra", {"@NoOrchestra.csd"}, 1, "NoOrchestra.csd: error: the file has no <CsInstruments> section"},
	{"MissingFile", {"@Gone.csd"}, 2, "Gone.csd: no such file or folder"},
	{"MissingFileAsJson", {"@Gone.csd", "--json"}, 2, "Gone.csd: no such file or folder"},
	{"FolderWithoutInstrument", {"@Empty"}, 2, "Empty holds no instrument"},
};

INSTANTIATE_TEST_SUITE_P(Check, ExitStatus, ::testing::ValuesIn(kExitCases),
	[](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

// Files as editors and Csound users write them, byte for byte: what the
// check says of each, where, and how it ends.
struct RawFileCase {
	const char* name;
	std::string text;
	std::vector<std::string> expected;  // every finding, in file order
	int status;
	const char* says;  // on standard output, or standard error for a refusal
};

void PrintTo(const RawFileCase& c, std::ostream* os) {
	*os << c.name;
}

const std::string kCsoundBody = "<CsInstruments>\n" + kHeader + kGainSine + "</CsInstruments>\n<CsScore>\ni 1 0 z\n"
	"</CsScore>\n</CsoundSynthesizer>\n";

std::string loneCarriageReturns(std::string text) {
	for (char& c : text)
		if (c == '\n')
			c = '\r';
	return text;
}

std::string utf16(const std::string& text) {
	std::string out = "\xFF\xFE";
	for (char c : text) {
		out += c;
		out += '\0';
	}
	return out;
}

const RawFileCase kRawFileCases[] = {
	// Csound plays a file whose only tag is the closing one.
	{"NoOpeningTag", kForm + kGainKnob + "</Quorbel>\n" + kCsoundBody, {}, 0, ""},
	{"ByteOrderMark", "\xEF\xBB\xBF" "form size(300, 380)\n" + kGainKnob + "</Quorbel>\n<CsoundSynthesizer>\n" +
			kCsoundBody, {"byte-order-mark@1:1"}, 0, "UTF-8 byte-order mark"},
	{"LoneCarriageReturns", loneCarriageReturns(kForm + kGainKnob + "</Quorbel>\n<CsoundSynthesizer>\n" + kCsoundBody),
		{"line-ends@1:1"}, 0, "carriage return alone"},
	{"LoneCarriageReturnsCountAsLines",
		loneCarriageReturns(kForm + "rslider bounds(10, 10, 60, 60), channel(\"gian\"), range(0, 1, 0.5)\n"
			"</Quorbel>\n<CsoundSynthesizer>\n" + kCsoundBody), {"line-ends@1:1", "channel-unused@2:33", "channel-without-control@11:11"}, 0, "\"gian\""},
	{"Utf16", utf16(kForm + kGainKnob + "</Quorbel>\n<CsoundSynthesizer>\n" + kCsoundBody), {}, 2,
		"the file is UTF-16; save it as UTF-8"},
	{"OptionsTheModuleReplaces",
		kForm + kGainKnob + "</Quorbel>\n<CsoundSynthesizer>\n<CsOptions>\n-r 22050 -k 441 -m0 --env:SSDIR=. -o dac\n"
			"-M0 -+rtaudio=jack -b 64 ; a comment -r 1\n</CsOptions>\n" + kCsoundBody,
		{"options-ignored@6:1", "options-ignored@6:10", "csound-output@6:35", "midi-option-replaced@7:1",
			"options-ignored@7:5", "options-ignored@7:20"},
		0, "the module ignores '-r 22050': Csound runs at the rate Rack's engine runs at"},
};

class RawFiles : public Check, public ::testing::WithParamInterface<RawFileCase> {};

TEST_P(RawFiles, AreReadAsCsoundReadsThem) {
	const RawFileCase& c = GetParam();
	const std::string file = instrument(std::string(c.name) + ".csd", c.text);
	const Result r = run({"check", file, "--json"});
	EXPECT_EQ(r.exitCode, c.status) << r.out << r.err;
	if (c.status == 2) {
		EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
		// The file as the user named it, never the staged copy.
		EXPECT_NE(r.err.find(file + " cannot be read"), std::string::npos) << r.err;
		return;
	}
	JsonPtr doc = document(r);
	ASSERT_TRUE(doc);
	json_t* findings = json_object_get(doc.get(), "findings");
	std::string messages;
	const std::vector<std::string> got = placedAll(findings, messages);
	EXPECT_EQ(got, c.expected) << messages;
	EXPECT_NE(messages.find(c.says), std::string::npos) << messages;
}

INSTANTIATE_TEST_SUITE_P(AsSaved, RawFiles, ::testing::ValuesIn(kRawFileCases),
	[](const ::testing::TestParamInfo<RawFileCase>& i) { return std::string(i.param.name); });

} // namespace
