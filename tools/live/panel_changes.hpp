#pragma once
// Which parts of a panel look different from the last frame's picture, and
// which of its widgets draw into a part. Of a panel's widgets, parameters and
// lights are the ones whose look follows the engine and the user (the moving
// ones), and each draws from a few numbers: the value its last step read,
// the colours its last step set. Those are kept here and compared after
// every step. The rest of a panel (artwork, labels, group boxes, images,
// jacks, screws) looks the same until the panel itself changes: another
// panel, other widgets, one shown or hidden, the module bypassed, or a
// framebuffer widget drawing its image again; then the whole panel is drawn
// again.
//
// Where each of the panel's children draws is measured, not guessed from its
// box (a caption or a glow goes past it): drawn alone, through
// drawingExtent. A child that changed changed within where it drew before
// and where it draws now.
#include <rack.hpp>

#include <array>
#include <functional>
#include <vector>

namespace quorbel::live {

class PanelChanges {
public:
	// Where the panel's drawing lands, in the frame's units, while only some
	// of its children are shown: all of it, or only what it draws above the
	// module (Rack 2's lights), which comes after all the rest.
	typedef std::function<rack::math::Rect(bool upperOnly)> Measure;

	// After the panel's step. False when the whole panel must be drawn again
	// (the first call, after forget(), or when the panel changed); otherwise
	// true, with the rectangles, in the frame's units, where the picture may
	// differ from the last call's.
	bool collect(rack::app::ModuleWidget* panel, const Measure& measure, std::vector<rack::math::Rect>& changed);

	// Each runs `draw` with only some of the panel's children shown, in their
	// order, so that whatever overlaps comes out as in a full drawing:
	// those whose drawing reaches into `area` (the frame's units; the rest
	// draw nothing there),
	void drawReaching(const rack::math::Rect& area, const std::function<void()>& draw);
	// every child but the moving ones: the panel standing still,
	void drawStill(const std::function<void()>& draw);
	// the moving ones that reach into `area`.
	void drawMoving(const rack::math::Rect& area, const std::function<void()>& draw);
	// Whether, within `area`, the still panel with the moving children drawn
	// over it is the full drawing: no still child draws there after the
	// first moving one that does.
	bool movingOnTop(const rack::math::Rect& area) const;

	// The next collect asks for the whole panel.
	void forget();

private:
	// The numbers a widget draws from, compared bit for bit so that a NaN
	// equals itself.
	typedef std::array<float, 13> Look;
	struct Watched {
		rack::widget::Widget* widget;
		Look look;
	};
	struct Child {
		rack::widget::Widget* widget;
		rack::math::Rect reach;
		bool visible;
		// The parameters and lights in it, itself included; none for a still
		// child.
		std::vector<Watched> watched;
		bool moving() const {
			return !watched.empty();
		}
	};
	static bool lookOf(rack::widget::Widget* w, Look& look);
	static void watchAll(rack::widget::Widget* w, std::vector<Watched>& into);
	bool samePanel(rack::app::ModuleWidget* p) const;
	void takePanel(rack::app::ModuleWidget* p, const Measure& measure);
	bool changedLook(Child& c);
	// Runs `f` with the children shown for which `shown` holds (and which
	// were shown), then shows them as they were.
	void showOnly(const std::function<bool(size_t)>& shown, const std::function<void()>& f);

	rack::app::ModuleWidget* panel = nullptr;
	rack::math::Vec size;
	bool bypassed = false;
	long framebufferDraws = -1;
	// Whether the still children draw nothing above the module, so that the
	// moving ones can go over a picture of them.
	bool stillBelow = false;
	std::vector<Child> children;
};

} // namespace quorbel::live
