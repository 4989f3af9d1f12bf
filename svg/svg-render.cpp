// Rendering a loaded document with zeltra's canvas: the element tree walked
// with inherited style, shapes filled and stroked under the composed
// matrices, gradients built per shape from its bounding box, clip paths
// through the canvas clip (one shape) or a coverage surface, group opacity
// and masks through offscreen surfaces composited back.
#include "svg-private.h"

#include <math.h>
#include <string.h>

namespace zsvg {
namespace {

// The computed style: inherited properties, resolved.
struct Style {
    Paint fill, stroke;
    double fill_opacity = 1, stroke_opacity = 1, stroke_width = 1, miter = 4, dash_offset = 0;
    int32_t dash_begin = 0, dash_count = 0;
    int8_t fill_rule = 0, clip_rule = 0, cap = 0, join = 0;
    bool hidden = false;
    zeltra_color_t color{0, 0, 0, 1};

    Style() { fill.kind = paint_color; }
};

zeltra_color_t to_color(Rgba c)
{
    zeltra_color_t out;
    zeltra_color_init_rgba8(&out, c.r, c.g, c.b, c.a);
    return out;
}

Style inherit(const Style& parent, const Props& p)
{
    Style s = parent;
    const uint32_t set = p.set;
    if (set & p_fill) s.fill = p.fill;
    if (set & p_stroke) s.stroke = p.stroke;
    if (set & p_fill_opacity) s.fill_opacity = p.fill_opacity;
    if (set & p_stroke_opacity) s.stroke_opacity = p.stroke_opacity;
    if (set & p_stroke_width) s.stroke_width = p.stroke_width;
    if (set & p_miter) s.miter = p.miter;
    if (set & p_dash_offset) s.dash_offset = p.dash_offset;
    if (set & p_dash) s.dash_begin = p.dash_begin, s.dash_count = p.dash_count;
    if (set & p_fill_rule) s.fill_rule = p.fill_rule;
    if (set & p_clip_rule) s.clip_rule = p.clip_rule;
    if (set & p_cap) s.cap = p.cap;
    if (set & p_join) s.join = p.join;
    if (set & p_visibility) s.hidden = p.hidden;
    if (set & p_color) s.color = to_color(p.color);
    return s;
}

bool drawn_tag(int32_t tag)
{
    switch (tag) {
    case tag_svg: case tag_g: case tag_a: case tag_switch: case tag_use:
    case tag_path: case tag_rect: case tag_circle: case tag_ellipse:
    case tag_line: case tag_polyline: case tag_polygon:
        return true;
    default:
        return false;
    }
}

bool shape_tag(int32_t tag) { return tag >= tag_path && tag <= tag_polygon; }

// Pixels of layers a render may allocate in all: every group opacity,
// clip surface and mask costs its canvas's clip box, so a small document
// of many layered elements on a large canvas would otherwise mean hours
// of clearing and compositing.  2^28 pixels is far beyond any icon sheet.
constexpr int64_t kMaxLayerPixels = int64_t(1) << 28;

struct Ctx {
    const zeltra_svg_t* doc;
    zeltra_t* canvas;
    int32_t* budget;            // draws and measured elements left (shared by offscreen passes)
    int64_t* layer_pixels;      // layer pixels left
    Array<uint8_t>* active;   // clip paths and masks being applied
    bool clip_mode = false;     // drawing a clip path's coverage: white fills only
    int32_t depth = 0;

    const Node& node(int32_t i) const { return doc->nodes[i]; }
};

void render_node(Ctx& ctx, int32_t index, const Style& parent, const zeltra_matrix_t& m);

zeltra_matrix_t then(const zeltra_matrix_t& first, const zeltra_matrix_t& second)
{
    zeltra_matrix_t r;
    zeltra_matrix_multiply(&r, &first, &second);
    return r;
}

zeltra_matrix_t bbox_matrix(const zeltra_rect_t& b)
{
    zeltra_matrix_t r;
    zeltra_matrix_init(&r, b.w, 0, 0, b.h, b.x, b.y);
    return r;
}

// The bounding box of an element in its own user space (its own transform
// excluded), invalid when it draws nothing.
zeltra_rect_t bounds(const Ctx& ctx, int32_t index, int32_t depth)
{
    const Node& n = ctx.node(index);
    zeltra_rect_t box{0, 0, -1, -1};
    // Measuring walks what rendering would, through uses: it spends the
    // same budget, so that boxes of boxes cannot multiply the work.
    if (depth > 2 * kMaxDepth || n.props.display_none || --*ctx.budget < 0)
        return box;
    if (shape_tag(n.tag))
        return n.path ? path_bounds(n.path) : box;
    auto add = [&](int32_t child, const zeltra_matrix_t* extra) {
        const Node& c = ctx.node(child);
        if (!drawn_tag(c.tag) && !(c.tag == tag_symbol && extra))
            return;
        zeltra_rect_t b = bounds(ctx, child, depth + 1);
        if (zeltra_rect_invalid(&b))
            return;
        zeltra_matrix_t t = c.transform;
        if (extra)
            t = then(t, *extra);
        zeltra_matrix_map_rect(&t, &b, &b);
        zeltra_rect_unite(&box, &b);
    };
    if (n.tag == tag_use) {
        if (n.ref >= 0) {
            zeltra_matrix_t t;
            zeltra_matrix_init_translate(&t, n.area.x, n.area.y);
            add(n.ref, &t);
        }
        return box;
    }
    for (int32_t c = n.first_child; c >= 0; c = ctx.node(c).next)
        add(c, nullptr);
    return box;
}

// Stop colours with currentColor take the style's colour.
void add_stops(zeltra_gradient_t* g, const Stop* stops, int32_t count, const Style& st)
{
    for (int32_t i = 0; i < count; ++i) {
        const Stop& s = stops[i];
        zeltra_color_t c = s.current ? st.color : to_color(s.color);
        c.a *= s.opacity;
        zeltra_gradient_add_stop_color(g, s.offset, &c);
    }
}

// Sets the canvas source for a paint; false when it paints nothing.
bool set_paint(Ctx& ctx, const Paint& paint, double opacity, const Style& st, const zeltra_path_t* shape)
{
    zeltra_color_t c;
    uint8_t kind = paint.kind;
    Rgba rgba = paint.color;
    if (kind == paint_url) {
        const int32_t ref = paint.ref;
        const int32_t tag = ref >= 0 ? ctx.node(ref).tag : tag_none;
        if (tag == tag_linear || tag == tag_radial) {
            const Gradient& g = ctx.doc->gradients[ctx.node(ref).gradient];
            const Stop* stops = ctx.doc->stops.data + g.stop_begin;
            if (g.stop_count == 0)
                return false;
            if (g.stop_count == 1) {
                c = stops[0].current ? st.color : to_color(stops[0].color);
                c.a *= stops[0].opacity * opacity;
                zeltra_set_source_color(ctx.canvas, &c);
                return c.a > 0;
            }
            // Measured here: most shapes never need their box.
            const zeltra_rect_t bbox = g.user_space ? zeltra_rect_t{0, 0, 0, 0} : path_bounds(shape);
            if (!g.user_space && !(bbox.w > 0 && bbox.h > 0))
                return false; // a bounding box without area has no gradient space
            zeltra_gradient_t* gr;
            if (g.radial) {
                const double r = g.v[2];
                if (!(r > 0)) {
                    // No circle: the last stop's colour.
                    const Stop& s = stops[g.stop_count - 1];
                    c = s.current ? st.color : to_color(s.color);
                    c.a *= s.opacity * opacity;
                    zeltra_set_source_color(ctx.canvas, &c);
                    return c.a > 0;
                }
                // A focus outside the end circle makes the cone of the
                // two circles, as SVG 2 draws it.
                gr = zeltra_gradient_create_radial(g.v[0], g.v[1], r, g.v[3], g.v[4], g.v[5]);
            } else {
                gr = zeltra_gradient_create_linear(g.v[0], g.v[1], g.v[2], g.v[3]);
            }
            if (!gr)
                return false;
            add_stops(gr, stops, g.stop_count, st);
            zeltra_gradient_set_spread(gr, g.spread);
            zeltra_matrix_t t = g.user_space ? g.transform : then(g.transform, bbox_matrix(bbox));
            zeltra_gradient_set_matrix(gr, &t);
            zeltra_gradient_set_opacity(gr, opacity);
            zeltra_set_source_gradient(ctx.canvas, gr);
            zeltra_gradient_destroy(gr);
            return opacity > 0;
        }
        // Anything else (a pattern, nothing at all): the fallback.
        kind = paint.fallback;
    }
    if (kind == paint_none)
        return false;
    c = kind == paint_current ? st.color : to_color(rgba);
    c.a *= opacity;
    zeltra_set_source_color(ctx.canvas, &c);
    return c.a > 0;
}

void draw_shape(Ctx& ctx, const Node& n, const Style& st, const zeltra_matrix_t& m, double fold)
{
    if (!n.path || st.hidden)
        return;
    zeltra_t* cv = ctx.canvas;
    zeltra_set_matrix(cv, &m);
    zeltra_new_path(cv);
    zeltra_add_path(cv, n.path);
    if (ctx.clip_mode) {
        zeltra_set_source_rgba(cv, 1, 1, 1, 1);
        zeltra_set_fill_rule(cv, st.clip_rule);
        zeltra_fill(cv);
        return;
    }
    if (set_paint(ctx, st.fill, st.fill_opacity * fold, st, n.path)) {
        zeltra_set_fill_rule(cv, st.fill_rule);
        zeltra_fill_preserve(cv);
    }
    if (st.stroke.kind != paint_none && st.stroke_width > 0 &&
        set_paint(ctx, st.stroke, st.stroke_opacity * fold, st, n.path)) {
        zeltra_set_line_cap(cv, st.cap);
        zeltra_set_line_join(cv, st.join);
        zeltra_set_miter_limit(cv, st.miter);
        double width = st.stroke_width;
        if (st.dash_count > 0) {
            // Dashing flattens in user units: at a large scale the pieces
            // would show.  The path is scaled to about device size first
            // and the matrix, width and pattern follow.
            const double det = m.m00 * m.m11 - m.m01 * m.m10;
            const double k = sqrt(det < 0 ? -det : det);
            const double* src = ctx.doc->dashes.data + st.dash_begin;
            const int32_t count = st.dash_count;
            Array<double> dashes;
            if (k > 0 && k < 1e15 && dashes.resize_zero(count)) {
                zeltra_matrix_t up, down;
                zeltra_matrix_init_scale(&up, k, k);
                zeltra_matrix_init_scale(&down, 1 / k, 1 / k);
                zeltra_path_transform(zeltra_get_path(cv), &up);
                const zeltra_matrix_t mm = then(down, m);
                zeltra_set_matrix(cv, &mm);
                for (int i = 0; i < count; ++i)
                    dashes[i] = src[i] * k;
                width *= k;
                zeltra_set_dash(cv, st.dash_offset * k, dashes.data, count);
            } else {
                zeltra_set_dash(cv, st.dash_offset, src, count);
            }
        } else {
            zeltra_set_dash(cv, 0, nullptr, 0);
        }
        zeltra_set_line_width(cv, width);
        zeltra_stroke(cv);
    }
    zeltra_new_path(cv);
}

// The clip path's single shape when it can go straight to the canvas clip
// (no nested clip paths, one visible shape child); null otherwise.
const Node* simple_clip(const Ctx& ctx, const Node& clip, int* children)
{
    const Node* only = nullptr;
    *children = 0;
    bool simple = clip.props.clip_path < 0;
    for (int32_t c = clip.first_child; c >= 0; c = ctx.node(c).next) {
        const Node& n = ctx.node(c);
        if (!drawn_tag(n.tag) && n.tag != tag_text)
            continue;
        if (n.props.display_none)
            continue;
        ++*children;
        if (!shape_tag(n.tag) || n.props.clip_path >= 0)
            simple = false;
        only = &n;
    }
    return simple && *children == 1 ? only : nullptr;
}

// The style clip path and mask contents start from: the element's own
// properties over the initial values.
Style content_style(const Ctx& ctx, const Node& n)
{
    Style s;
    s.color = ctx.doc->current_color;
    return inherit(s, n.props);
}

// The matrix of a clip path's or mask's contents for an element drawn
// under m with bounding box bbox.
zeltra_matrix_t content_matrix(const Node& ref, bool bbox_units, const zeltra_rect_t& bbox, const zeltra_matrix_t& m)
{
    zeltra_matrix_t t = m;
    if (ref.has_transform)
        t = then(ref.transform, t);
    if (bbox_units)
        t = then(bbox_matrix(bbox), t);
    return t;
}

// A transparent surface as large as the canvas's clip box, its canvas, and
// the device offset of its top-left corner.
struct Layer {
    zeltra_surface_t* surface = nullptr;
    zeltra_t* canvas = nullptr;
    int x = 0, y = 0, w = 0, h = 0;

    bool open(zeltra_t* parent, int64_t* pixels_left)
    {
        zeltra_rect_t e;
        zeltra_clip_extents(parent, &e);
        const double x0 = floor(e.x), y0 = floor(e.y), x1 = ceil(e.x + e.w), y1 = ceil(e.y + e.h);
        if (!(x1 > x0) || !(y1 > y0) || x1 - x0 > 32768 || y1 - y0 > 32768 || !(x0 > -1e9 && y0 > -1e9 && x1 < 1e9 && y1 < 1e9))
            return false;
        x = int(x0), y = int(y0), w = int(x1 - x0), h = int(y1 - y0);
        *pixels_left -= int64_t(w) * h;
        if (*pixels_left < 0)
            return false;
        surface = zeltra_surface_create(w, h);
        canvas = surface ? zeltra_create(surface) : nullptr;
        return canvas != nullptr;
    }
    // m moved into the layer's pixels.
    zeltra_matrix_t local(const zeltra_matrix_t& m) const
    {
        zeltra_matrix_t t, r;
        zeltra_matrix_init_translate(&t, -x, -y);
        zeltra_matrix_multiply(&r, &m, &t);
        return r;
    }
    // Keeps only what lies under the other layer's coverage.
    void keep_inside(const Layer& mask)
    {
        zeltra_save(canvas);
        zeltra_identity_matrix(canvas);
        zeltra_set_operator(canvas, zeltra_operator_dst_in);
        zeltra_set_source_surface(canvas, mask.surface, 0, 0);
        zeltra_paint(canvas);
        zeltra_restore(canvas);
    }
    ~Layer()
    {
        zeltra_destroy(canvas);
        zeltra_surface_destroy(surface);
    }
};

// Draws a clip path's coverage onto layer (white where it lets through).
void draw_clip(Ctx& ctx, int32_t clip, const zeltra_rect_t& bbox, const zeltra_matrix_t& m, zeltra_t* target)
{
    const Node& cn = ctx.node(clip);
    Ctx sub = ctx;
    sub.canvas = target;
    sub.clip_mode = true;
    sub.depth = ctx.depth + 1;
    const zeltra_matrix_t t = content_matrix(cn, cn.units_bbox, bbox, m);
    const Style st = content_style(ctx, cn);
    for (int32_t c = cn.first_child; c >= 0; c = ctx.node(c).next)
        render_node(sub, c, st, t);
}

// Draws the element's content (without its opacity, clip and mask).
void draw_content(Ctx& ctx, int32_t index, const Style& st, const zeltra_matrix_t& m, double fold);

// Renders the element through a layer: its content, then the clip path's
// coverage and the mask's luminance cut it, then the layer is composited
// with the element's opacity.
void render_layer(Ctx& ctx, int32_t index, const Style& st, const zeltra_matrix_t& m, double opacity, int32_t clip,
                  int32_t mask)
{
    Layer layer;
    if (!layer.open(ctx.canvas, ctx.layer_pixels))
        return;
    const zeltra_matrix_t lm = layer.local(m);
    const zeltra_rect_t bbox = (clip >= 0 || mask >= 0) ? bounds(ctx, index, ctx.depth) : zeltra_rect_t{0, 0, -1, -1};
    Ctx sub = ctx;
    sub.canvas = layer.canvas;
    draw_content(sub, index, st, lm, 1);
    Array<uint8_t>& active = *ctx.active;
    if (clip >= 0) {
        Layer cover;
        if (!cover.open(layer.canvas, ctx.layer_pixels))
            return;
        const Node& cn = ctx.node(clip);
        if (!(cn.units_bbox && !(bbox.w > 0 && bbox.h > 0))) {
            active[clip] = 1;
            draw_clip(ctx, clip, bbox, lm, cover.canvas);
            // A clip path with a clip path of its own: both must let through.
            const int32_t outer = cn.props.clip_path;
            if (outer >= 0 && ctx.node(outer).tag == tag_clip && !active[outer]) {
                Layer cover2;
                if (cover2.open(layer.canvas, ctx.layer_pixels)) {
                    active[outer] = 1;
                    draw_clip(ctx, outer, bbox, lm, cover2.canvas);
                    active[outer] = 0;
                    cover.keep_inside(cover2);
                }
            }
            active[clip] = 0;
        }
        layer.keep_inside(cover);
    }
    if (mask >= 0) {
        Layer lum;
        if (!lum.open(layer.canvas, ctx.layer_pixels))
            return;
        const Node& mn = ctx.node(mask);
        const bool empty_box = !(bbox.w > 0 && bbox.h > 0);
        if (!((mn.units_bbox || mn.content_bbox) && empty_box)) {
            active[mask] = 1;
            // The mask's rectangle, then its children.
            zeltra_rect_t r = mn.area;
            if (mn.units_bbox)
                r = {bbox.x + r.x * bbox.w, bbox.y + r.y * bbox.h, r.w * bbox.w, r.h * bbox.h};
            zeltra_save(lum.canvas);
            zeltra_set_matrix(lum.canvas, &lm);
            zeltra_rect(lum.canvas, r.x, r.y, r.w, r.h);
            zeltra_clip(lum.canvas);
            Ctx ms = ctx;
            ms.canvas = lum.canvas;
            ms.depth = ctx.depth + 1;
            const zeltra_matrix_t t = mn.content_bbox ? then(bbox_matrix(bbox), lm) : lm;
            const Style mst = content_style(ctx, mn);
            for (int32_t c = mn.first_child; c >= 0; c = ctx.node(c).next)
                render_node(ms, c, mst, t);
            zeltra_restore(lum.canvas);
            active[mask] = 0;
            // Luminance of the premultiplied colour becomes the coverage
            // (coefficients in 1/65536, summing to 65535).
            unsigned char* data = zeltra_surface_get_data(lum.surface);
            const int stride = zeltra_surface_get_stride(lum.surface);
            for (int y = 0; y < lum.h; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
                for (int x = 0; x < lum.w; ++x) {
                    const uint32_t p = row[x];
                    const uint32_t l = (((p >> 16) & 255) * 13926 + ((p >> 8) & 255) * 46884 + (p & 255) * 4725 + 32768) >> 16;
                    row[x] = l * 0x01010101u;
                }
            }
        }
        layer.keep_inside(lum);
    }
    zeltra_t* cv = ctx.canvas;
    zeltra_save(cv);
    zeltra_identity_matrix(cv);
    zeltra_set_source_surface(cv, layer.surface, layer.x, layer.y);
    zeltra_set_opacity(cv, opacity);
    zeltra_paint(cv);
    zeltra_restore(cv);
}

void render_children(Ctx& ctx, const Node& n, const Style& st, const zeltra_matrix_t& m)
{
    for (int32_t c = n.first_child; c >= 0; c = ctx.node(c).next)
        render_node(ctx, c, st, m);
}

// A new viewport (nested svg, or a symbol through use): the view box onto
// the area, clipped to it.
void render_viewport(Ctx& ctx, const Node& n, const zeltra_rect_t& area, const Style& st, const zeltra_matrix_t& m)
{
    if (!(area.w > 0) || !(area.h > 0))
        return;
    zeltra_t* cv = ctx.canvas;
    zeltra_save(cv);
    zeltra_set_matrix(cv, &m);
    zeltra_new_path(cv);
    zeltra_rect(cv, area.x, area.y, area.w, area.h);
    zeltra_clip(cv);
    zeltra_matrix_t inner;
    if (n.view_box.w > 0) {
        zeltra_matrix_t vb;
        view_box_matrix(n.view_box, n.aspect, area.x, area.y, area.w, area.h, &vb);
        inner = then(vb, m);
    } else {
        zeltra_matrix_t t;
        zeltra_matrix_init_translate(&t, area.x, area.y);
        inner = then(t, m);
    }
    render_children(ctx, n, st, inner);
    zeltra_restore(cv);
}

void draw_content(Ctx& ctx, int32_t index, const Style& st, const zeltra_matrix_t& m, double fold)
{
    const Node& n = ctx.node(index);
    Ctx sub = ctx;
    sub.depth = ctx.depth + 1;
    switch (n.tag) {
    case tag_g:
    case tag_a:
        render_children(sub, n, st, m);
        break;
    case tag_svg:
        if (index == 0)
            render_children(sub, n, st, m);
        else
            render_viewport(sub, n, n.area, st, m);
        break;
    case tag_switch:
        // The first child that can be drawn (no conditions are supported,
        // so foreign objects, which carry them, never are).
        for (int32_t c = n.first_child; c >= 0; c = ctx.node(c).next)
            if (drawn_tag(ctx.node(c).tag)) {
                render_node(sub, c, st, m);
                break;
            }
        break;
    case tag_use: {
        if (n.ref < 0)
            break;
        const Node& t = ctx.node(n.ref);
        zeltra_matrix_t tr;
        zeltra_matrix_init_translate(&tr, n.area.x, n.area.y);
        const zeltra_matrix_t um = then(tr, m);
        if (t.tag == tag_symbol) {
            if (t.props.display_none)
                break;
            const Style ts = inherit(st, t.props);
            zeltra_matrix_t sm = um;
            if (t.has_transform)
                sm = then(t.transform, um);
            const zeltra_rect_t area{0, 0, n.area.w >= 0 ? n.area.w : t.area.w, n.area.h >= 0 ? n.area.h : t.area.h};
            render_viewport(sub, t, area, ts, sm);
        } else {
            render_node(sub, n.ref, st, um);
        }
        break;
    }
    default:
        if (shape_tag(n.tag))
            draw_shape(sub, n, st, m, fold);
        break;
    }
}

void render_node(Ctx& ctx, int32_t index, const Style& parent, const zeltra_matrix_t& pm)
{
    const Node& n = ctx.node(index);
    if (!drawn_tag(n.tag) || n.props.display_none || ctx.depth > 2 * kMaxDepth)
        return;
    if (--*ctx.budget < 0)
        return;
    const Style st = inherit(parent, n.props);
    const zeltra_matrix_t m = n.has_transform ? then(n.transform, pm) : pm;

    Array<uint8_t>& active = *ctx.active;
    int32_t clip = n.props.clip_path;
    if (clip >= 0 && (ctx.node(clip).tag != tag_clip || active[clip]))
        clip = -1;
    int32_t mask = ctx.clip_mode ? -1 : n.props.mask;
    if (mask >= 0 && (ctx.node(mask).tag != tag_mask || active[mask]))
        mask = -1;
    const double opacity = ctx.clip_mode || !(n.props.set & p_opacity) ? 1 : n.props.opacity;
    if (opacity <= 0)
        return;

    // A clip path of one shape goes to the canvas clip.
    const Node* single = nullptr;
    if (clip >= 0) {
        const Node& cn = ctx.node(clip);
        int children = 0;
        single = simple_clip(ctx, cn, &children);
        if (children == 0)
            return; // an empty clip path lets nothing through
        zeltra_rect_t bbox{0, 0, -1, -1};
        if (cn.units_bbox) {
            bbox = bounds(ctx, index, ctx.depth);
            if (!(bbox.w > 0 && bbox.h > 0))
                return;
        }
        if (single && !single->path)
            return;
        if (single && single->props.hidden && (single->props.set & p_visibility))
            return;
        if (single) {
            const Style cs = inherit(content_style(ctx, cn), single->props);
            zeltra_matrix_t cm = content_matrix(cn, cn.units_bbox, bbox, m);
            if (single->has_transform)
                cm = then(single->transform, cm);
            zeltra_save(ctx.canvas);
            zeltra_set_matrix(ctx.canvas, &cm);
            zeltra_new_path(ctx.canvas);
            zeltra_add_path(ctx.canvas, single->path);
            zeltra_set_fill_rule(ctx.canvas, cs.clip_rule);
            zeltra_clip(ctx.canvas);
            clip = -1;
        }
    }
    // Opacity of a shape that only fills or only strokes folds into its
    // paint; anything else needs a layer.
    double fold = 1;
    bool layer = mask >= 0 || clip >= 0;
    if (opacity < 1 && !layer) {
        const bool fills = st.fill.kind != paint_none, strokes = st.stroke.kind != paint_none && st.stroke_width > 0;
        if (shape_tag(n.tag) && !(fills && strokes))
            fold = opacity;
        else
            layer = true;
    }
    if (layer)
        render_layer(ctx, index, st, m, opacity, clip, mask);
    else
        draw_content(ctx, index, st, m, fold);
    if (single)
        zeltra_restore(ctx.canvas);
}

} // namespace

void render_document(const zeltra_svg_t* doc, zeltra_t* canvas, const zeltra_matrix_t& base)
{
    const Node& root = doc->nodes[0];
    if (!(doc->width > 0) || !(doc->height > 0))
        return;
    zeltra_matrix_t m = base;
    if (doc->has_view_box) {
        zeltra_matrix_t vb;
        view_box_matrix(doc->view_box, root.aspect, 0, 0, doc->width, doc->height, &vb);
        m = then(vb, base);
    }
    int32_t budget = 2 * kMaxRendered;
    int64_t layer_pixels = kMaxLayerPixels;
    Array<uint8_t> active;
    if (!active.resize_zero(doc->nodes.size))
        return;
    Ctx ctx{doc, canvas, &budget, &layer_pixels, &active};
    Style st;
    st.color = doc->current_color;
    zeltra_save(canvas);
    // Shapes compose as SVG draws them, whatever the caller had set.
    zeltra_set_operator(canvas, zeltra_operator_src_over);
    zeltra_set_opacity(canvas, 1);
    render_node(ctx, 0, st, m);
    zeltra_restore(canvas);
}

} // namespace zsvg
