/*
 * Carries the voltages of a cable's output port to its input port, frame by frame, and zeroes the
 * input channels that the output no longer drives.
 */
#include <engine/Cable.hpp>

namespace rack {
namespace engine {

void Cable::step() {
	Output& output = outputModule->outputs[outputId];
	Input& input = inputModule->inputs[inputId];
	const int channels = output.channels;
#if QUORBEL_HOST_RACK >= 2
	for (int c = 0; c < channels; c++) {
		const float v = output.voltages[c];
		input.voltages[c] = std::isfinite(v) ? v : 0.f;
	}
	// Needs the old input.channels, so it runs before the count is overwritten: going from 4
	// channels to 2 clears entries 2 and 3.
	for (int c = channels; c < input.channels; c++)
		input.voltages[c] = 0.f;
	input.channels = (uint8_t)channels;
#else
	input.channels = (uint8_t)channels;
	for (int c = 0; c < channels; c++)
		input.voltages[c] = output.voltages[c];
	for (int c = channels; c < PORT_MAX_CHANNELS; c++)
		input.voltages[c] = 0.f;
#endif
}

} // namespace engine
} // namespace rack
