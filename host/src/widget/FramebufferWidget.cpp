#include <app.hpp>
#include <widget/FramebufferWidget.hpp>
#include <window.hpp>

#include <GL/gl.h>
#include <nanovg_gl_utils.h>

#include <cmath>

namespace rack {
namespace widget {

namespace {

// Larger images than this are not worth caching (and may not be possible).
const int kMaxImageSide = 8192;

Window* glWindow() {
	Window* w = (APP && APP->window) ? APP->window : NULL;
	return (w && w->vg && w->framebuffers.available()) ? w : NULL;
}

bool isFinite(const math::Rect& r) {
	return std::isfinite(r.pos.x) && std::isfinite(r.pos.y) && std::isfinite(r.size.x) && std::isfinite(r.size.y);
}

math::Rect unite(const math::Rect& a, const math::Rect& b) {
	math::Vec lo(std::fmin(a.pos.x, b.pos.x), std::fmin(a.pos.y, b.pos.y));
	math::Vec hi(std::fmax(a.pos.x + a.size.x, b.pos.x + b.size.x), std::fmax(a.pos.y + a.size.y, b.pos.y + b.size.y));
	return math::Rect::fromMinMax(lo, hi);
}

} // namespace

FramebufferWidget::~FramebufferWidget() {
	release();
}

void FramebufferWidget::release() {
	if (fb && fbDestroy)
		fbDestroy(fb);
	fb = NULL;
	fbWidth = fbHeight = 0;
}

int FramebufferWidget::getImageHandle() {
	Window* w = glWindow();
	return (fb && w) ? w->framebuffers.image(fb) : -1;
}

void FramebufferWidget::step() {
	Widget::step();
	// The image is made between frames, at the zoom and offset the last
	// frame drew the widget at; before any frame there is nothing to go by.
	if ((!dirty && fb) || bypass || !drawn || !glWindow())
		return;
	if (!render())
		return;
	dirty = false;
	// A framebuffer that holds this one's image holds an old one now.
	for (Widget* w = parent; w; w = w->parent) {
		if (FramebufferWidget* outer = dynamic_cast<FramebufferWidget*>(w))
			outer->dirty = true;
	}
}

bool FramebufferWidget::render() {
	Window* window = glWindow();
	NVGcontext* vg = window->vg;

	// The children may reach outside the box (a port's shadow does).
	math::Rect local = box.zeroPos();
	if (!children.empty()) {
		math::Rect c = getChildrenBoundingBox();
		if (isFinite(c))
			local = unite(local, c);
	}
	if (!isFinite(local))
		return false;
	math::Vec offsetF = offset.minus(offset.floor());
	math::Vec a = local.pos.mult(scale).plus(offsetF).floor();
	math::Vec b = local.getBottomRight().mult(scale).plus(offsetF).ceil();
	math::Rect box2 = math::Rect::fromMinMax(a, b);
	const float ratio = window->pixelRatio * oversample;
	const float wf = std::ceil(box2.size.x * ratio), hf = std::ceil(box2.size.y * ratio);
	if (!(wf >= 1.f && hf >= 1.f && wf <= kMaxImageSide && hf <= kMaxImageSide))
		return false;
	const int w = (int)wf, h = (int)hf;

	if (fb && (w != fbWidth || h != fbHeight))
		release();
	if (!fb) {
		fb = window->framebuffers.create(vg, w, h, 0);
		if (!fb)
			return false;
		fbWidth = w;
		fbHeight = h;
		fbDestroy = window->framebuffers.destroy;
	}
	fbBox = box2;
	fbPixelRatio = window->pixelRatio;
	fbScale = scale;
	fbOffset = offsetF;

	window->framebuffers.bind(fb);
	window->framebuffers.begin(w, h);
	nvgBeginFrame(vg, fbBox.size.x, fbBox.size.y, ratio);
	nvgTranslate(vg, fbOffset.x - fbBox.pos.x, fbOffset.y - fbBox.pos.y);
	nvgScale(vg, fbScale.x, fbScale.y);
	drawFramebuffer();
	nvgEndFrame(vg);
	window->framebuffers.bind(NULL);
	window->framebuffers.end();
	return true;
}

void FramebufferWidget::drawFramebuffer() {
	DrawArgs args;
	args.vg = APP->window->vg;
	args.clipBox = box.zeroPos();
	args.fb = fb;
	// Everything the children reach, not only the box.
	math::Rect c = getChildrenBoundingBox();
	if (isFinite(c))
		args.clipBox = unite(args.clipBox, c);
	Widget::draw(args);
}

void FramebufferWidget::draw(const DrawArgs& args) {
	Window* window = glWindow();
	if (bypass || !window || args.vg != window->vg) {
		Widget::draw(args);
		if (!window)
			dirty = false;
		return;
	}
	float xform[6];
	nvgCurrentTransform(args.vg, xform);
	// Only zoom and moves can be cached; a turned, skewed or mirrored
	// widget is drawn straight.
	if (std::fabs(xform[1]) > 1e-6f || std::fabs(xform[2]) > 1e-6f || !(xform[0] > 0.f) || !(xform[3] > 0.f)) {
		Widget::draw(args);
		return;
	}
	scale = math::Vec(xform[0], xform[3]);
	offset = math::Vec(xform[4], xform[5]);
	drawn = true;
	const math::Vec offsetI = offset.floor();
	const math::Vec offsetF = offset.minus(offsetI);
	if (fb &&
		(!scale.isEqual(fbScale) || window->pixelRatio != fbPixelRatio ||
			(dirtyOnSubpixelChange && !offsetF.isEqual(fbOffset))))
		dirty = true;
	if (dirty || !fb) {
		Widget::draw(args);
		return;
	}

	nvgSave(args.vg);
	nvgResetTransform(args.vg);
	nvgTranslate(args.vg, offsetI.x, offsetI.y);
	nvgBeginPath(args.vg);
	nvgRect(args.vg, fbBox.pos.x, fbBox.pos.y, fbBox.size.x, fbBox.size.y);
	NVGpaint paint = nvgImagePattern(args.vg, fbBox.pos.x, fbBox.pos.y, fbBox.size.x, fbBox.size.y, 0.f,
		window->framebuffers.image(fb), 1.f);
	nvgFillPaint(args.vg, paint);
	nvgFill(args.vg);
	nvgRestore(args.vg);
}

} // namespace widget
} // namespace rack
