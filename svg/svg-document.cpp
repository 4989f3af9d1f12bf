// Loading a document: the element tree from the XML reader, then ids,
// properties (presentation attributes, sheets, style=""), the geometry of
// every shape in user units, gradients with their href chains, and the
// checks that refuse hostile documents (use cycles, nesting after use
// expansion, the budget of rendered elements).  What is loaded is never
// changed by rendering.
#include "svg-private.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <new>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace zsvg;

namespace {

// For a radius of 10 the control points lie about 5.523 from the arc's end, along the tangent.
constexpr double kKappa = 0.5522847498307935; // 4/3 (sqrt 2 - 1): quarter circle control distance

// An absent attribute and one written as empty both give an empty view, so callers that must tell
// them apart ask has_attribute first.
std::string_view attribute(const zeltra_svg_t* doc, const Node& n, int32_t key)
{
    // The last one counts (href after xlink:href, as written).
    std::string_view v;
    for (uint32_t a = n.attr_begin; a < n.attr_begin + n.attr_count; ++a)
        if (doc->attrs[int32_t(a)].key == key)
            v = doc->value(doc->attrs[int32_t(a)]);
    return v;
}

// Looks at presence only: an attribute with an empty value still counts as there. Gradient chains
// rely on that to decide which element supplies a value.
bool has_attribute(const zeltra_svg_t* doc, const Node& n, int32_t key)
{
    for (uint32_t a = n.attr_begin; a < n.attr_begin + n.attr_count; ++a)
        if (doc->attrs[int32_t(a)].key == key)
            return true;
    return false;
}

// A length attribute in user units; fallback when absent or malformed.
double length(const zeltra_svg_t* doc, const Node& n, int32_t key, int axis, double vw, double vh, double fallback)
{
    // The callers here pass axis 0 for horizontal lengths, 1 for vertical ones and 2 for r and fr,
    // which belong to neither side.
    Length l;
    if (!parse_length(attribute(doc, n, key), &l))
        return fallback;
    return resolve(l, axis, vw, vh);
}

// Takes exactly four numbers with a positive width and height: "0 0 24 24" passes, "0 0 24" and "0
// 0 0 24" do not. The negated comparisons also turn NaN away. On failure out is left untouched, so
// callers set their own marker for a missing box.
bool parse_view_box(std::string_view s, zeltra_rect_t* out)
{
    Array<double> v;
    parse_numbers(s, &v);
    if (v.size != 4 || !(v[2] > 0) || !(v[3] > 0))
        return false;
    *out = {v[0], v[1], v[2], v[3]};
    return true;
}

// Shapes: the outline in user units.  Rectangles start at the end of the
// top-left corner and ellipses at angle 0, both turning towards +y, as the
// dash pattern expects.
void ellipse_path(zeltra_path_t* p, double cx, double cy, double rx, double ry)
{
    const double kx = rx * kKappa, ky = ry * kKappa;
    zeltra_path_move_to(p, cx + rx, cy);
    zeltra_path_cubic_to(p, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    zeltra_path_cubic_to(p, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    zeltra_path_cubic_to(p, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    zeltra_path_cubic_to(p, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    zeltra_path_close(p);
}

// Expects radii of at most half the side, as build_geometry clamps them; larger ones would make
// the straight edges run backwards. If either radius is zero the corners are square and the
// outline starts at the corner itself.
void rect_path(zeltra_path_t* p, double x, double y, double w, double h, double rx, double ry)
{
    if (rx <= 0 || ry <= 0) {
        zeltra_path_move_to(p, x, y);
        zeltra_path_line_to(p, x + w, y);
        zeltra_path_line_to(p, x + w, y + h);
        zeltra_path_line_to(p, x, y + h);
        zeltra_path_close(p);
        return;
    }
    const double kx = rx * kKappa, ky = ry * kKappa, r = x + w, b = y + h;
    zeltra_path_move_to(p, x + rx, y);
    zeltra_path_line_to(p, r - rx, y);
    zeltra_path_cubic_to(p, r - rx + kx, y, r, y + ry - ky, r, y + ry);
    zeltra_path_line_to(p, r, b - ry);
    zeltra_path_cubic_to(p, r, b - ry + ky, r - rx + kx, b, r - rx, b);
    zeltra_path_line_to(p, x + rx, b);
    zeltra_path_cubic_to(p, x + rx - kx, b, x, b - ry + ky, x, b - ry);
    zeltra_path_line_to(p, x, y + ry);
    zeltra_path_cubic_to(p, x, y + ry - ky, x + rx - kx, y, x + rx, y);
    zeltra_path_close(p);
}

// Sets n.path to an outline with at least one element, or to null for anything that is not a shape
// or has nothing to draw. The node owns the path and free_document releases it. vw and vh are the
// viewport sizes that percentages resolve against.
void build_geometry(zeltra_svg_t* doc, Node& n, double vw, double vh)
{
    zeltra_path_t* p = nullptr;
    auto len = [&](int32_t key, int axis, double fallback) { return length(doc, n, key, axis, vw, vh, fallback); };
    switch (n.tag) {
    case tag_path: {
        std::string_view d = attribute(doc, n, key_d);
        if (d.empty())
            break;
        p = zeltra_path_create();
        parse_path_data(d, p);
        break;
    }
    case tag_rect: {
        const double x = len(key_x, 0, 0), y = len(key_y, 1, 0), w = len(key_width, 0, 0), h = len(key_height, 1, 0);
        // Written as a negated test so that NaN is refused along with zero and negative sides.
        if (!(w > 0) || !(h > 0))
            break;
        // A missing or invalid radius takes the other one; both are at
        // most half the side.
        double rx = len(key_rx, 0, -1), ry = len(key_ry, 1, -1);
        // -1 stands for a missing radius. With w 100, h 20 and only rx="30", ry first becomes 30
        // and is then cut to 10, while rx stays 30. With both missing they remain -1 and the clamp
        // below makes them 0. The copying must come before the clamp, or a missing radius would
        // turn into 0 instead of following the other one.
        if (rx < 0)
            rx = ry;
        if (ry < 0)
            ry = rx;
        rx = rx < 0 ? 0 : rx > w / 2 ? w / 2 : rx;
        ry = ry < 0 ? 0 : ry > h / 2 ? h / 2 : ry;
        p = zeltra_path_create();
        rect_path(p, x, y, w, h, rx, ry);
        break;
    }
    case tag_circle: {
        const double r = len(key_r, 2, 0);
        if (!(r > 0))
            break;
        p = zeltra_path_create();
        ellipse_path(p, len(key_cx, 0, 0), len(key_cy, 1, 0), r, r);
        break;
    }
    case tag_ellipse: {
        double rx = len(key_rx, 0, -1), ry = len(key_ry, 1, -1);
        // If both radii are missing they stay at -1 after the exchange, and the test below leaves
        // the ellipse without a path.
        if (rx < 0)
            rx = ry; // auto
        if (ry < 0)
            ry = rx;
        if (!(rx > 0) || !(ry > 0))
            break;
        p = zeltra_path_create();
        ellipse_path(p, len(key_cx, 0, 0), len(key_cy, 1, 0), rx, ry);
        break;
    }
    case tag_line:
        p = zeltra_path_create();
        zeltra_path_move_to(p, len(key_x1, 0, 0), len(key_y1, 1, 0));
        zeltra_path_line_to(p, len(key_x2, 0, 0), len(key_y2, 1, 0));
        break;
    case tag_polyline:
    case tag_polygon: {
        Array<double> v;
        parse_numbers(attribute(doc, n, key_points), &v);
        if (v.size < 2)
            break;
        p = zeltra_path_create();
        zeltra_path_move_to(p, v[0], v[1]);
        // Steps by whole pairs, so a trailing odd coordinate is dropped: five numbers give two
        // points.
        for (int32_t i = 2; i + 1 < v.size; i += 2)
            zeltra_path_line_to(p, v[i], v[i + 1]);
        if (n.tag == tag_polygon)
            zeltra_path_close(p);
        break;
    }
    default:
        break;
    }
    // Keeps the rule that a path which exists has something in it, for instance when the path data
    // yielded no element.
    if (p && zeltra_path_empty(p)) {
        zeltra_path_destroy(p);
        p = nullptr;
    }
    n.path = p;
}

// The colour a stop's currentColor means: the nearest `color` up the tree.
bool inherited_color(const zeltra_svg_t* doc, int32_t node, Rgba* out)
{
    // The search begins at the node itself and ends above the root. If no element sets the
    // property the result is false and out is unchanged. It reads the final properties, so it may
    // only run after the cascade.
    for (int32_t i = node; i >= 0; i = doc->nodes[i].parent)
        if (doc->nodes[i].props.set & p_color) {
            *out = doc->nodes[i].props.color;
            return true;
        }
    return false;
}

// The gradient of node with its href chain: each attribute from the first
// element of the chain that has it, the stops of the first that has any.
void build_gradient(zeltra_svg_t* doc, int32_t node, const double* vws, const double* vhs)
{
    // The chain starts at the gradient itself and follows ref for at most 16 elements. It ends at
    // the first element that is no gradient or is already listed, so a loop such as a to b to a
    // gives a, b and is no error.
    int32_t chain[16];
    int count = 0;
    for (int32_t i = node; i >= 0 && count < 16; i = doc->nodes[i].ref) {
        const int32_t t = doc->nodes[i].tag;
        if (t != tag_linear && t != tag_radial)
            break;
        bool seen = false;
        for (int k = 0; k < count; ++k)
            seen = seen || chain[k] == i;
        if (seen)
            break;
        chain[count++] = i;
    }
    // The first element that has the attribute decides, even if its value is empty: the empty
    // value then hides one further along the chain, and the caller's default applies.
    auto find = [&](int32_t key) -> std::string_view {
        for (int k = 0; k < count; ++k)
            if (has_attribute(doc, doc->nodes[chain[k]], key))
                return attribute(doc, doc->nodes[chain[k]], key);
        return std::string_view();
    };
    // This reference stays valid because only the stops and gradients arrays grow below, not the
    // nodes.
    Node& n = doc->nodes[node];
    Gradient g;
    g.radial = n.tag == tag_radial;
    g.user_space = trim(find(key_gradient_units)) == "userSpaceOnUse";
    std::string_view spread = trim(find(key_spread));
    g.spread = spread == "reflect" ? zeltra_spread_method_reflect
               : spread == "repeat" ? zeltra_spread_method_repeat
                                    : zeltra_spread_method_pad;
    std::string_view t = find(key_gradient_transform);
    // A malformed transform must not leave a half-read matrix behind, so it falls back to the
    // identity.
    if (!t.empty() && !parse_transform(t, &g.transform))
        zeltra_matrix_init_identity(&g.transform);
    // Percentages refer to the viewport of the gradient being built, even where the attribute
    // comes from another element of its chain.
    const double vw = vws[node], vh = vhs[node];
    // In user space the result is in user units. Otherwise it is a fraction of the painted shape's
    // box, where "50%" and "0.5" both give 0.5. A missing or malformed value takes the fallback.
    auto coordinate = [&](int32_t key, int axis, const char* fallback) {
        std::string_view s = find(key);
        Length l;
        if (!parse_length(s, &l) && !parse_length(fallback, &l))
            return 0.0;
        if (g.user_space)
            return resolve(l, axis, vw, vh);
        return l.unit == unit_percent ? l.value / 100 : l.value;
    };
    // The layout of v depends on the kind: centre x, centre y, radius, focus x, focus y and focal
    // radius for a radial gradient, start and end point for a linear one. Without fx or fy the
    // focus takes the coordinate of the centre, wherever in the chain that came from.
    if (g.radial) {
        g.v[0] = coordinate(key_cx, 0, "50%");
        g.v[1] = coordinate(key_cy, 1, "50%");
        g.v[2] = coordinate(key_r, 2, "50%");
        g.v[3] = find(key_fx).empty() ? g.v[0] : coordinate(key_fx, 0, "50%");
        g.v[4] = find(key_fy).empty() ? g.v[1] : coordinate(key_fy, 1, "50%");
        g.v[5] = coordinate(key_fr, 2, "0%");
    } else {
        g.v[0] = coordinate(key_x1, 0, "0%");
        g.v[1] = coordinate(key_y1, 1, "0%");
        g.v[2] = coordinate(key_x2, 0, "100%");
        g.v[3] = coordinate(key_y2, 1, "0%");
    }
    // A gradient's stops are one consecutive run in the array shared by the document, given by its
    // start and count. Nothing else may push stops until the loop below is done.
    g.stop_begin = doc->stops.size;
    // Stops are not merged along the chain: the loop ends after the first element that contributed
    // one.
    for (int k = 0; k < count && g.stop_count == 0; ++k) {
        double last = 0;
        for (int32_t c = doc->nodes[chain[k]].first_child; c >= 0; c = doc->nodes[c].next) {
            const Node& s = doc->nodes[c];
            if (s.tag != tag_stop)
                continue;
            // A stop without further properties is opaque black at offset 0.
            Stop stop{0, {0, 0, 0, 255}, 1, false};
            Length l;
            if (parse_length(attribute(doc, s, key_offset), &l))
                stop.offset = l.unit == unit_percent ? l.value / 100 : l.value;
            // Offsets never decrease and stay within 0 to 1: 0.5, 0.3, 1.4 become 0.5, 0.5, 1. As
            // last starts at 0, a negative offset becomes 0 too.
            stop.offset = stop.offset < last ? last : stop.offset > 1 ? 1 : stop.offset;
            last = stop.offset;
            if (s.props.set & p_stop_color) {
                // The flag stays set only if no element up the tree names a color. Such a stop
                // cannot be settled at loading, because the document's current colour may be set
                // later.
                if (s.props.stop_color.kind == paint_current)
                    stop.current = !inherited_color(doc, c, &stop.color);
                else
                    stop.color = s.props.stop_color.color;
            }
            if (s.props.set & p_stop_opacity)
                stop.opacity = s.props.stop_opacity;
            if (doc->stops.push(stop))
                ++g.stop_count;
        }
    }
    // The index is taken before the push, which places the gradient exactly there; if the push
    // fails, -1 marks the node as having none.
    n.gradient = doc->gradients.size;
    if (!doc->gradients.push(g))
        n.gradient = -1;
}

// The walk that refuses hostile documents: the number of elements that
// rendering would draw, through use references (and the clip paths and
// masks elements refer to), with the depth of that expansion.  Memoised
// per element, so shared subtrees cost once.
struct Walk {
    explicit Walk(const zeltra_svg_t* d) : doc(d) {}

    const zeltra_svg_t* doc;
    Array<uint8_t> state; // 0 new, 1 in progress, 2 done
    // Valid once state is 2. The cost counts the element itself and all it draws, capped at
    // kMaxRendered + 1; the height is the number of levels below it, 0 for a leaf.
    Array<int32_t> cost, height;
    zeltra_svg_error_t error = zeltra_svg_error_none;

    // Saturates just past the limit. Nested use elements can multiply the count exponentially, and
    // capping each sum keeps it from overflowing while still showing that the limit was passed.
    static int32_t add(int32_t a, int32_t b) { return a + b > kMaxRendered ? kMaxRendered + 1 : a + b; }

    // The cost and height of drawing node's children.
    void content(int32_t node, int32_t depth, int32_t* c, int32_t* h)
    {
        // Adds to *c and raises *h, so one element can gather its children, a use target and its
        // clip path and mask in turn. The first error ends the loop at every level.
        for (int32_t k = doc->nodes[node].first_child; k >= 0 && !error; k = doc->nodes[k].next) {
            int32_t ch = 0;
            *c = add(*c, render(k, depth + 1, &ch));
            *h = *h > ch + 1 ? *h : ch + 1;
        }
    }

    // Returns how many elements drawing node costs and sets *h to the levels below it. depth is
    // the node's own level after use expansion, with the root at 1. After an error the numbers
    // mean nothing and only error counts.
    int32_t render(int32_t node, int32_t depth, int32_t* h)
    {
        const Node& n = doc->nodes[node];
        *h = 0;
        switch (n.tag) {
        case tag_svg: case tag_g: case tag_a: case tag_switch: case tag_use:
        case tag_path: case tag_rect: case tag_circle: case tag_ellipse:
        case tag_line: case tag_polyline: case tag_polygon:
            break;
        default:
            return 0; // not drawn where it stands
        }
        // The cost is the same wherever the subtree is used, but the depth is not, so the stored
        // height is checked again at each place. With a limit of 256, a subtree of height 5 is
        // accepted at depth 100 and refused at depth 252, as 257 is too deep.
        if (state[node] == 2) {
            *h = height[node];
            if (depth + *h > kMaxDepth)
                error = zeltra_svg_error_depth;
            return cost[node];
        }
        // Meeting an element that is still being walked means that a use inside it leads back to
        // it, and expanding it would never end.
        if (state[node] == 1) {
            error = zeltra_svg_error_use_cycle;
            return 0;
        }
        // This also bounds the recursion of the walk itself, so it must come before the descent.
        if (depth > kMaxDepth) {
            error = zeltra_svg_error_depth;
            return 0;
        }
        state[node] = 1;
        int32_t c = 1, sub = 0;
        if (n.tag == tag_use) {
            if (n.ref >= 0) {
                const Node& t = doc->nodes[n.ref];
                // A symbol draws nothing where it stands, so render() would count it as 0. Its
                // children are walked directly instead, one level further down than the symbol.
                if (t.tag == tag_symbol) {
                    if (state[n.ref] == 1)
                        error = zeltra_svg_error_use_cycle;
                    // The mark exists only while the content is walked, to catch a use inside the
                    // symbol that refers back to it. It is taken off again because the symbol has
                    // no stored cost: each use counts its content anew. If a cycle was just found,
                    // content() returns at once.
                    state[n.ref] = 1;
                    content(n.ref, depth + 1, &c, &sub);
                    state[n.ref] = 0;
                    sub += 1;
                } else {
                    c = add(c, render(n.ref, depth + 1, &sub));
                    sub += 1;
                }
            }
        } else {
            content(node, depth, &c, &sub);
        }
        // Clip paths and masks draw their children for this element.  A
        // reference back into one in progress is ignored, as rendering does.
        for (int32_t ref : {n.props.clip_path, n.props.mask}) {
            // A clip path and a mask are drawn beside the children, not beneath them, so their
            // cost is added but only the greater height is kept.
            if (ref < 0 || error)
                continue;
            const int32_t t = doc->nodes[ref].tag;
            if ((t != tag_clip && t != tag_mask) || state[ref] == 1)
                continue;
            state[ref] = 1;
            int32_t rh = 0;
            content(ref, depth + 1, &c, &rh);
            // Cleared so that the next element which refers to the same clip path or mask counts
            // its content as well.
            state[ref] = 0;
            sub = sub > rh + 1 ? sub : rh + 1;
        }
        state[node] = 2;
        cost[node] = c;
        height[node] = sub;
        *h = sub;
        return c;
    }
};

// By id, then document order.
int compare_ids(const void* a, const void* b)
{
    // qsort does not keep the order of equal entries, so the node index breaks ties between
    // duplicate ids.
    const Id& x = *static_cast<const Id*>(a);
    const Id& y = *static_cast<const Id*>(b);
    const int c = x.id.compare(y.id);
    return c != 0 ? c : (x.node < y.node ? -1 : x.node > y.node);
}

// Expects read_xml to have stored at least the root, with each parent before its children. The
// order of the steps matters: ids come before the references looked up by them, viewports before
// the lengths resolved against them, the cascade before gradients, which read stop colours, and
// the walk last, when every ref, clip path and mask is known.
zeltra_svg_error_t build(zeltra_svg_t* doc)
{
    Array<Node>& nodes = doc->nodes;
    const int32_t count = nodes.size;
    // Ids, sorted by name and then document order: the first element
    // with an id owns it.
    for (int32_t i = 0; i < count; ++i) {
        std::string_view id = trim(attribute(doc, nodes[i], key_id));
        if (!id.empty())
            doc->ids.push({id, i});
    }
    if (doc->ids.size > 1)
        qsort(doc->ids.data, size_t(doc->ids.size), sizeof(Id), compare_ids);
    // The root's size and view box.
    Node& root = nodes[0];
    root.aspect = Aspect();
    parse_aspect(attribute(doc, root, key_aspect), &root.aspect);
    doc->has_view_box = parse_view_box(attribute(doc, root, key_view_box), &doc->view_box);
    root.view_box = doc->has_view_box ? doc->view_box : zeltra_rect_t{0, 0, -1, -1};
    {
        // A missing size falls back to the view box, and without one to 100: viewBox="0 0 24 12"
        // alone gives 24 by 12, and a bare svg element 100 by 100.
        const double bw = doc->has_view_box ? doc->view_box.w : 100, bh = doc->has_view_box ? doc->view_box.h : 100;
        double w = length(doc, root, key_width, 0, bw, bh, bw), h = length(doc, root, key_height, 1, bw, bh, bh);
        // A zero or negative size draws nothing; keep it at zero.
        doc->width = w > 0 ? w : 0;
        doc->height = h > 0 ? h : 0;
        root.area = {0, 0, doc->width, doc->height};
    }
    // The viewport each element's percentages refer to: that of the
    // nearest svg above it (its own for the root's attributes).
    Array<double> vw, vh;
    if (!vw.resize_zero(count) || !vh.resize_zero(count))
        return zeltra_svg_error_memory;
    // A single forward pass is enough because a parent's viewport is already filled in when its
    // children read it.
    for (int32_t i = 0; i < count; ++i) {
        Node& n = nodes[i];
        const double pw = n.parent >= 0 ? vw[n.parent] : (doc->has_view_box ? doc->view_box.w : doc->width);
        const double ph = n.parent >= 0 ? vh[n.parent] : (doc->has_view_box ? doc->view_box.h : doc->height);
        vw[i] = pw;
        vh[i] = ph;
        // The root is left out since its area and view box were set above. For a use, -1 records
        // that no width or height was given; an svg or symbol takes the whole viewport instead.
        if (i > 0 && (n.tag == tag_svg || n.tag == tag_symbol || n.tag == tag_use)) {
            n.area = {length(doc, n, key_x, 0, pw, ph, 0), length(doc, n, key_y, 1, pw, ph, 0),
                      length(doc, n, key_width, 0, pw, ph, n.tag == tag_use ? -1 : pw),
                      length(doc, n, key_height, 1, pw, ph, n.tag == tag_use ? -1 : ph)};
            if (n.tag != tag_use) {
                parse_aspect(attribute(doc, n, key_aspect), &n.aspect);
                if (!parse_view_box(attribute(doc, n, key_view_box), &n.view_box))
                    n.view_box = {0, 0, -1, -1};
                // A view box sets new units for everything inside. Without one an svg uses its own
                // area, while a symbol keeps the viewport of its parent.
                if (n.view_box.w > 0) {
                    vw[i] = n.view_box.w;
                    vh[i] = n.view_box.h;
                } else if (n.tag == tag_svg) {
                    vw[i] = n.area.w;
                    vh[i] = n.area.h;
                }
            }
        }
    }
    // Properties: presentation attributes, then the cascade above them.
    for (int32_t i = 0; i < count; ++i) {
        Node& n = nodes[i];
        for (uint32_t a = n.attr_begin; a < n.attr_begin + n.attr_count; ++a)
            if (doc->attrs[a].key >= kFirstProperty)
                apply_property(doc, &n.props, doc->attrs[a].key, doc->value(doc->attrs[a]), vw[i], vh[i]);
    }
    cascade(doc, vw.data, vh.data);

    for (int32_t i = 0; i < count; ++i) {
        Node& n = nodes[i];
        switch (n.tag) {
        case tag_text: doc->skipped |= skip_text; break;
        case tag_filter: doc->skipped |= skip_filter; break;
        case tag_marker: doc->skipped |= skip_marker; break;
        case tag_image: doc->skipped |= skip_image; break;
        case tag_pattern: doc->skipped |= skip_pattern; break;
        case tag_animation: doc->skipped |= skip_animation; break;
        case tag_script: doc->skipped |= skip_script; break;
        case tag_foreign: doc->skipped |= skip_foreign; break;
        case tag_unknown: doc->skipped |= skip_unknown; break;
        default: break;
        }
        // Gradients are passed over here because build_gradient reads their own transform
        // attribute through the href chain.
        if (n.tag != tag_linear && n.tag != tag_radial) {
            std::string_view t = attribute(doc, n, key_transform);
            if (!t.empty())
                n.has_transform = parse_transform(t, &n.transform);
        }
        if (n.tag == tag_use || n.tag == tag_linear || n.tag == tag_radial) {
            std::string_view href = trim(attribute(doc, n, key_href));
            // Only references within the document, written as "#id", are looked up.
            if (!href.empty() && href[0] == '#')
                n.ref = find_id(doc, sub(href, 1));
        }
        if (n.tag == tag_clip)
            n.units_bbox = trim(attribute(doc, n, key_clip_units)) == "objectBoundingBox";
        if (n.tag == tag_mask) {
            // The defaults of a mask differ: its area is relative to the box of the masked element
            // unless stated otherwise, its content is in user space unless stated otherwise.
            n.units_bbox = trim(attribute(doc, n, key_mask_units)) != "userSpaceOnUse";
            n.content_bbox = trim(attribute(doc, n, key_mask_content_units)) == "objectBoundingBox";
            // Gives user units or, for an area relative to the box, a fraction: the defaults
            // become -0.1 and 1.2, a region that reaches a tenth beyond the box on each side.
            auto edge = [&](int32_t key, int axis, const char* fallback) {
                Length l;
                if (!parse_length(attribute(doc, n, key), &l))
                    parse_length(fallback, &l);
                if (!n.units_bbox)
                    return resolve(l, axis, vw[i], vh[i]);
                return l.unit == unit_percent ? l.value / 100 : l.value;
            };
            n.area = {edge(key_x, 0, "-10%"), edge(key_y, 1, "-10%"), edge(key_width, 0, "120%"),
                      edge(key_height, 1, "120%")};
        }
        build_geometry(doc, n, vw[i], vh[i]);
        // Paint servers that are not drawn here are skipped features.
        for (const Paint* pt : {&n.props.fill, &n.props.stroke})
            if (pt->kind == paint_url && pt->ref >= 0 && nodes[pt->ref].tag == tag_pattern)
                doc->skipped |= skip_pattern;
    }
    // This needs a pass of its own: a gradient may refer to one further down the document, whose
    // ref is only set once the loop above has finished.
    for (int32_t i = 0; i < count; ++i)
        if (nodes[i].tag == tag_linear || nodes[i].tag == tag_radial)
            build_gradient(doc, i, vw.data, vh.data);

    Walk walk(doc);
    if (!walk.state.resize_zero(count) || !walk.cost.resize_zero(count) || !walk.height.resize_zero(count))
        return zeltra_svg_error_memory;
    int32_t h = 0;
    const int32_t total = walk.render(0, 1, &h);
    if (walk.error)
        return walk.error;
    // The walk caps its count at kMaxRendered + 1, so any excess, however large, arrives here as
    // that value.
    if (total > kMaxRendered)
        return zeltra_svg_error_elements;

    // The position in the list is the bit number of the skip flag. A new flag needs its name at
    // the matching place and a higher bound in the loop below.
    static const char* const names[] = {"text", "filter", "marker", "image", "pattern", "animation", "script",
                                        "foreignObject", "unknown elements"};
    for (int b = 0; b < 9; ++b)
        if (doc->skipped & (1u << b)) {
            if (doc->skipped_names.size > 0)
                append(doc->skipped_names, ", ");
            append(doc->skipped_names, names[b]);
        }
    // The terminator is pushed even if nothing was skipped, so zeltra_svg_get_skipped returns an
    // empty string then.
    doc->skipped_names.push(0);
    // Most pushes above are not checked one by one; a failure among them is turned into an error
    // here, before the document reaches the caller.
    if (doc->out_of_memory() || vw.failed || vh.failed)
        return zeltra_svg_error_memory;
    return zeltra_svg_error_none;
}

// The document was made by malloc and placement new, so the destructor is called by hand before
// free. The paths are released first, while the nodes still exist.
void free_document(zeltra_svg_t* doc)
{
    for (Node& n : doc->nodes)
        zeltra_path_destroy(n.path);
    doc->~zeltra_svg_t();
    free(doc);
}

// Stores the reason if the caller asked for one and returns null, so that each failing exit is a
// single return statement.
zeltra_svg_t* fail(zeltra_svg_error_t* out, zeltra_svg_error_t e)
{
    if (out)
        *out = e;
    return nullptr;
}

} // namespace

namespace zsvg {

// The alignment is 0 for "none", otherwise 1 + 3 * y + x with Min, Mid and Max as 0, 1 and 2:
// "xMidYMid" gives 1 + 3 + 1 = 5. view_box_matrix takes it apart again. Anything malformed returns
// false and leaves out as it was.
bool parse_aspect(std::string_view s, Aspect* out)
{
    s = trim(s);
    if (s.empty())
        return false;
    Aspect a;
    if (sub(s, 0, 5) == "defer")
        s = trim(sub(s, 5));
    std::string_view align = sub(s, 0, s.find(' '));
    std::string_view rest = trim(sub(s, align.size()));
    if (align == "none") {
        a.align = 0;
    } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
        auto part = [](std::string_view v) { return v == "Min" ? 0 : v == "Mid" ? 1 : v == "Max" ? 2 : -1; };
        const int x = part(sub(align, 1, 3)), y = part(sub(align, 5, 3));
        if (x < 0 || y < 0)
            return false;
        a.align = 1 + 3 * y + x;
    } else {
        return false;
    }
    if (rest == "slice")
        a.slice = true;
    else if (!rest.empty() && rest != "meet")
        return false;
    *out = a;
    return true;
}

// The view box must have a positive width and height, as both are divisors. A box of 100 by 50
// placed centred in 200 by 200 has scales 2 and 4: meet takes 2 and moves it down by (200 - 100) /
// 2 = 50, slice takes 4 and moves it left by 100.
void view_box_matrix(const zeltra_rect_t& vb, const Aspect& a, double x, double y, double w, double h,
                     zeltra_matrix_t* m)
{
    double sx = w / vb.w, sy = h / vb.h;
    if (a.align == 0) {
        zeltra_matrix_init(m, sx, 0, 0, sy, x - vb.x * sx, y - vb.y * sy);
        return;
    }
    const double s = a.slice ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
    const int ax = (a.align - 1) % 3, ay = (a.align - 1) / 3;
    const double tx = x - vb.x * s + (w - vb.w * s) * ax / 2;
    const double ty = y - vb.y * s + (h - vb.h * s) * ay / 2;
    zeltra_matrix_init(m, s, 0, 0, s, tx, ty);
}

// Gives the tight box of the outline: curves count with their real extremes, not with their
// control points. A path without points gives a width and height of -1, which differs from the
// zero size of a single point.
zeltra_rect_t path_bounds(const zeltra_path_t* path)
{
    const int32_t ne = zeltra_path_get_element_count(path);
    const zeltra_path_element_t* el = zeltra_path_get_elements(path);
    const zeltra_point_t* pt = zeltra_path_get_points(path);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto add = [&](double x, double y) {
        x0 = x < x0 ? x : x0;
        y0 = y < y0 ? y : y0;
        x1 = x > x1 ? x : x1;
        y1 = y > y1 ? y : y1;
    };
    // Extremes of one coordinate of a cubic: roots of its derivative.
    auto extremes = [&](double a, double b, double c, double d, double* out) {
        int n = 0;
        // The coefficients of the derivative divided by 3. For 0, 10, 10, 0 they are 0, -20 and
        // 10, so the linear case gives t = 0.5, where the curve reaches 7.5 although its control
        // points lie at 10.
        const double qa = -a + 3 * b - 3 * c + d, qb = 2 * (a - 2 * b + c), qc = b - a;
        if (qa == 0) {
            if (qb != 0)
                out[n++] = -qc / qb;
        } else {
            const double disc = qb * qb - 4 * qa * qc;
            if (disc >= 0) {
                const double r = sqrt(disc);
                out[n++] = (-qb + r) / (2 * qa);
                out[n++] = (-qb - r) / (2 * qa);
            }
        }
        return n;
    };
    // k runs through the points beside the elements: a cubic takes three, any other kind, close
    // included, takes one. A cubic starts at the point before its own, hence the test for k > 0.
    int32_t k = 0;
    for (int32_t i = 0; i < ne; ++i) {
        if (el[i] == zeltra_path_element_cubic_to && k > 0) {
            const zeltra_point_t p0 = pt[k - 1], p1 = pt[k], p2 = pt[k + 1], p3 = pt[k + 2];
            add(p3.x, p3.y);
            // Room for two roots from each axis. Roots outside 0 to 1 lie beyond the segment and
            // are skipped below; the end point is added on its own.
            double t[4];
            int n = extremes(p0.x, p1.x, p2.x, p3.x, t);
            n += extremes(p0.y, p1.y, p2.y, p3.y, t + n);
            for (int j = 0; j < n; ++j)
                if (t[j] > 0 && t[j] < 1) {
                    const double u = 1 - t[j], a = u * u * u, b = 3 * u * u * t[j], c = 3 * u * t[j] * t[j],
                                 d = t[j] * t[j] * t[j];
                    add(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
                }
            k += 3;
        } else {
            add(pt[k].x, pt[k].y);
            k += el[i] == zeltra_path_element_cubic_to ? 3 : 1;
        }
    }
    if (!(x0 <= x1) || !(y0 <= y1))
        return {0, 0, -1, -1};
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace zsvg

extern "C" {

const char* zeltra_svg_error_message(zeltra_svg_error_t error)
{
    switch (error) {
    case zeltra_svg_error_none: return "no error";
    case zeltra_svg_error_argument: return "invalid argument (null data or a negative size)";
    case zeltra_svg_error_file: return "the file cannot be opened or read";
    case zeltra_svg_error_memory: return "out of memory";
    case zeltra_svg_error_too_large: return "the document is larger than 64 MiB";
    case zeltra_svg_error_encoding: return "the document is not UTF-8 (UTF-16 and UTF-32 are not read)";
    case zeltra_svg_error_syntax: return "the document is not well-formed XML";
    case zeltra_svg_error_entity: return "the document declares entities (no DTD is expanded)";
    case zeltra_svg_error_depth: return "elements are nested deeper than 256 (use expansion included)";
    case zeltra_svg_error_use_cycle: return "a use element references itself or an ancestor";
    case zeltra_svg_error_elements: return "more than 100000 elements would be rendered";
    case zeltra_svg_error_no_svg: return "the root element is not an svg element";
    default: return "unknown error";
    }
}

// On success the caller holds a reference and gives it up with zeltra_svg_destroy. On failure the
// result is null, the partly built document is freed, and error, which may be null, tells why.
zeltra_svg_t* zeltra_svg_load_from_memory(const void* data, int size, zeltra_svg_error_t* error)
{
    if (!data || size < 0)
        return fail(error, zeltra_svg_error_argument);
    if (size > kMaxBytes)
        return fail(error, zeltra_svg_error_too_large);
    void* memory = malloc(sizeof(zeltra_svg_t));
    if (!memory)
        return fail(error, zeltra_svg_error_memory);
    // Allocating with malloc first lets a lack of memory be reported as an error code instead of
    // an exception.
    zeltra_svg_t* doc = new (memory) zeltra_svg_t;
    zeltra_svg_error_t e = read_xml(doc, static_cast<const char*>(data), size_t(size));
    if (!e)
        e = build(doc);
    if (e) {
        free_document(doc);
        return fail(error, e);
    }
    if (error)
        *error = zeltra_svg_error_none;
    return doc;
}

zeltra_svg_t* zeltra_svg_load_from_file(const char* filename, zeltra_svg_error_t* error)
{
    if (!filename)
        return fail(error, zeltra_svg_error_argument);
#ifdef _WIN32
    // UTF-8 path to the wide characters Windows opens files by.
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, filename, -1, nullptr, 0);
    if (wide <= 0)
        return fail(error, zeltra_svg_error_file);
    Array<wchar_t> name;
    if (!name.resize_zero(wide))
        return fail(error, zeltra_svg_error_memory);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, filename, -1, name.data, wide);
    FILE* f = _wfopen(name.data, L"rb");
#else
    FILE* f = fopen(filename, "rb");
#endif
    if (!f)
        return fail(error, zeltra_svg_error_file);
    // Reading stops once past the limit: a larger file is refused without
    // being read whole.
    Array<char> bytes;
    char buffer[65536];
    size_t n;
    bool memory = true;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
        memory = bytes.append(buffer, int32_t(n));
        if (!memory || bytes.size > kMaxBytes)
            break;
    }
    // The error flag has to be read before fclose, after which the stream may no longer be used.
    const bool bad = ferror(f) != 0;
    fclose(f);
    if (bad)
        return fail(error, zeltra_svg_error_file);
    if (!memory)
        return fail(error, zeltra_svg_error_memory);
    if (bytes.size > kMaxBytes)
        return fail(error, zeltra_svg_error_too_large);
    // An empty file may leave the array without data, and a null pointer would be reported as an
    // invalid argument. Pointing at a byte with size 0 lets the XML reader judge the empty
    // document.
    static const char empty = 0;
    return zeltra_svg_load_from_memory(bytes.size > 0 ? bytes.data : &empty, bytes.size, error);
}

zeltra_svg_t* zeltra_svg_reference(zeltra_svg_t* svg)
{
    if (svg)
        svg->ref_count.fetch_add(1);
    return svg;
}

void zeltra_svg_destroy(zeltra_svg_t* svg)
{
    // fetch_sub returns the count before the decrease, so 1 means that this was the last
    // reference.
    if (svg && svg->ref_count.fetch_sub(1) == 1)
        free_document(svg);
}

int zeltra_svg_get_reference_count(const zeltra_svg_t* svg)
{
    return svg ? svg->ref_count.load() : 0;
}

void zeltra_svg_get_size(const zeltra_svg_t* svg, double* width, double* height)
{
    if (width)
        *width = svg->width;
    if (height)
        *height = svg->height;
}

// Returns 0 and leaves box untouched if the document has no valid view box.
int zeltra_svg_get_view_box(const zeltra_svg_t* svg, zeltra_rect_t* box)
{
    if (!svg->has_view_box)
        return 0;
    *box = svg->view_box;
    return 1;
}

// The string belongs to the document and must not be used after that is destroyed.
const char* zeltra_svg_get_skipped(const zeltra_svg_t* svg)
{
    return svg->skipped_names.data;
}

// This alters the document itself, so it affects later renderings through every reference to it.
void zeltra_svg_set_current_color(zeltra_svg_t* svg, const zeltra_color_t* color)
{
    zeltra_color_init_rgba(&svg->current_color, color->r, color->g, color->b, color->a);
}

// The canvas's present matrix is the base of the drawing, so the caller's own translation or scale
// applies to the picture.
void zeltra_svg_render(const zeltra_svg_t* svg, zeltra_t* canvas)
{
    zeltra_matrix_t m;
    zeltra_get_matrix(canvas, &m);
    render_document(svg, canvas, m);
}

zeltra_surface_t* zeltra_svg_render_to_surface(const zeltra_svg_t* svg, int width, int height, int keep_aspect)
{
    const double w = svg->width, h = svg->height;
    // Sizes in doubles until they are known to fit.
    double dw = width, dh = height;
    // A side of zero or less means "not given". For a document of 200 by 100, width 50 alone gives
    // a height of 25; without either side the document's size is rounded up to whole pixels.
    if (width <= 0 && height <= 0) {
        dw = ceil(w);
        dh = ceil(h);
    } else if (width <= 0) {
        dw = h > 0 ? ceil(height * w / h) : 0;
    } else if (height <= 0) {
        dh = w > 0 ? ceil(width * h / w) : 0;
    }
    // Checked before the conversion to int, which is undefined for values out of range. The
    // negated tests catch NaN.
    if (!(dw >= 0) || !(dh >= 0) || dw > 16384 || dh > 16384)
        return nullptr;
    width = int(dw);
    height = int(dh);
    zeltra_surface_t* surface = zeltra_surface_create(width, height);
    // If there is nothing to draw, the surface is returned as created, or null if creation failed.
    // Going on would divide by a zero size below.
    if (!surface || width == 0 || height == 0 || !(w > 0) || !(h > 0))
        return surface;
    zeltra_t* canvas = zeltra_create(surface);
    if (!canvas) {
        zeltra_surface_destroy(surface);
        return nullptr;
    }
    double sx = width / w, sy = height / h, tx = 0, ty = 0;
    // The smaller scale makes the whole picture fit and the rest is split evenly: 200 by 100 in
    // 300 by 300 has scales 1.5 and 3, so it is drawn 300 by 150 and moved down by 75.
    if (keep_aspect) {
        const double s = sx < sy ? sx : sy;
        tx = (width - w * s) / 2;
        ty = (height - h * s) / 2;
        sx = sy = s;
    }
    zeltra_matrix_t m;
    zeltra_matrix_init(&m, sx, 0, 0, sy, tx, ty);
    render_document(svg, canvas, m);
    zeltra_destroy(canvas);
    return surface;
}

} // extern "C"
