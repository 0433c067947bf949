// The --audio none timer on a loaded machine: under-runs per second while
// busy threads keep every processor occupied, with the timer's lead against
// the former rule (a block counted late once it was more than a period past
// its turn, a lead of two periods), rounds of the two interleaved in one run.
#include "busy_machine.hpp"
#include "common/host_session.hpp"
#include "live/live_audio.hpp"
#include "live/live_rack.hpp"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
const double kRate = 44100.0;
const unsigned kBlock = 256;
const double kSeconds = 3.0;

// The driver's timer loop with the given lead, for `kSeconds`.
int underruns(quorbel::live::AudioEngine& audio, clock_type::duration lead) {
	std::vector<float> out(kBlock * 2);
	const auto period =
		std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(kBlock / kRate));
	const auto start = clock_type::now();
	quorbel::live::BlockClock pace(period, lead, start);
	int late = 0;
	while (clock_type::now() - start < std::chrono::duration<double>(kSeconds)) {
		audio.render(out.data(), 2, nullptr, 0, (int)kBlock);
		late += pace.rendered(clock_type::now()) ? 1 : 0;
		std::this_thread::sleep_until(pace.nextStart());
	}
	return late;
}

} // namespace

int main() {
	quorbel::ToolPaths paths;
	paths.examplesDir = QUORBEL_STAGED_EXAMPLES;
	std::string error;
	quorbel::HostSession session;
	if (!session.load(paths.examplesDir + "/Voice", error)) {
		std::fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	session.engine.setSampleRate((float)kRate);
	quorbel::live::AudioEngine audio(session.engine);
	quorbel::live::LiveRack rack(session, audio);
	if (!rack.build(error)) {
		std::fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}

	qtest::BusyMachine busy;
	const unsigned n = busy.threads();
	const double blockSeconds = kBlock / kRate;
	const auto former = std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(2 * blockSeconds));
	const auto lead = quorbel::live::AudioDriver::timerLead(blockSeconds);
	int oldTotal = 0, newTotal = 0;
	const int rounds = 3;
	std::fflush(stdout);
	std::printf("\nThe Voice example on the --audio none timer, %u-frame blocks at %g Hz, %u busy threads:\n", kBlock,
		kRate, n);
	for (int r = 0; r < rounds; r++) {
		const int o = underruns(audio, former);
		const int k = underruns(audio, lead);
		oldTotal += o;
		newTotal += k;
		std::printf("  round %d: former rule %d under-runs, the timer's lead %d (in %g s each)\n", r + 1, o, k, kSeconds);
	}
	busy.stop();
	rack.shutdown();
	std::printf("  per second: former %.2f, lead %.2f; lead / former %.2f  (goal: 0 per second with the lead, "
				"below the former rule's)\n",
		oldTotal / (rounds * kSeconds), newTotal / (rounds * kSeconds),
		oldTotal > 0 ? (double)newTotal / oldTotal : 0.0);
	return 0;
}
