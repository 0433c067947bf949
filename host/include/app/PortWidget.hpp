#pragma once
#include "../engine/Module.hpp"
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

struct PortWidget : widget::OpaqueWidget {
	engine::Module* module = NULL;
	enum Type { OUTPUT, INPUT };
	Type type = OUTPUT;
	int portId = 0;

	void draw(const DrawArgs& args) override;
};

} // namespace app
} // namespace rack
