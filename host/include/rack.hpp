#pragma once
// Everything a plug-in sees of the host, laid out as in the Rack v1 SDK.

#include <nanovg.h>

#include "nanosvg.h"

#include "common.hpp"
#include "math.hpp"
#include "string.hpp"
#include "color.hpp"
#include "random.hpp"
#include "asset.hpp"
#include "settings.hpp"
#include "window.hpp"
#include "app.hpp"
#include "midi.hpp"

#include "widget/event.hpp"
#include "widget/Widget.hpp"
#include "widget/OpaqueWidget.hpp"
#include "widget/TransparentWidget.hpp"
#include "widget/FramebufferWidget.hpp"
#include "widget/SvgWidget.hpp"
#include "widget/ZoomWidget.hpp"

#include "Quantity.hpp"

#include "ui/common.hpp"
#include "ui/MenuEntry.hpp"
#include "ui/Menu.hpp"
#include "ui/MenuLabel.hpp"
#include "ui/MenuItem.hpp"
#include "ui/MenuSeparator.hpp"
#include "ui/MenuOverlay.hpp"
#include "ui/TextField.hpp"
#include "ui/Tooltip.hpp"

#include "engine/Param.hpp"
#include "engine/Port.hpp"
#include "engine/Light.hpp"
#include "engine/PortInfo.hpp"
#include "engine/LightInfo.hpp"
#include "engine/ParamQuantity.hpp"
#include "engine/Module.hpp"
#include "engine/Cable.hpp"
#include "engine/Engine.hpp"

#include "plugin/Model.hpp"
#include "plugin/Plugin.hpp"

#include "app/common.hpp"
#include "app/ParamWidget.hpp"
#include "app/Knob.hpp"
#include "app/Switch.hpp"
#include "app/LightWidget.hpp"
#include "app/MultiLightWidget.hpp"
#include "app/ModuleLightWidget.hpp"
#include "app/CircularShadow.hpp"
#include "app/PortWidget.hpp"
#include "app/SvgPort.hpp"
#include "app/SvgScrew.hpp"
#include "app/SvgPanel.hpp"
#include "app/ModuleWidget.hpp"
#include "app/Scene.hpp"
#include "app/MidiDisplay.hpp"

#include "helpers.hpp"

namespace rack {

// Plug-ins use these names unqualified after `using namespace rack`.
using namespace math;
using namespace widget;
using namespace ui;
using namespace app;
using plugin::Model;
using plugin::Plugin;
using engine::Module;
using engine::Param;
using engine::ParamQuantity;
using engine::Input;
using engine::Output;
using engine::Light;
#if QUORBEL_HOST_RACK >= 2
using engine::LightInfo;
using engine::PortInfo;
using engine::SwitchQuantity;
#endif

} // namespace rack
