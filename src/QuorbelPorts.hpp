#pragma once
#include "QuorbelCompat.hpp"
#include "plugin.hpp"

// CV jacks and screws in the plug-in's own artwork.
struct QuorbelPort : app::SvgPort {
	QuorbelPort();
	~QuorbelPort() override;
};

struct QuorbelScrew : app::SvgScrew {
	QuorbelScrew();
	~QuorbelScrew() override;
};
