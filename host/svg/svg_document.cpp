// The document model: attribute state through groups, element handling,
// gradients and the assembly of the plain NSVG structures.
//
// Where NanoSVG, as VCV Rack v1 builds it, departs from the SVG standard,
// this parser gives what NanoSVG gives, so that artwork previewed here shows
// as it does in the rack: attributes are handed down an attribute stack
// (opacity and id included), style sheets, `class` and `visibility` mean
// nothing, and gradients are worked out in user space when the shape that
// uses them is read.

#include "svg_document.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace quorbel::svg {

namespace {

enum class PaintKind : uint8_t { None, Color, CurrentColor, Url };

struct PaintValue {
	PaintKind kind = PaintKind::None;
	uint32_t color = 0;  // red, green, blue; the opacity properties give alpha
	std::string url;     // gradient id for Url; empty when it can never match
};

// The attribute state of one element, handed to its children whole, as
// NanoSVG's attribute stack does: every property inherits, `opacity` and
// `id` included, and a child's value replaces its parent's.
struct State {
	Xform xform = kIdentity;  // the elements' transforms, in document user space
	PaintValue fill{PaintKind::Color, 0, {}};
	PaintValue stroke;
	double fillOpacity = 1;
	double strokeOpacity = 1;
	double opacity = 1;
	double strokeWidth = 1;
	double dash[8] = {};
	int dashCount = 0;
	double dashOffset = 0;
	char lineJoin = NSVG_JOIN_MITER;
	char lineCap = NSVG_CAP_BUTT;
	double miterLimit = 4;
	char fillRule = NSVG_FILLRULE_NONZERO;
	bool hidden = false;  // display:none here or on an ancestor
	uint32_t color = 0;   // the `color` property behind currentColor
	double fontSize = 16;
	uint32_t stopColor = 0;
	double stopOpacity = 1;
	double viewportWidth = 300;
	double viewportHeight = 150;
	std::string id;
};

struct Stop {
	float offset;
	uint32_t color;
};

enum GradientAttr { kX1, kY1, kX2, kY2, kCX, kCY, kR, kFX, kFY, kGradientAttrCount };

struct GradientDef {
	bool radial = false;
	std::string href;
	Length len[kGradientAttrCount];
	bool has[kGradientAttrCount] = {};
	bool userSpace = false;
	Xform xform = kIdentity;
	char spread = NSVG_SPREAD_PAD;
	std::vector<Stop> stops;  // in order of offset
};

// The elements NanoSVG knows. Every other element (clipPath, symbol, mask,
// a, switch, text, Inkscape's flowRoot, ...) is passed over as if only its
// tags were missing: its own attributes are ignored and what it holds is
// read and drawn.
enum class Tag { Svg, Group, Defs, Path, Rect, Circle, Ellipse, Line, Polyline, Polygon, LinearGradient, RadialGradient, Stop, Other };

Tag classify(std::string_view name) {
	static const std::unordered_map<std::string_view, Tag> kTags = {
		{"svg", Tag::Svg},
		{"g", Tag::Group},
		{"defs", Tag::Defs},
		{"path", Tag::Path},
		{"rect", Tag::Rect},
		{"circle", Tag::Circle},
		{"ellipse", Tag::Ellipse},
		{"line", Tag::Line},
		{"polyline", Tag::Polyline},
		{"polygon", Tag::Polygon},
		{"linearGradient", Tag::LinearGradient},
		{"radialGradient", Tag::RadialGradient},
		{"stop", Tag::Stop},
	};
	auto it = kTags.find(name);
	return it == kTags.end() ? Tag::Other : it->second;
}

bool isShapeTag(Tag t) { return t >= Tag::Path && t <= Tag::Polygon; }


const std::string* findAttr(const std::vector<XmlAttribute>& attrs, std::string_view name) {
	for (const XmlAttribute& a : attrs)
		if (a.name == name) return &a.value;
	return nullptr;
}

float toFloat(double v) {
	if (std::isnan(v)) return 0;
	return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

// The mean of the two axis scales of a transform's linear part, by which
// NanoSVG scales stroke widths and dashes.
double meanScale(const Xform& m) {
	return (std::sqrt(m[0] * m[0] + m[2] * m[2]) + std::sqrt(m[1] * m[1] + m[3] * m[3])) / 2;
}

bool parseViewBox(std::string_view s, double vb[4]) {
	std::string buf(s);
	const char* p = buf.c_str();
	for (int i = 0; i < 4; i++) {
		p = skipSpacesCommas(p);
		p = scanNumber(p, vb[i]);
		if (!p) return false;
	}
	return vb[2] > 0 && vb[3] > 0;
}

// Maps a viewBox onto a viewport of w x h. Without preserveAspectRatio the
// viewBox is stretched to fill it on each axis, as NanoSVG does; with it,
// per its alignment and meet or slice.
Xform viewBoxTransform(const double vb[4], double w, double h, const std::string* par) {
	int alignX = 1, alignY = 1;  // 0 min, 1 mid, 2 max
	bool stretch = !par, slice = false;
	if (par) {
		std::string_view s = trim(*par);
		if (s.substr(0, 5) == "defer") s = trim(s.substr(5));
		std::string_view align = s.substr(0, s.find_first_of(" \t\r\n"));
		std::string_view rest = trim(s.substr(align.size()));
		if (align == "none") {
			stretch = true;
		} else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
			auto axis = [](std::string_view a) { return a == "Min" ? 0 : a == "Max" ? 2 : 1; };
			alignX = axis(align.substr(1, 3));
			alignY = axis(align.substr(5, 3));
		}
		slice = rest == "slice";
	}
	double sx = w / vb[2], sy = h / vb[3];
	if (!stretch) sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
	double tx = -vb[0] * sx, ty = -vb[1] * sy;
	if (!stretch) {
		tx += (w - vb[2] * sx) * alignX / 2;
		ty += (h - vb[3] * sy) * alignY / 2;
	}
	return Xform{sx, 0, 0, sy, tx, ty};
}

PaintValue parsePaint(std::string_view text) {
	std::string_view v = trim(text);
	PaintValue p;
	if (v == "none") {
		p.kind = PaintKind::None;
	} else if (v == "currentColor") {
		p.kind = PaintKind::CurrentColor;
	} else if (startsWithIgnoreCase(v, "url(")) {
		// A fallback colour after the reference is not read: a reference
		// that finds no gradient paints nothing.
		p.kind = PaintKind::Url;
		size_t close = v.find(')');
		if (close == std::string_view::npos) return p;
		std::string_view ref = trim(v.substr(4, close - 4));
		if (ref.size() >= 2 && (ref[0] == '"' || ref[0] == '\'') && ref.back() == ref[0]) ref = trim(ref.substr(1, ref.size() - 2));
		// Only references into this document can resolve.
		if (!ref.empty() && ref[0] == '#') p.url = std::string(ref.substr(1));
	} else {
		p.kind = PaintKind::Color;
		p.color = parseColor(v);
	}
	return p;
}

// Calls fn(name, value) for each "name: value" of a declaration block.
template <typename Fn>
void forEachDeclaration(std::string_view block, Fn fn) {
	size_t i = 0;
	while (i < block.size()) {
		size_t end = block.find(';', i);
		if (end == std::string_view::npos) end = block.size();
		std::string_view decl = block.substr(i, end - i);
		i = end + 1;
		size_t colon = decl.find(':');
		if (colon == std::string_view::npos) continue;
		std::string name(trim(decl.substr(0, colon)));
		std::string_view value = trim(decl.substr(colon + 1));
		size_t bang = value.find('!');
		if (bang != std::string_view::npos) value = trim(value.substr(0, bang));
		for (char& c : name) c = toLower(c);
		if (!name.empty()) fn(std::string_view(name), value);
	}
}

void freePaint(NSVGpaint& p) {
	if (p.type == NSVG_PAINT_LINEAR_GRADIENT || p.type == NSVG_PAINT_RADIAL_GRADIENT) std::free(p.gradient);
	p.type = NSVG_PAINT_NONE;
}

void freePaths(NSVGpath* path) {
	while (path) {
		NSVGpath* next = path->next;
		std::free(path->pts);
		std::free(path);
		path = next;
	}
}

void freeShape(NSVGshape* s) {
	freePaths(s->paths);
	freePaint(s->fill);
	freePaint(s->stroke);
	std::free(s);
}

}  // namespace

void freeShapeList(NSVGshape* s) {
	while (s) {
		NSVGshape* next = s->next;
		freeShape(s);
		s = next;
	}
}

// ---------------------------------------------------------------- parser

class DocumentParser::Impl : public XmlHandler {
public:
	Impl(double dpi, double pixelsPerOutputUnit) : dpi_(dpi), outputScale_(1 / pixelsPerOutputUnit) {}
	~Impl() override { freeShapeList(head_); }

	void startElement(std::string_view name, const std::vector<XmlAttribute>& attrs, bool selfClosing) override;
	void endElement(std::string_view name) override;
	void text(std::string_view) override {}
	bool wantsText() const override { return false; }
	bool stopped() const override { return done_; }

	NSVGimage* finish();

private:
	// One open element. Only groups and viewports have a state of their
	// own; every other element hands its parent's on to what it holds.
	struct Frame {
		size_t state;    // index into states_
		bool ownsState;
		bool inDefs;     // inside <defs> only gradients are read
	};

	void beginRoot(const std::vector<XmlAttribute>& attrs, bool selfClosing);
	void push(State st, bool inDefs, bool selfClosing);
	void pushTransparent(bool selfClosing);
	State computeState(const State& parent, const std::vector<XmlAttribute>& attrs);
	void applyProperty(State& st, const State& parent, std::string_view name, std::string_view value);
	void applyDashArray(State& st, std::string_view value, const LengthContext& ctx);
	void applyTransformAttr(State& st, const std::vector<XmlAttribute>& attrs);
	void enterViewport(State& st, const State& parent, const std::vector<XmlAttribute>& attrs, bool& drawable);
	LengthContext context(const State& st) const {
		return LengthContext{dpi_, st.fontSize, st.viewportWidth, st.viewportHeight};
	}
	double lengthAttr(const std::vector<XmlAttribute>& attrs, std::string_view name, const LengthContext& ctx, Axis axis, double def, bool* present = nullptr);

	void addShape(Tag tag, const State& st, const std::vector<XmlAttribute>& attrs);
	void emitShape(const State& st, std::vector<Subpath>& paths);
	void setPaint(NSVGpaint& paint, const PaintValue& source, double opacity, const State& st, const double localBounds[4]);
	NSVGgradient* createGradient(const std::string& id, const State& st, const double localBounds[4], char* type);
	const std::vector<Stop>& stopsOf(size_t gradient) const;
	// Gradient space to user space, before the transforms; a radial
	// gradient's focal point as NanoSVG stores it in fx, fy.
	Xform gradientSpace(const GradientDef& g, const State& st, const double localBounds[4], float& fx, float& fy) const;
	void beginGradient(Tag tag, const std::vector<XmlAttribute>& attrs);
	void addStop(const State& parent, const std::vector<XmlAttribute>& attrs);

	double dpi_;
	double outputScale_;  // output units per px
	Xform view_ = kIdentity;  // document user space to output units
	double viewMinX_ = 0, viewMinY_ = 0;
	std::vector<Frame> stack_;
	std::vector<State> states_;
	bool rootSeen_ = false;
	bool done_ = false;
	bool failed_ = false;
	double width_ = -1, height_ = -1;  // output units, < 0 while unknown

	NSVGshape* head_ = nullptr;
	NSVGshape* tail_ = nullptr;

	std::vector<GradientDef> gradients_;
	// A gradient is found by the latest definition of its id read so far.
	std::unordered_map<std::string, size_t> gradientById_;
	// Stops belong to the gradient read last, wherever they stand.
	size_t lastGradient_ = SIZE_MAX;
};

void DocumentParser::Impl::push(State st, bool inDefs, bool selfClosing) {
	if (selfClosing) return;
	states_.push_back(std::move(st));
	stack_.push_back(Frame{states_.size() - 1, true, inDefs});
}

void DocumentParser::Impl::pushTransparent(bool selfClosing) {
	if (selfClosing) return;
	Frame f = stack_.back();
	f.ownsState = false;
	stack_.push_back(f);
}

void DocumentParser::Impl::startElement(std::string_view rawName, const std::vector<XmlAttribute>& attrs, bool selfClosing) {
	if (done_) return;
	std::string_view name = rawName;
	if (name.substr(0, 4) == "svg:") name.remove_prefix(4);

	if (stack_.empty()) {
		if (rootSeen_) {
			done_ = true;  // anything after the root element is not ours
			return;
		}
		if (name != "svg") {
			failed_ = done_ = true;
			return;
		}
		beginRoot(attrs, selfClosing);
		return;
	}

	const Frame parent = stack_.back();
	Tag tag = classify(name);
	switch (tag) {
		case Tag::Svg:
		case Tag::Group: {
			State st = computeState(states_[parent.state], attrs);
			applyTransformAttr(st, attrs);
			bool drawable = true;
			if (tag == Tag::Svg) enterViewport(st, states_[parent.state], attrs, drawable);
			if (!drawable) {
				// A viewport without area renders nothing; what it holds
				// is read like the contents of <defs>.
				push(states_[parent.state], true, selfClosing);
				return;
			}
			push(std::move(st), parent.inDefs, selfClosing);
			return;
		}
		case Tag::Defs: push(states_[parent.state], true, selfClosing); return;
		case Tag::LinearGradient:
		case Tag::RadialGradient: beginGradient(tag, attrs); break;
		case Tag::Stop: addStop(states_[parent.state], attrs); break;
		default:
			if (isShapeTag(tag) && !parent.inDefs) {
				State st = computeState(states_[parent.state], attrs);
				applyTransformAttr(st, attrs);
				addShape(tag, st, attrs);
			}
			break;
	}
	pushTransparent(selfClosing);
}

void DocumentParser::Impl::endElement(std::string_view) {
	if (done_ || stack_.empty()) return;
	// Tags are not matched by name: a stray end tag in a broken file closes
	// the innermost open element, which is as good a guess as any.
	if (stack_.back().ownsState) states_.pop_back();
	stack_.pop_back();
	if (stack_.empty()) done_ = true;
}

void DocumentParser::Impl::beginRoot(const std::vector<XmlAttribute>& attrs, bool selfClosing) {
	rootSeen_ = true;
	LengthContext ctx{dpi_, 16, 0, 0};
	// A percentage size has no reference here, so it counts as unknown.
	auto size = [&](const char* name, Axis axis, double& out) {
		const std::string* v = findAttr(attrs, name);
		Length l;
		if (!v || !parseLength(*v, l) || l.unit == Unit::Percent) return false;
		out = toUser(l, ctx, axis);
		return out > 0;
	};
	double w = 0, h = 0, vb[4];
	bool hasW = size("width", Axis::X, w);
	bool hasH = size("height", Axis::Y, h);
	const std::string* vbAttr = findAttr(attrs, "viewBox");
	bool hasVB = vbAttr && parseViewBox(*vbAttr, vb);

	State base;
	Xform view = kIdentity;
	if (hasVB) {
		// A missing dimension is the viewBox's own on that axis.
		if (!hasW) w = vb[2];
		if (!hasH) h = vb[3];
		view = viewBoxTransform(vb, w, h, findAttr(attrs, "preserveAspectRatio"));
		viewMinX_ = vb[0];
		viewMinY_ = vb[1];
		base.viewportWidth = vb[2];
		base.viewportHeight = vb[3];
		width_ = w * outputScale_;
		height_ = h * outputScale_;
	} else {
		// Browsers' default replaced-element size stands in for percentages
		// when the document does not give one.
		if (hasW) {
			base.viewportWidth = w;
			width_ = w * outputScale_;
		}
		if (hasH) {
			base.viewportHeight = h;
			height_ = h * outputScale_;
		}
	}
	// The viewBox mapping and the conversion to output units come last, as
	// NanoSVG applies them to the finished shapes; the elements' own
	// transforms (the root's included) stay in the state.
	view_ = multiply(scaling(outputScale_, outputScale_), view);
	State st = computeState(base, attrs);
	applyTransformAttr(st, attrs);
	if (selfClosing) {
		done_ = true;
		return;
	}
	push(std::move(st), false, false);
}

void DocumentParser::Impl::enterViewport(State& st, const State& parent, const std::vector<XmlAttribute>& attrs, bool& drawable) {
	// A nested viewport: its own origin and optional viewBox, mapped as the
	// SVG standard maps it.
	LengthContext ctx = context(parent);
	double x = lengthAttr(attrs, "x", ctx, Axis::X, 0);
	double y = lengthAttr(attrs, "y", ctx, Axis::Y, 0);
	double w = lengthAttr(attrs, "width", ctx, Axis::X, ctx.viewportWidth);
	double h = lengthAttr(attrs, "height", ctx, Axis::Y, ctx.viewportHeight);
	drawable = w > 0 && h > 0;
	if (!drawable) return;
	Xform m = translation(x, y);
	double vb[4];
	const std::string* vbAttr = findAttr(attrs, "viewBox");
	if (vbAttr && parseViewBox(*vbAttr, vb)) {
		static const std::string kMeet = "xMidYMid meet";
		const std::string* par = findAttr(attrs, "preserveAspectRatio");
		m = multiply(m, viewBoxTransform(vb, w, h, par ? par : &kMeet));
		st.viewportWidth = vb[2];
		st.viewportHeight = vb[3];
	} else {
		st.viewportWidth = w;
		st.viewportHeight = h;
	}
	st.xform = multiply(st.xform, m);
}

State DocumentParser::Impl::computeState(const State& parent, const std::vector<XmlAttribute>& attrs) {
	State st = parent;
	st.stopColor = 0;
	st.stopOpacity = 1;
	const std::string* style = nullptr;
	// Presentation attributes first, then the style attribute, whatever the
	// order they are written in.
	for (const XmlAttribute& a : attrs) {
		if (a.name == "style") style = &a.value;
		else if (a.name == "id") st.id = a.value;
		else applyProperty(st, parent, a.name, a.value);
	}
	if (style) forEachDeclaration(*style, [&](std::string_view n, std::string_view v) { applyProperty(st, parent, n, v); });
	return st;
}

void DocumentParser::Impl::applyProperty(State& st, const State& parent, std::string_view name, std::string_view rawValue) {
	std::string_view value = trim(rawValue);
	bool inherit = value == "inherit";
	LengthContext ctx = context(st);
	double d;
	Length l;
	if (name == "fill") {
		st.fill = inherit ? parent.fill : parsePaint(value);
	} else if (name == "stroke") {
		st.stroke = inherit ? parent.stroke : parsePaint(value);
	} else if (name == "fill-opacity") {
		if (inherit) st.fillOpacity = parent.fillOpacity;
		else if (parseUnitInterval(value, d)) st.fillOpacity = d;
	} else if (name == "stroke-opacity") {
		if (inherit) st.strokeOpacity = parent.strokeOpacity;
		else if (parseUnitInterval(value, d)) st.strokeOpacity = d;
	} else if (name == "opacity") {
		// Replaces the group's opacity rather than multiplying it.
		if (inherit) st.opacity = parent.opacity;
		else if (parseUnitInterval(value, d)) st.opacity = d;
	} else if (name == "stop-opacity") {
		if (inherit) st.stopOpacity = parent.stopOpacity;
		else if (parseUnitInterval(value, d)) st.stopOpacity = d;
	} else if (name == "stroke-width") {
		if (inherit) st.strokeWidth = parent.strokeWidth;
		else if (parseLength(value, l) && l.value >= 0) st.strokeWidth = toUser(l, ctx, Axis::Other);
	} else if (name == "stroke-dasharray") {
		if (inherit) {
			std::copy(parent.dash, parent.dash + 8, st.dash);
			st.dashCount = parent.dashCount;
		} else {
			applyDashArray(st, value, ctx);
		}
	} else if (name == "stroke-dashoffset") {
		if (inherit) st.dashOffset = parent.dashOffset;
		else if (parseLength(value, l)) st.dashOffset = toUser(l, ctx, Axis::Other);
	} else if (name == "stroke-linejoin") {
		if (inherit) st.lineJoin = parent.lineJoin;
		else if (value == "round") st.lineJoin = NSVG_JOIN_ROUND;
		else if (value == "bevel") st.lineJoin = NSVG_JOIN_BEVEL;
		else if (value == "miter" || value == "miter-clip" || value == "arcs") st.lineJoin = NSVG_JOIN_MITER;
	} else if (name == "stroke-linecap") {
		if (inherit) st.lineCap = parent.lineCap;
		else if (value == "butt") st.lineCap = NSVG_CAP_BUTT;
		else if (value == "round") st.lineCap = NSVG_CAP_ROUND;
		else if (value == "square") st.lineCap = NSVG_CAP_SQUARE;
	} else if (name == "stroke-miterlimit") {
		if (inherit) st.miterLimit = parent.miterLimit;
		else if (parseNumber(value, d) && d >= 1) st.miterLimit = d;
	} else if (name == "fill-rule") {
		if (inherit) st.fillRule = parent.fillRule;
		else if (value == "nonzero") st.fillRule = NSVG_FILLRULE_NONZERO;
		else if (value == "evenodd") st.fillRule = NSVG_FILLRULE_EVENODD;
	} else if (name == "display") {
		// Only display:none hides, and no descendant can show itself again.
		if (value == "none") st.hidden = true;
	} else if (name == "color") {
		if (inherit || value == "currentColor") st.color = parent.color;
		else st.color = parseColor(value);
	} else if (name == "stop-color") {
		if (inherit) st.stopColor = parent.stopColor;
		else st.stopColor = value == "currentColor" ? st.color : parseColor(value);
	} else if (name == "font-size") {
		if (inherit) {
			st.fontSize = parent.fontSize;
		} else if (parseLength(value, l) && l.value >= 0) {
			// Relative sizes refer to the parent's font size.
			LengthContext pctx = context(parent);
			st.fontSize = l.unit == Unit::Percent ? parent.fontSize * l.value / 100 : toUser(l, pctx, Axis::Other);
		}
	}
}

void DocumentParser::Impl::applyDashArray(State& st, std::string_view value, const LengthContext& ctx) {
	if (value == "none") {
		st.dashCount = 0;
		return;
	}
	std::vector<double> dashes;
	std::string buf(value);
	const char* p = skipSpacesCommas(buf.c_str());
	double sum = 0;
	Length l;
	while (*p) {
		const char* start = p;
		while (*p && !isSpace(*p) && *p != ',') p++;
		if (!parseLength(std::string_view(start, size_t(p - start)), l) || l.value < 0) return;  // invalid: ignored
		dashes.push_back(toUser(l, ctx, Axis::Other));
		sum += dashes.back();
		p = skipSpacesCommas(p);
	}
	if (sum <= 0) {
		st.dashCount = 0;  // all-zero dashes draw as a solid line
		return;
	}
	// An odd list keeps its length (SVG would repeat it); at most eight.
	st.dashCount = int(std::min<size_t>(dashes.size(), 8));
	std::copy(dashes.begin(), dashes.begin() + st.dashCount, st.dash);
}

void DocumentParser::Impl::applyTransformAttr(State& st, const std::vector<XmlAttribute>& attrs) {
	const std::string* t = findAttr(attrs, "transform");
	Xform m;
	// An unparsable list is an error, which SVG treats as no transform.
	if (t && parseTransform(*t, m)) st.xform = multiply(st.xform, m);
}

double DocumentParser::Impl::lengthAttr(const std::vector<XmlAttribute>& attrs, std::string_view name, const LengthContext& ctx, Axis axis, double def, bool* present) {
	const std::string* v = findAttr(attrs, name);
	Length l;
	bool ok = v && parseLength(*v, l);
	if (present) *present = ok;
	return ok ? toUser(l, ctx, axis) : def;
}

// ---------------------------------------------------------------- shapes

namespace {

const double kQuarterEllipse = 0.5522847498307936;  // controls of a quarter ellipse

// A rectangle whose corner radii are already resolved and fit it.
void rectPath(PathBuilder& b, double x, double y, double w, double h, double rx, double ry) {
	const double k = kQuarterEllipse;
	b.moveTo(x + rx, y);
	if (rx > 0 && ry > 0) {
		// Quarter-ellipse corners joined by straight edges, kept even
		// where the corners meet and an edge has no length.
		double kx = rx * k, ky = ry * k;
		b.lineTo(x + w - rx, y);
		b.cubicTo(x + w - rx + kx, y, x + w, y + ry - ky, x + w, y + ry);
		b.lineTo(x + w, y + h - ry);
		b.cubicTo(x + w, y + h - ry + ky, x + w - rx + kx, y + h, x + w - rx, y + h);
		b.lineTo(x + rx, y + h);
		b.cubicTo(x + rx - kx, y + h, x, y + h - ry + ky, x, y + h - ry);
		b.lineTo(x, y + ry);
		b.cubicTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
	} else {
		b.lineTo(x + w, y);
		b.lineTo(x + w, y + h);
		b.lineTo(x, y + h);
	}
	b.close();
}

void ellipsePath(PathBuilder& b, double cx, double cy, double rx, double ry) {
	const double k = kQuarterEllipse;
	double kx = rx * k, ky = ry * k;
	b.moveTo(cx + rx, cy);
	b.cubicTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
	b.cubicTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
	b.cubicTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
	b.cubicTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
	b.close();
}

// A points attribute: coordinates up to the first bad token; an odd one
// out is dropped.
void pointsPath(PathBuilder& b, const char* p, bool closed) {
	double xy[2];
	int count = 0;
	while (true) {
		p = skipSpacesCommas(p);
		const char* q = scanNumber(p, xy[count % 2]);
		if (!q) break;
		p = q;
		if (++count % 2 == 0) {
			if (count == 2) b.moveTo(xy[0], xy[1]);
			else b.lineTo(xy[0], xy[1]);
		}
	}
	if (closed) b.close();
}

}  // namespace

void DocumentParser::Impl::addShape(Tag tag, const State& st, const std::vector<XmlAttribute>& attrs) {
	LengthContext ctx = context(st);
	PathBuilder b;
	auto len = [&](const char* name, Axis axis, bool* present = nullptr) { return lengthAttr(attrs, name, ctx, axis, 0, present); };
	switch (tag) {
		case Tag::Path: {
			const std::string* d = findAttr(attrs, "d");
			if (d) parsePathData(d->c_str(), b);
			break;
		}
		case Tag::Rect: {
			double x = len("x", Axis::X), y = len("y", Axis::Y);
			double w = len("width", Axis::X), h = len("height", Axis::Y);
			if (!(w > 0 && h > 0)) return;  // SVG disables rendering
			bool hasRx, hasRy;
			double rx = len("rx", Axis::X, &hasRx), ry = len("ry", Axis::Y, &hasRy);
			// Negative radii are errors and behave as if unspecified ("auto").
			hasRx = hasRx && rx >= 0;
			hasRy = hasRy && ry >= 0;
			if (!hasRx && !hasRy) rx = ry = 0;
			else if (!hasRx) rx = ry;
			else if (!hasRy) ry = rx;
			rectPath(b, x, y, w, h, std::min(rx, w / 2), std::min(ry, h / 2));
			break;
		}
		case Tag::Circle:
		case Tag::Ellipse: {
			double cx = len("cx", Axis::X), cy = len("cy", Axis::Y);
			double rx, ry;
			if (tag == Tag::Circle) {
				rx = ry = std::fabs(len("r", Axis::Other));
			} else {
				// As NanoSVG reads them: a negative radius as positive, and
				// a missing one as zero, which draws nothing (where SVG 2
				// would take the other radius).
				rx = std::fabs(len("rx", Axis::X));
				ry = std::fabs(len("ry", Axis::Y));
			}
			if (!(rx > 0 && ry > 0)) return;
			ellipsePath(b, cx, cy, rx, ry);
			break;
		}
		case Tag::Line:
			b.moveTo(len("x1", Axis::X), len("y1", Axis::Y));
			b.lineTo(len("x2", Axis::X), len("y2", Axis::Y));
			break;
		case Tag::Polyline:
		case Tag::Polygon: {
			const std::string* pts = findAttr(attrs, "points");
			if (!pts) return;
			pointsPath(b, pts->c_str(), tag == Tag::Polygon);
			break;
		}
		default: return;
	}
	b.finish();
	if (b.paths().empty()) return;
	emitShape(st, b.paths());
}

namespace {

// The subpaths in output units as NanoSVG's list of paths, and their box in
// `bounds`. NanoSVG puts each new path in front of the shape's list, so the
// paths come out in reverse document order.
NSVGpath* outputPaths(const std::vector<Subpath>& paths, const Xform& m, double bounds[4]) {
	NSVGpath* first = nullptr;
	NSVGpath* last = nullptr;
	for (auto sp = paths.rbegin(); sp != paths.rend(); ++sp) {
		size_t n = sp->pts.size() / 2;
		if (n > size_t(INT32_MAX)) continue;
		float* out = static_cast<float*>(std::malloc(n * 2 * sizeof(float)));
		if (!out) continue;
		bool finite = true;
		for (size_t i = 0; i < n && finite; i++) {
			double x = sp->pts[2 * i], y = sp->pts[2 * i + 1];
			double tx = m[0] * x + m[2] * y + m[4];
			double ty = m[1] * x + m[3] * y + m[5];
			// A path that leaves double range (or went NaN) cannot be drawn
			// meaningfully; one that merely leaves float range is clamped.
			finite = std::isfinite(tx) && std::isfinite(ty);
			out[2 * i] = toFloat(tx);
			out[2 * i + 1] = toFloat(ty);
		}
		NSVGpath* path = finite ? static_cast<NSVGpath*>(std::calloc(1, sizeof(NSVGpath))) : nullptr;
		if (!path) {
			std::free(out);
			continue;
		}
		path->pts = out;
		path->npts = int(n);
		path->closed = sp->closed ? 1 : 0;
		double pb[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
		cubicBounds(out, n, pb);
		for (int i = 0; i < 4; i++) path->bounds[i] = toFloat(pb[i]);
		bounds[0] = std::min(bounds[0], pb[0]);
		bounds[1] = std::min(bounds[1], pb[1]);
		bounds[2] = std::max(bounds[2], pb[2]);
		bounds[3] = std::max(bounds[3], pb[3]);
		if (last) last->next = path;
		else first = path;
		last = path;
	}
	return first;
}

}  // namespace

void DocumentParser::Impl::emitShape(const State& st, std::vector<Subpath>& paths) {
	// The box that gradients take their percentages from is the geometry's
	// own, before the element's transform.
	double local[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
	for (const Subpath& sp : paths) cubicBounds(sp.pts.data(), sp.pts.size() / 2, local);

	double bounds[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
	NSVGpath* first = outputPaths(paths, multiply(view_, st.xform), bounds);
	if (!first) return;

	NSVGshape* shape = static_cast<NSVGshape*>(std::calloc(1, sizeof(NSVGshape)));
	if (!shape) {
		freePaths(first);
		return;
	}
	// The element's own id, or the nearest group's that has one.
	size_t idLength = std::min(st.id.size(), sizeof(shape->id) - 1);
	std::memcpy(shape->id, st.id.data(), idLength);
	shape->id[idLength] = '\0';
	shape->paths = first;
	for (int i = 0; i < 4; i++) shape->bounds[i] = toFloat(bounds[i]);

	// Widths scale by the mean of the element transform's two axis scales,
	// times the mean of the viewBox's.
	double scale = meanScale(st.xform) * (view_[0] + view_[3]) / 2;
	if (!std::isfinite(scale)) scale = 0;
	shape->opacity = toFloat(clamp01(st.opacity));
	shape->strokeWidth = toFloat(st.strokeWidth * scale);
	shape->strokeDashOffset = toFloat(st.dashOffset * scale);
	shape->strokeDashCount = char(st.dashCount);
	for (int i = 0; i < st.dashCount; i++) shape->strokeDashArray[i] = toFloat(st.dash[i] * scale);
	shape->strokeLineJoin = st.lineJoin;
	shape->strokeLineCap = st.lineCap;
	shape->miterLimit = toFloat(st.miterLimit);
	shape->fillRule = st.fillRule;
	shape->flags = st.hidden ? 0 : NSVG_FLAGS_VISIBLE;

	setPaint(shape->fill, st.fill, st.fillOpacity, st, local);
	setPaint(shape->stroke, st.stroke, st.strokeOpacity, st, local);

	if (tail_) tail_->next = shape;
	else head_ = shape;
	tail_ = shape;
}

void DocumentParser::Impl::setPaint(NSVGpaint& paint, const PaintValue& source, double opacity, const State& st, const double localBounds[4]) {
	paint.type = NSVG_PAINT_NONE;
	switch (source.kind) {
		case PaintKind::None: break;
		case PaintKind::Color:
			paint.type = NSVG_PAINT_COLOR;
			paint.color = withOpacity(source.color, opacity);
			break;
		case PaintKind::CurrentColor:
			paint.type = NSVG_PAINT_COLOR;
			paint.color = withOpacity(st.color, opacity);
			break;
		case PaintKind::Url: {
			// The fill or stroke opacity does not reach a gradient's stops.
			char type = NSVG_PAINT_NONE;
			NSVGgradient* g = createGradient(source.url, st, localBounds, &type);
			if (g) {
				paint.type = type;
				paint.gradient = g;
			}
			break;
		}
	}
}

// ---------------------------------------------------------------- gradients

void DocumentParser::Impl::beginGradient(Tag tag, const std::vector<XmlAttribute>& attrs) {
	GradientDef g;
	g.radial = tag == Tag::RadialGradient;
	std::string id;
	static const std::pair<const char*, GradientAttr> kLengths[] = {
		{"x1", kX1}, {"y1", kY1}, {"x2", kX2}, {"y2", kY2}, {"cx", kCX}, {"cy", kCY}, {"r", kR}, {"fx", kFX}, {"fy", kFY},
	};
	for (const XmlAttribute& a : attrs) {
		if (a.name == "id") {
			id = a.value;
		} else if (a.name == "xlink:href") {
			// NanoSVG reads the reference under this name only, not SVG 2's
			// plain href.
			std::string_view ref = trim(a.value);
			if (!ref.empty() && ref[0] == '#') g.href = std::string(ref.substr(1));
		} else if (a.name == "gradientUnits") {
			g.userSpace = a.value != "objectBoundingBox";
		} else if (a.name == "gradientTransform") {
			if (!parseTransform(a.value, g.xform)) g.xform = kIdentity;
		} else if (a.name == "spreadMethod") {
			if (a.value == "reflect") g.spread = NSVG_SPREAD_REFLECT;
			else if (a.value == "repeat") g.spread = NSVG_SPREAD_REPEAT;
			else if (a.value == "pad") g.spread = NSVG_SPREAD_PAD;
		} else {
			for (const auto& [name, index] : kLengths)
				if (a.name == name) g.has[index] = parseLength(a.value, g.len[index]);
		}
	}
	lastGradient_ = gradients_.size();
	gradients_.push_back(std::move(g));
	if (!id.empty()) gradientById_[id] = lastGradient_;
}

void DocumentParser::Impl::addStop(const State& parent, const std::vector<XmlAttribute>& attrs) {
	if (lastGradient_ == SIZE_MAX) return;
	State st = computeState(parent, attrs);
	double offset = 0;
	if (const std::string* o = findAttr(attrs, "offset")) {
		std::string buf(trim(*o));
		double v;
		const char* end = scanNumber(buf.c_str(), v);
		if (end) offset = *end == '%' ? v / 100 : v;
	}
	Stop stop{toFloat(clamp01(offset)), withOpacity(st.stopColor, st.stopOpacity)};
	// Sorted as they arrive: a stop goes after every stop of the same or a
	// lower offset.
	std::vector<Stop>& stops = gradients_[lastGradient_].stops;
	auto at = std::upper_bound(stops.begin(), stops.end(), stop.offset, [](float o, const Stop& s) { return o < s.offset; });
	stops.insert(at, stop);
}

// A reference to another gradient brings its stops, when this one has none,
// and nothing else: units, coordinates, transform and spread are this
// gradient's own.
const std::vector<Stop>& DocumentParser::Impl::stopsOf(size_t gradient) const {
	const std::vector<Stop>* stops = &gradients_[gradient].stops;
	std::vector<size_t> visited{gradient};
	std::string href = gradients_[gradient].href;
	while (stops->empty() && !href.empty() && visited.size() < 32) {
		auto next = gradientById_.find(href);
		if (next == gradientById_.end() || std::find(visited.begin(), visited.end(), next->second) != visited.end()) break;
		visited.push_back(next->second);
		stops = &gradients_[next->second].stops;
		href = gradients_[next->second].href;
	}
	return *stops;
}

Xform DocumentParser::Impl::gradientSpace(const GradientDef& g, const State& st, const double localBounds[4], float& fx, float& fy) const {
	// Coordinates are user-space lengths; only a percentage is a fraction,
	// of the shape's box in its own coordinates (objectBoundingBox, the
	// default) or of the viewBox (userSpaceOnUse). So with the default units
	// y2="1" ends the gradient one pixel below its start.
	double ox, oy, sw, sh;
	if (g.userSpace) {
		ox = viewMinX_;
		oy = viewMinY_;
		sw = st.viewportWidth;
		sh = st.viewportHeight;
	} else {
		ox = localBounds[0];
		oy = localBounds[1];
		sw = localBounds[2] - localBounds[0];
		sh = localBounds[3] - localBounds[1];
	}
	const double sl = std::sqrt(sw * sw + sh * sh) / std::sqrt(2.0);
	const LengthContext ctx = context(st);
	auto coord = [&](GradientAttr a, double defaultPercent, double orig, double length) {
		Length l = g.has[a] ? g.len[a] : Length{defaultPercent, Unit::Percent};
		if (l.unit == Unit::Percent) return orig + l.value / 100 * length;
		return toUser(l, ctx, Axis::Other);
	};

	Xform unit;  // gradient space -> user space, before the transforms
	fx = fy = 0;
	if (!g.radial) {
		double x1 = coord(kX1, 0, ox, sw), y1 = coord(kY1, 0, oy, sh);
		double x2 = coord(kX2, 100, ox, sw), y2 = coord(kY2, 0, oy, sh);
		double dx = x2 - x1, dy = y2 - y1;
		unit = Xform{dy, -dx, dx, dy, x1, y1};
	} else {
		double cx = coord(kCX, 50, ox, sw), cy = coord(kCY, 50, oy, sh);
		double r = coord(kR, 50, 0, sl);
		double focusX = g.has[kFX] ? coord(kFX, 50, ox, sw) : cx;
		double focusY = g.has[kFY] ? coord(kFY, 50, oy, sh) : cy;
		unit = Xform{r, 0, 0, r, cx, cy};
		// The focal point as NanoSVG stores it: its position over the
		// radius, not its offset from the centre.
		fx = toFloat(focusX / r);
		fy = toFloat(focusY / r);
	}
	return unit;
}

NSVGgradient* DocumentParser::Impl::createGradient(const std::string& id, const State& st, const double localBounds[4], char* type) {
	// Only a gradient read before the shape can paint it.
	auto it = id.empty() ? gradientById_.end() : gradientById_.find(id);
	if (it == gradientById_.end()) return nullptr;
	const GradientDef& g = gradients_[it->second];
	const std::vector<Stop>* stops = &stopsOf(it->second);
	if (stops->empty()) return nullptr;

	float fx, fy;
	const Xform unit = gradientSpace(g, st, localBounds, fx, fy);
	Xform forward = multiply(multiply(multiply(view_, st.xform), g.xform), unit);
	Xform inverse;
	// A transform that cannot be inverted becomes the identity, as NanoSVG
	// leaves it.
	double det = forward[0] * forward[3] - forward[2] * forward[1];
	if (!(std::fabs(det) >= 1e-6) || !invert(forward, inverse)) inverse = kIdentity;

	size_t bytes = sizeof(NSVGgradient) + sizeof(NSVGgradientStop) * (stops->size() - 1);
	NSVGgradient* grad = static_cast<NSVGgradient*>(std::calloc(1, bytes));
	if (!grad) return nullptr;
	for (int i = 0; i < 6; i++) grad->xform[i] = toFloat(inverse[i]);
	grad->spread = g.spread;
	grad->fx = fx;
	grad->fy = fy;
	grad->nstops = int(stops->size());
	for (size_t i = 0; i < stops->size(); i++) {
		grad->stops[i].color = (*stops)[i].color;
		grad->stops[i].offset = (*stops)[i].offset;
	}
	*type = g.radial ? NSVG_PAINT_RADIAL_GRADIENT : NSVG_PAINT_LINEAR_GRADIENT;
	return grad;
}

NSVGimage* DocumentParser::Impl::finish() {
	if (!rootSeen_ || failed_) return nullptr;
	NSVGimage* image = static_cast<NSVGimage*>(std::calloc(1, sizeof(NSVGimage)));
	if (!image) return nullptr;
	if (width_ < 0 || height_ < 0) {
		// No size given: take the extent from the origin to the drawing's far
		// corner, so coordinates stay where the document put them.
		double maxX = 0, maxY = 0;
		for (NSVGshape* s = head_; s; s = s->next) {
			maxX = std::max(maxX, double(s->bounds[2]));
			maxY = std::max(maxY, double(s->bounds[3]));
		}
		if (width_ < 0) width_ = maxX;
		if (height_ < 0) height_ = maxY;
	}
	image->width = toFloat(width_);
	image->height = toFloat(height_);
	image->shapes = head_;
	head_ = tail_ = nullptr;
	return image;
}

DocumentParser::DocumentParser(double dpi, double pixelsPerOutputUnit) : impl_(new Impl(dpi, pixelsPerOutputUnit)) {}
DocumentParser::~DocumentParser() = default;
XmlHandler& DocumentParser::handler() { return *impl_; }
NSVGimage* DocumentParser::finish() { return impl_->finish(); }

}  // namespace quorbel::svg
