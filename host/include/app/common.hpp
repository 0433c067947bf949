/*
 * Defines the rack's grid cell, usable as both rack::app and rack names.
 */
#pragma once
#include "../common.hpp"
#include "../math.hpp"

namespace rack {
namespace app {

// One HP, so a 12 HP panel is 12 * 15 = 180 wide.
static const float RACK_GRID_WIDTH = 15;
static const float RACK_GRID_HEIGHT = 380;
static const math::Vec RACK_GRID_SIZE = math::Vec(RACK_GRID_WIDTH, RACK_GRID_HEIGHT);

} // namespace app

using app::RACK_GRID_HEIGHT;
using app::RACK_GRID_SIZE;
using app::RACK_GRID_WIDTH;

} // namespace rack
