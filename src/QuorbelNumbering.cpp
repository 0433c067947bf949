#include "QuorbelNumbering.hpp"

QuorbelNumbering::QuorbelNumbering(const std::vector<QuorbelControl>& controls, int parameterSlots)
	: params(0), inputs(0), outputs(0), lights(0), refused(0) {
	ids.reserve(controls.size());
	for (size_t i = 0; i < controls.size(); i++) {
		const QuorbelControl& c = controls[i];
		QuorbelHostIds id = {-1, -1, -1, -1};
		// Every kind of jack and light is numbered here and nowhere else: the
		// panel and the port records follow these numbers.
		if (c.type == "cvinput")
			id.inputId = inputs++;
		else if (c.type == "cvoutput")
			id.outputId = outputs++;
		else if (c.isLight)
			id.lightId = lights++;
		if (c.isParameter) {
			if (params < parameterSlots)
				id.paramId = params++;
			else
				refused++;
		}
		ids.push_back(id);
	}
}
