// The document model: style cascade, element handling, gradients and the
// assembly of the plain NSVG structures.

#include "svg_document.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace quorbel::svg {

namespace {

constexpr uint32_t kBlack = 0xff000000u;

enum class PaintKind : uint8_t { None, Color, CurrentColor, Url };

struct PaintValue {
	PaintKind kind = PaintKind::None;
	uint32_t color = 0;
	std::string url;  // gradient id for Url; empty when it can never match
	bool hasFallback = false;
	PaintKind fallbackKind = PaintKind::None;
	uint32_t fallbackColor = 0;
};

// Computed style plus the coordinate system of one element.
struct State {
	Xform xform = kIdentity;
	PaintValue fill{PaintKind::Color, kBlack, {}, false, PaintKind::None, 0};
	PaintValue stroke;
	double fillOpacity = 1;
	double strokeOpacity = 1;
	double opacity = 1;     // product over the element and its ancestors
	double ownOpacity = 1;  // this element's `opacity`, not inherited
	double strokeWidth = 1;
	double dash[8] = {};
	int dashCount = 0;
	double dashOffset = 0;
	char lineJoin = NSVG_JOIN_MITER;
	char lineCap = NSVG_CAP_BUTT;
	double miterLimit = 4;
	char fillRule = NSVG_FILLRULE_NONZERO;
	bool hidden = false;          // display:none here or on an ancestor
	bool ownDisplayNone = false;  // display is not inherited
	bool visible = true;          // visibility is inherited
	uint32_t color = kBlack;      // the `color` property behind currentColor
	double fontSize = 16;
	PaintValue stopColor{PaintKind::Color, kBlack, {}, false, PaintKind::None, 0};
	double stopOpacity = 1;
	double viewportWidth = 300;
	double viewportHeight = 150;
};

struct Stop {
	double offset;
	uint32_t color;
};

enum GradientAttr { kX1, kY1, kX2, kY2, kCX, kCY, kR, kFX, kFY, kGradientAttrCount };

struct GradientDef {
	bool radial = false;
	std::string href;
	Length len[kGradientAttrCount];
	bool has[kGradientAttrCount] = {};
	bool hasUnits = false;
	bool userSpace = false;
	bool hasXform = false;
	Xform xform = kIdentity;
	bool hasSpread = false;
	char spread = NSVG_SPREAD_PAD;
	std::vector<Stop> stops;
};

// A url() paint waits for the end of the document, since gradients may be
// defined after the shapes that use them.
struct PendingPaint {
	NSVGshape* shape;
	bool fill;
	PaintValue source;
	uint32_t currentColor;
	double opacity;
	double localBounds[4];
	Xform xform;
	LengthContext ctx;
};

struct CssSelector {
	std::string element;  // empty matches any element
	std::vector<std::string> classes;
	std::string id;
	int specificity = 0;
	size_t order = 0;
	size_t declarations = 0;
};

enum class Tag { Svg, Group, Defs, Path, Rect, Circle, Ellipse, Line, Polyline, Polygon, LinearGradient, RadialGradient, Stop, Style, Skip };

Tag classify(std::string_view name) {
	static const std::unordered_map<std::string_view, Tag> kTags = {
		{"svg", Tag::Svg},
		{"g", Tag::Group},
		{"a", Tag::Group},
		// Inside a switch, the alternatives this parser skips (foreignObject
		// and friends) drop out, which leaves the one meant for SVG viewers.
		{"switch", Tag::Group},
		{"defs", Tag::Defs},
		{"symbol", Tag::Defs},
		{"clipPath", Tag::Defs},
		{"mask", Tag::Defs},
		{"pattern", Tag::Defs},
		{"marker", Tag::Defs},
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
		{"style", Tag::Style},
	};
	auto it = kTags.find(name);
	return it == kTags.end() ? Tag::Skip : it->second;
}

bool isShapeTag(Tag t) { return t >= Tag::Path && t <= Tag::Polygon; }

bool isHrefName(std::string_view n) {
	return n == "href" || (n.size() > 5 && n.substr(n.size() - 5) == ":href");
}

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

// Maps a viewBox onto a viewport of w x h per preserveAspectRatio.
Xform viewBoxTransform(const double vb[4], double w, double h, const std::string* par) {
	int alignX = 1, alignY = 1;  // 0 min, 1 mid, 2 max
	bool none = false, slice = false;
	if (par) {
		std::string_view s = trim(*par);
		if (s.substr(0, 5) == "defer") s = trim(s.substr(5));
		std::string_view align = s.substr(0, s.find_first_of(" \t\r\n"));
		std::string_view rest = trim(s.substr(align.size()));
		if (align == "none") {
			none = true;
		} else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
			auto axis = [](std::string_view a) { return a == "Min" ? 0 : a == "Max" ? 2 : 1; };
			alignX = axis(align.substr(1, 3));
			alignY = axis(align.substr(5, 3));
		}
		slice = rest == "slice";
	}
	double sx = w / vb[2], sy = h / vb[3];
	if (!none) sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
	double tx = -vb[0] * sx, ty = -vb[1] * sy;
	if (!none) {
		tx += (w - vb[2] * sx) * alignX / 2;
		ty += (h - vb[3] * sy) * alignY / 2;
	}
	return Xform{sx, 0, 0, sy, tx, ty};
}

bool parsePaint(std::string_view text, PaintValue& out) {
	std::string_view v = trim(text);
	PaintValue p;
	if (equalsIgnoreCase(v, "none")) {
		p.kind = PaintKind::None;
	} else if (equalsIgnoreCase(v, "currentColor")) {
		p.kind = PaintKind::CurrentColor;
	} else if (startsWithIgnoreCase(v, "url(")) {
		size_t close = v.find(')');
		if (close == std::string_view::npos) return false;
		std::string_view ref = trim(v.substr(4, close - 4));
		if (ref.size() >= 2 && (ref[0] == '"' || ref[0] == '\'') && ref.back() == ref[0]) ref = trim(ref.substr(1, ref.size() - 2));
		p.kind = PaintKind::Url;
		// Only references into this document can resolve.
		if (!ref.empty() && ref[0] == '#') p.url = std::string(ref.substr(1));
		std::string_view fallback = trim(v.substr(close + 1));
		if (!fallback.empty()) {
			PaintValue fb;
			if (!parsePaint(fallback, fb) || fb.kind == PaintKind::Url) return false;
			p.hasFallback = true;
			p.fallbackKind = fb.kind;
			p.fallbackColor = fb.color;
		}
	} else {
		uint32_t c;
		if (!parseColor(v, c)) return false;
		p.kind = PaintKind::Color;
		p.color = c;
	}
	out = std::move(p);
	return true;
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

bool isIdentChar(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '_' || (unsigned char)c >= 0x80; }

// Simple and compound selectors only (elem, .cls, #id, elem.cls#id, *);
// anything with combinators, attributes or pseudo-classes is dropped.
bool parseSelector(std::string_view text, CssSelector& out) {
	std::string_view s = trim(text);
	if (s.empty()) return false;
	CssSelector sel;
	size_t i = 0;
	if (s[0] == '*') {
		i = 1;
	} else {
		while (i < s.size() && isIdentChar(s[i])) i++;
		sel.element = std::string(s.substr(0, i));
	}
	while (i < s.size()) {
		char kind = s[i++];
		size_t start = i;
		while (i < s.size() && isIdentChar(s[i])) i++;
		if (i == start) return false;
		std::string ident(s.substr(start, i - start));
		if (kind == '.') sel.classes.push_back(std::move(ident));
		else if (kind == '#') sel.id = std::move(ident);
		else return false;
	}
	sel.specificity = (sel.id.empty() ? 0 : 100) + int(sel.classes.size()) * 10 + (sel.element.empty() ? 0 : 1);
	out = std::move(sel);
	return true;
}

void freePaint(NSVGpaint& p) {
	if (p.type == NSVG_PAINT_LINEAR_GRADIENT || p.type == NSVG_PAINT_RADIAL_GRADIENT) std::free(p.gradient);
	p.type = NSVG_PAINT_NONE;
}

void freeShape(NSVGshape* s) {
	NSVGpath* path = s->paths;
	while (path) {
		NSVGpath* next = path->next;
		std::free(path->pts);
		std::free(path);
		path = next;
	}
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
	void text(std::string_view content) override { styleText_.append(content); }
	bool wantsText() const override { return skipDepth_ == 0 && !stack_.empty() && stack_.back().kind == Frame::Style; }
	bool stopped() const override { return done_; }

	NSVGimage* finish();

private:
	struct Frame {
		enum Kind { Container, Gradient, Style } kind;
		State st;
		bool noDraw;
		size_t gradient;
	};

	void beginRoot(const std::vector<XmlAttribute>& attrs, bool selfClosing);
	State computeState(const State& parent, std::string_view tag, const std::vector<XmlAttribute>& attrs);
	void applyProperty(State& st, const State& parent, std::string_view name, std::string_view value);
	void applyStyleSheet(State& st, const State& parent, std::string_view tag, const std::string* cls, const std::string* id);
	void applyTransformAttr(State& st, const std::vector<XmlAttribute>& attrs);
	LengthContext context(const State& st) const {
		return LengthContext{dpi_, st.fontSize, st.viewportWidth, st.viewportHeight};
	}
	double lengthAttr(const std::vector<XmlAttribute>& attrs, std::string_view name, const LengthContext& ctx, Axis axis, double def, bool* present = nullptr);

	void addShape(Tag tag, const State& st, const std::vector<XmlAttribute>& attrs);
	void emitShape(const State& st, const std::string* id, std::vector<Subpath>& paths);
	void setPaint(NSVGshape* shape, bool fill, const PaintValue& source, double opacity, const State& st, const double localBounds[4]);
	void beginGradient(Tag tag, const State& st, const std::vector<XmlAttribute>& attrs, bool selfClosing);
	void addStop(const Frame& gradient, const std::vector<XmlAttribute>& attrs);
	void parseStyleSheet(std::string_view css);
	void resolvePending(const PendingPaint& pp);

	double dpi_;
	double outputScale_;  // output units per px
	std::vector<Frame> stack_;
	size_t skipDepth_ = 0;
	bool rootSeen_ = false;
	bool done_ = false;
	bool failed_ = false;
	double width_ = -1, height_ = -1;  // output units, < 0 while unknown

	NSVGshape* head_ = nullptr;
	NSVGshape* tail_ = nullptr;

	std::vector<GradientDef> gradients_;
	std::unordered_map<std::string, size_t> gradientById_;
	std::vector<PendingPaint> pending_;

	std::vector<CssSelector> selectors_;
	std::vector<std::string> declarations_;
	std::string styleText_;
};

void DocumentParser::Impl::startElement(std::string_view rawName, const std::vector<XmlAttribute>& attrs, bool selfClosing) {
	if (done_) return;
	if (skipDepth_ > 0) {
		if (!selfClosing) skipDepth_++;
		return;
	}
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

	// Everything below skips its subtree unless it pushes a frame.
	auto skipChildren = [&] {
		if (!selfClosing) skipDepth_ = 1;
	};
	const Frame& parent = stack_.back();
	if (parent.kind == Frame::Style) return skipChildren();
	Tag tag = classify(name);
	if (parent.kind == Frame::Gradient) {
		if (tag == Tag::Stop) addStop(parent, attrs);
		return skipChildren();
	}

	switch (tag) {
		case Tag::Svg:
		case Tag::Group:
		case Tag::Defs: {
			State st = computeState(parent.st, name, attrs);
			applyTransformAttr(st, attrs);
			if (tag == Tag::Svg) {
				// A nested viewport: its own origin and optional viewBox.
				LengthContext ctx = context(parent.st);
				double x = lengthAttr(attrs, "x", ctx, Axis::X, 0);
				double y = lengthAttr(attrs, "y", ctx, Axis::Y, 0);
				double w = lengthAttr(attrs, "width", ctx, Axis::X, ctx.viewportWidth);
				double h = lengthAttr(attrs, "height", ctx, Axis::Y, ctx.viewportHeight);
				if (!(w > 0 && h > 0)) return skipChildren();  // SVG renders nothing
				Xform m = translation(x, y);
				double vb[4];
				const std::string* vbAttr = findAttr(attrs, "viewBox");
				if (vbAttr && parseViewBox(*vbAttr, vb)) {
					m = multiply(m, viewBoxTransform(vb, w, h, findAttr(attrs, "preserveAspectRatio")));
					st.viewportWidth = vb[2];
					st.viewportHeight = vb[3];
				} else {
					st.viewportWidth = w;
					st.viewportHeight = h;
				}
				st.xform = multiply(st.xform, m);
			}
			if (selfClosing) return;
			bool noDraw = parent.noDraw || tag == Tag::Defs;
			stack_.push_back(Frame{Frame::Container, std::move(st), noDraw, 0});
			return;
		}
		case Tag::LinearGradient:
		case Tag::RadialGradient: {
			State st = computeState(parent.st, name, attrs);
			beginGradient(tag, st, attrs, selfClosing);
			return;
		}
		case Tag::Style:
			if (selfClosing) return;
			styleText_.clear();
			stack_.push_back(Frame{Frame::Style, parent.st, true, 0});
			return;
		default: break;
	}
	if (isShapeTag(tag) && !parent.noDraw) {
		State st = computeState(parent.st, name, attrs);
		applyTransformAttr(st, attrs);
		addShape(tag, st, attrs);
	}
	skipChildren();
}

void DocumentParser::Impl::endElement(std::string_view) {
	if (done_) return;
	if (skipDepth_ > 0) {
		skipDepth_--;
		return;
	}
	if (stack_.empty()) return;
	// Tags are not matched by name: a stray end tag in a broken file closes
	// the innermost open element, which is as good a guess as any.
	if (stack_.back().kind == Frame::Style) parseStyleSheet(styleText_);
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
		// A missing dimension follows the viewBox's aspect ratio, as browsers do.
		if (!hasW && !hasH) {
			w = vb[2];
			h = vb[3];
		} else if (!hasW) {
			w = h * vb[2] / vb[3];
		} else if (!hasH) {
			h = w * vb[3] / vb[2];
		}
		view = viewBoxTransform(vb, w, h, findAttr(attrs, "preserveAspectRatio"));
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
	// The conversion to output units is folded into the root transform, so
	// stroke widths and gradients scale with the points for free.
	base.xform = multiply(scaling(outputScale_, outputScale_), view);
	State st = computeState(base, "svg", attrs);
	applyTransformAttr(st, attrs);
	if (selfClosing) {
		done_ = true;
		return;
	}
	stack_.push_back(Frame{Frame::Container, std::move(st), false, 0});
}

State DocumentParser::Impl::computeState(const State& parent, std::string_view tag, const std::vector<XmlAttribute>& attrs) {
	State st = parent;
	st.ownOpacity = 1;
	st.ownDisplayNone = false;
	st.stopColor = PaintValue{PaintKind::Color, kBlack, {}, false, PaintKind::None, 0};
	st.stopOpacity = 1;
	const std::string* style = nullptr;
	const std::string* cls = nullptr;
	const std::string* id = nullptr;
	// Cascade order: presentation attributes, then style sheet rules, then
	// the style attribute.
	for (const XmlAttribute& a : attrs) {
		if (a.name == "style") style = &a.value;
		else if (a.name == "class") cls = &a.value;
		else if (a.name == "id") id = &a.value;
		else applyProperty(st, parent, a.name, a.value);
	}
	if (!selectors_.empty()) applyStyleSheet(st, parent, tag, cls, id);
	if (style) forEachDeclaration(*style, [&](std::string_view n, std::string_view v) { applyProperty(st, parent, n, v); });
	st.opacity = parent.opacity * st.ownOpacity;
	st.hidden = parent.hidden || st.ownDisplayNone;
	return st;
}

void DocumentParser::Impl::applyProperty(State& st, const State& parent, std::string_view name, std::string_view rawValue) {
	std::string_view value = trim(rawValue);
	bool inherit = value == "inherit";
	LengthContext ctx = context(st);
	double d;
	Length l;
	if (name == "fill") {
		if (inherit) st.fill = parent.fill;
		else parsePaint(value, st.fill);
	} else if (name == "stroke") {
		if (inherit) st.stroke = parent.stroke;
		else parsePaint(value, st.stroke);
	} else if (name == "fill-opacity") {
		if (inherit) st.fillOpacity = parent.fillOpacity;
		else if (parseUnitInterval(value, d)) st.fillOpacity = d;
	} else if (name == "stroke-opacity") {
		if (inherit) st.strokeOpacity = parent.strokeOpacity;
		else if (parseUnitInterval(value, d)) st.strokeOpacity = d;
	} else if (name == "opacity") {
		if (inherit) st.ownOpacity = parent.ownOpacity;
		else if (parseUnitInterval(value, d)) st.ownOpacity = d;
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
			return;
		}
		if (equalsIgnoreCase(value, "none")) {
			st.dashCount = 0;
			return;
		}
		std::vector<double> dashes;
		std::string buf(value);
		const char* p = skipSpacesCommas(buf.c_str());
		double sum = 0;
		while (*p) {
			const char* start = p;
			while (*p && !isSpace(*p) && *p != ',') p++;
			if (!parseLength(std::string_view(start, size_t(p - start)), l) || l.value < 0) return;  // invalid: ignored
			dashes.push_back(toUser(l, ctx, Axis::Other));
			sum += dashes.back();
			p = skipSpacesCommas(p);
		}
		if (dashes.size() % 2 == 1) {
			// An odd list is repeated to make it even.
			size_t n = dashes.size();
			for (size_t i = 0; i < n; i++) dashes.push_back(dashes[i]);
		}
		if (sum <= 0) {
			st.dashCount = 0;  // all-zero dashes draw as a solid line
			return;
		}
		st.dashCount = int(std::min<size_t>(dashes.size(), 8));
		std::copy(dashes.begin(), dashes.begin() + st.dashCount, st.dash);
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
		st.ownDisplayNone = inherit ? parent.ownDisplayNone : value == "none";
	} else if (name == "visibility") {
		if (inherit) st.visible = parent.visible;
		else if (value == "visible") st.visible = true;
		else if (value == "hidden" || value == "collapse") st.visible = false;
	} else if (name == "color") {
		uint32_t c;
		if (inherit || equalsIgnoreCase(value, "currentColor")) st.color = parent.color;
		else if (parseColor(value, c)) st.color = c;
	} else if (name == "stop-color") {
		PaintValue p;
		if (inherit) st.stopColor = parent.stopColor;
		else if (parsePaint(value, p) && (p.kind == PaintKind::Color || p.kind == PaintKind::CurrentColor)) st.stopColor = p;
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

void DocumentParser::Impl::applyStyleSheet(State& st, const State& parent, std::string_view tag, const std::string* cls, const std::string* id) {
	std::vector<std::string_view> classes;
	if (cls) {
		std::string_view s = *cls;
		size_t i = 0;
		while (i < s.size()) {
			while (i < s.size() && isSpace(s[i])) i++;
			size_t start = i;
			while (i < s.size() && !isSpace(s[i])) i++;
			if (i > start) classes.push_back(s.substr(start, i - start));
		}
	}
	std::vector<const CssSelector*> matched;
	for (const CssSelector& sel : selectors_) {
		if (!sel.element.empty() && sel.element != tag) continue;
		if (!sel.id.empty() && (!id || *id != sel.id)) continue;
		bool all = true;
		for (const std::string& c : sel.classes)
			if (std::find(classes.begin(), classes.end(), c) == classes.end()) all = false;
		if (all) matched.push_back(&sel);
	}
	std::stable_sort(matched.begin(), matched.end(), [](const CssSelector* a, const CssSelector* b) {
		return a->specificity != b->specificity ? a->specificity < b->specificity : a->order < b->order;
	});
	for (const CssSelector* sel : matched)
		forEachDeclaration(declarations_[sel->declarations], [&](std::string_view n, std::string_view v) { applyProperty(st, parent, n, v); });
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

void DocumentParser::Impl::parseStyleSheet(std::string_view text) {
	std::string css;
	css.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
			size_t end = text.find("*/", i + 2);
			if (end == std::string_view::npos) break;
			i = end + 1;
			continue;
		}
		css += text[i];
	}
	size_t i = 0, n = css.size();
	while (i < n) {
		while (i < n && isSpace(css[i])) i++;
		if (i >= n) break;
		if (css[i] == '@') {
			// At-rules (@media, @font-face, @import) carry nothing we draw.
			size_t j = i;
			while (j < n && css[j] != ';' && css[j] != '{') j++;
			if (j < n && css[j] == '{') {
				int depth = 0;
				for (; j < n; j++) {
					if (css[j] == '{') depth++;
					else if (css[j] == '}' && --depth == 0) break;
				}
			}
			i = j + 1;
			continue;
		}
		size_t open = css.find('{', i);
		if (open == std::string::npos) break;
		size_t close = css.find('}', open);
		if (close == std::string::npos) close = n;
		size_t declIndex = declarations_.size();
		declarations_.push_back(css.substr(open + 1, close - open - 1));
		std::string_view selectors(css.data() + i, open - i);
		size_t s = 0;
		while (s <= selectors.size()) {
			size_t comma = selectors.find(',', s);
			if (comma == std::string_view::npos) comma = selectors.size();
			CssSelector sel;
			if (parseSelector(selectors.substr(s, comma - s), sel)) {
				sel.order = selectors_.size();
				sel.declarations = declIndex;
				selectors_.push_back(std::move(sel));
			}
			s = comma + 1;
		}
		i = close + 1;
	}
}

// ---------------------------------------------------------------- shapes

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
			rx = std::min(rx, w / 2);
			ry = std::min(ry, h / 2);
			if (rx > 0 && ry > 0) {
				// Quarter-ellipse corners; straight runs only where the
				// corners do not meet.
				const double k = 0.5522847498307936;
				double kx = rx * k, ky = ry * k;
				auto edge = [&](double ex, double ey) {
					if (b.x() != ex || b.y() != ey) b.lineTo(ex, ey);
				};
				b.moveTo(x + rx, y);
				edge(x + w - rx, y);
				b.cubicTo(x + w - rx + kx, y, x + w, y + ry - ky, x + w, y + ry);
				edge(x + w, y + h - ry);
				b.cubicTo(x + w, y + h - ry + ky, x + w - rx + kx, y + h, x + w - rx, y + h);
				edge(x + rx, y + h);
				b.cubicTo(x + rx - kx, y + h, x, y + h - ry + ky, x, y + h - ry);
				edge(x, y + ry);
				b.cubicTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
			} else {
				b.moveTo(x, y);
				b.lineTo(x + w, y);
				b.lineTo(x + w, y + h);
				b.lineTo(x, y + h);
			}
			b.close();
			break;
		}
		case Tag::Circle:
		case Tag::Ellipse: {
			double cx = len("cx", Axis::X), cy = len("cy", Axis::Y);
			double rx, ry;
			if (tag == Tag::Circle) {
				rx = ry = len("r", Axis::Other);
			} else {
				// SVG 2's "auto": a missing radius takes the other one.
				bool hasRx, hasRy;
				rx = len("rx", Axis::X, &hasRx);
				ry = len("ry", Axis::Y, &hasRy);
				if (!hasRx) rx = ry;
				if (!hasRy) ry = rx;
			}
			if (!(rx > 0 && ry > 0)) return;
			const double k = 0.5522847498307936;
			double kx = rx * k, ky = ry * k;
			b.moveTo(cx + rx, cy);
			b.cubicTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
			b.cubicTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
			b.cubicTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
			b.cubicTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
			b.close();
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
			const char* p = pts->c_str();
			double xy[2];
			int count = 0;
			// Coordinates up to the first bad token; an odd one out is dropped.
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
			if (tag == Tag::Polygon && count >= 4) b.close();
			break;
		}
		default: return;
	}
	b.finish();
	if (b.paths().empty()) return;
	emitShape(st, findAttr(attrs, "id"), b.paths());
}

void DocumentParser::Impl::emitShape(const State& st, const std::string* id, std::vector<Subpath>& paths) {
	// The bounding box for objectBoundingBox gradients is taken in the
	// element's own coordinates, before its transform.
	double local[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
	for (const Subpath& sp : paths) cubicBounds(sp.pts.data(), sp.pts.size() / 2, local);

	const Xform& m = st.xform;
	NSVGpath* first = nullptr;
	NSVGpath* last = nullptr;
	double bounds[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
	for (const Subpath& sp : paths) {
		size_t n = sp.pts.size() / 2;
		if (n > size_t(INT32_MAX)) continue;
		float* out = static_cast<float*>(std::malloc(n * 2 * sizeof(float)));
		if (!out) continue;
		bool finite = true;
		for (size_t i = 0; i < n && finite; i++) {
			double x = sp.pts[2 * i], y = sp.pts[2 * i + 1];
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
		path->closed = sp.closed ? 1 : 0;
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
	if (!first) return;

	NSVGshape* shape = static_cast<NSVGshape*>(std::calloc(1, sizeof(NSVGshape)));
	if (!shape) {
		NSVGpath* p = first;
		while (p) {
			NSVGpath* next = p->next;
			std::free(p->pts);
			std::free(p);
			p = next;
		}
		return;
	}
	if (id) {
		size_t n = std::min(id->size(), sizeof(shape->id) - 1);
		std::memcpy(shape->id, id->data(), n);
		shape->id[n] = '\0';
	}
	shape->paths = first;
	for (int i = 0; i < 4; i++) shape->bounds[i] = toFloat(bounds[i]);

	double scale = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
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
	shape->flags = (!st.hidden && st.visible) ? NSVG_FLAGS_VISIBLE : 0;

	setPaint(shape, true, st.fill, st.fillOpacity, st, local);
	setPaint(shape, false, st.stroke, st.strokeOpacity, st, local);

	if (tail_) tail_->next = shape;
	else head_ = shape;
	tail_ = shape;
}

void DocumentParser::Impl::setPaint(NSVGshape* shape, bool fill, const PaintValue& source, double opacity, const State& st, const double localBounds[4]) {
	NSVGpaint& paint = fill ? shape->fill : shape->stroke;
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
			PendingPaint pp{shape, fill, source, st.color, opacity, {}, st.xform, context(st)};
			std::copy(localBounds, localBounds + 4, pp.localBounds);
			pending_.push_back(std::move(pp));
			break;
		}
	}
}

// ---------------------------------------------------------------- gradients

void DocumentParser::Impl::beginGradient(Tag tag, const State& st, const std::vector<XmlAttribute>& attrs, bool selfClosing) {
	GradientDef g;
	g.radial = tag == Tag::RadialGradient;
	std::string id;
	static const std::pair<const char*, GradientAttr> kLengths[] = {
		{"x1", kX1}, {"y1", kY1}, {"x2", kX2}, {"y2", kY2}, {"cx", kCX}, {"cy", kCY}, {"r", kR}, {"fx", kFX}, {"fy", kFY},
	};
	for (const XmlAttribute& a : attrs) {
		if (a.name == "id") {
			id = a.value;
		} else if (isHrefName(a.name)) {
			std::string_view ref = trim(a.value);
			if (!ref.empty() && ref[0] == '#') g.href = std::string(ref.substr(1));
		} else if (a.name == "gradientUnits") {
			if (a.value == "userSpaceOnUse") g.hasUnits = g.userSpace = true;
			else if (a.value == "objectBoundingBox") g.hasUnits = true;
		} else if (a.name == "gradientTransform") {
			g.hasXform = parseTransform(a.value, g.xform);
		} else if (a.name == "spreadMethod") {
			g.hasSpread = true;
			if (a.value == "reflect") g.spread = NSVG_SPREAD_REFLECT;
			else if (a.value == "repeat") g.spread = NSVG_SPREAD_REPEAT;
			else if (a.value == "pad") g.spread = NSVG_SPREAD_PAD;
			else g.hasSpread = false;
		} else {
			for (const auto& [name, index] : kLengths)
				if (a.name == name) g.has[index] = parseLength(a.value, g.len[index]);
		}
	}
	size_t index = gradients_.size();
	gradients_.push_back(std::move(g));
	// With duplicate ids the first definition wins, as in browsers.
	if (!id.empty()) gradientById_.emplace(id, index);
	if (!selfClosing) stack_.push_back(Frame{Frame::Gradient, st, true, index});
}

void DocumentParser::Impl::addStop(const Frame& gradient, const std::vector<XmlAttribute>& attrs) {
	State st = computeState(gradient.st, "stop", attrs);
	double offset = 0;
	if (const std::string* o = findAttr(attrs, "offset")) {
		std::string buf(trim(*o));
		double v;
		const char* end = scanNumber(buf.c_str(), v);
		if (end) offset = *end == '%' ? v / 100 : v;
	}
	uint32_t color = st.stopColor.kind == PaintKind::CurrentColor ? st.color : st.stopColor.color;
	gradients_[gradient.gradient].stops.push_back(Stop{clamp01(offset), withOpacity(color, st.stopOpacity)});
}

void DocumentParser::Impl::resolvePending(const PendingPaint& pp) {
	NSVGpaint& paint = pp.fill ? pp.shape->fill : pp.shape->stroke;
	auto fallback = [&] {
		paint.type = NSVG_PAINT_NONE;
		if (!pp.source.hasFallback || pp.source.fallbackKind == PaintKind::None) return;
		paint.type = NSVG_PAINT_COLOR;
		uint32_t c = pp.source.fallbackKind == PaintKind::CurrentColor ? pp.currentColor : pp.source.fallbackColor;
		paint.color = withOpacity(c, pp.opacity);
	};
	auto it = pp.source.url.empty() ? gradientById_.end() : gradientById_.find(pp.source.url);
	if (it == gradientById_.end()) return fallback();

	// Collect attributes along the href chain; the nearest definition wins.
	const GradientDef& self = gradients_[it->second];
	GradientDef g = self;
	g.stops.clear();
	const std::vector<Stop>* stops = self.stops.empty() ? nullptr : &self.stops;
	std::vector<size_t> visited{it->second};
	std::string href = self.href;
	while (!href.empty() && visited.size() < 64) {
		auto next = gradientById_.find(href);
		if (next == gradientById_.end() || std::find(visited.begin(), visited.end(), next->second) != visited.end()) break;
		visited.push_back(next->second);
		const GradientDef& h = gradients_[next->second];
		for (int i = 0; i < kGradientAttrCount; i++) {
			if (!g.has[i] && h.has[i]) {
				g.has[i] = true;
				g.len[i] = h.len[i];
			}
		}
		if (!g.hasUnits && h.hasUnits) {
			g.hasUnits = true;
			g.userSpace = h.userSpace;
		}
		if (!g.hasXform && h.hasXform) {
			g.hasXform = true;
			g.xform = h.xform;
		}
		if (!g.hasSpread && h.hasSpread) {
			g.hasSpread = true;
			g.spread = h.spread;
		}
		if (!stops && !h.stops.empty()) stops = &h.stops;
		href = h.href;
	}

	paint.type = NSVG_PAINT_NONE;
	if (!stops) return;
	// Stops keep document order; an offset below an earlier one is raised to
	// it, which makes a hard colour edge rather than reordering the colours.
	std::vector<Stop> ordered = *stops;
	for (size_t i = 1; i < ordered.size(); i++) ordered[i].offset = std::max(ordered[i].offset, ordered[i - 1].offset);
	auto solid = [&](uint32_t c) {
		paint.type = NSVG_PAINT_COLOR;
		paint.color = withOpacity(c, pp.opacity);
	};
	if (ordered.size() == 1) return solid(ordered[0].color);

	auto value = [&](GradientAttr a, double def, Axis axis) {
		if (!g.has[a]) {
			Length l{def * 100, Unit::Percent};
			return g.userSpace ? toUser(l, pp.ctx, axis) : def;
		}
		const Length& l = g.len[a];
		if (g.userSpace) return toUser(l, pp.ctx, axis);
		// Bounding box units are fractions; a percentage means the same.
		return l.unit == Unit::Percent ? l.value / 100 : l.value;
	};

	Xform unit;  // gradient space -> gradient units
	float fx = 0, fy = 0;
	if (!g.radial) {
		double x1 = value(kX1, 0, Axis::X), y1 = value(kY1, 0, Axis::Y);
		double x2 = value(kX2, 1, Axis::X), y2 = value(kY2, 0, Axis::Y);
		double dx = x2 - x1, dy = y2 - y1;
		// A zero-length vector paints the area in the last stop's colour.
		if (dx == 0 && dy == 0) return solid(ordered.back().color);
		unit = Xform{dy, -dx, dx, dy, x1, y1};
	} else {
		double cx = value(kCX, 0.5, Axis::X), cy = value(kCY, 0.5, Axis::Y);
		double r = value(kR, 0.5, Axis::Other);
		double fxu = g.has[kFX] ? value(kFX, 0.5, Axis::X) : cx;
		double fyu = g.has[kFY] ? value(kFY, 0.5, Axis::Y) : cy;
		if (!(r > 0)) return solid(ordered.back().color);
		unit = Xform{r, 0, 0, r, cx, cy};
		fx = toFloat((fxu - cx) / r);
		fy = toFloat((fyu - cy) / r);
	}

	Xform toUserSpace = pp.xform;
	if (!g.userSpace) {
		const double* lb = pp.localBounds;
		double w = lb[2] - lb[0], h = lb[3] - lb[1];
		// SVG ignores bounding-box paint on geometry without area.
		if (!(w > 0 && h > 0)) return;
		toUserSpace = multiply(toUserSpace, Xform{w, 0, 0, h, lb[0], lb[1]});
	}
	Xform forward = multiply(multiply(toUserSpace, g.xform), unit);
	Xform inverse;
	if (!invert(forward, inverse)) return;

	size_t bytes = sizeof(NSVGgradient) + sizeof(NSVGgradientStop) * (ordered.size() - 1);
	NSVGgradient* grad = static_cast<NSVGgradient*>(std::calloc(1, bytes));
	if (!grad) return;
	for (int i = 0; i < 6; i++) grad->xform[i] = toFloat(inverse[i]);
	grad->spread = g.spread;
	grad->fx = fx;
	grad->fy = fy;
	grad->nstops = int(ordered.size());
	for (size_t i = 0; i < ordered.size(); i++) {
		grad->stops[i].color = withOpacity(ordered[i].color, pp.opacity);
		grad->stops[i].offset = toFloat(ordered[i].offset);
	}
	paint.type = g.radial ? NSVG_PAINT_RADIAL_GRADIENT : NSVG_PAINT_LINEAR_GRADIENT;
	paint.gradient = grad;
}

NSVGimage* DocumentParser::Impl::finish() {
	if (!rootSeen_ || failed_) return nullptr;
	for (const PendingPaint& pp : pending_) resolvePending(pp);
	pending_.clear();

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
