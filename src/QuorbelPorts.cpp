/*
 * Each constructor loads its SVG and hands it to the Rack base widget.
 */
#include "QuorbelPorts.hpp"

QuorbelPort::QuorbelPort() {
	setSvg(quorbelLoadSvg("res/Port.svg"));
}

QuorbelPort::~QuorbelPort() {}

QuorbelScrew::QuorbelScrew() {
	setSvg(quorbelLoadSvg("res/Screw.svg"));
}

QuorbelScrew::~QuorbelScrew() {}
