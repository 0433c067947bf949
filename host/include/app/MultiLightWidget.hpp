#pragma once
#include "LightWidget.hpp"

namespace rack {
namespace app {

struct MultiLightWidget : LightWidget {
	std::vector<NVGcolor> baseColors;

	int getNumColors() {
		return (int)baseColors.size();
	}
	void addBaseColor(NVGcolor baseColor);
	// One brightness per base colour, each scaling that colour's alpha.
	void setBrightnesses(const std::vector<float>& brightnesses);
};

} // namespace app
} // namespace rack
