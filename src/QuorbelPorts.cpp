#include "QuorbelPorts.hpp"

QuorbelPort::QuorbelPort() {
	setSvg(APP->window->loadSvg(asset::plugin(pluginInstance, "res/Port.svg")));
}

QuorbelPort::~QuorbelPort() {}

QuorbelScrew::QuorbelScrew() {
	setSvg(APP->window->loadSvg(asset::plugin(pluginInstance, "res/Screw.svg")));
}

QuorbelScrew::~QuorbelScrew() {}
