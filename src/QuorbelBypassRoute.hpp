#pragma once

#include <string>

// One way a bypassed module passes its input through (Rack 2, Ctrl+E): the
// channel of a CV input and that of the CV output it goes to, as the form
// line's bypass(...) names them.
struct QuorbelBypassRoute {
	std::string input;
	std::string output;
};
