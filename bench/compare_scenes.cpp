// compare_scenes.cpp - the scenes of the comparison, generated as plain data.
#include "compare.h"

#include <cmath>
#include <cstring>

namespace compare {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKappa = 0.5522847498307936; // cubic quarter circle

// The order matters: build_scene compares with >= against gen_flower and gen_canvas to choose pool
// sizes and the extent of the paint. A new generator has to go into the range whose treatment it
// needs.
enum Generator {
    gen_rect_aligned,
    gen_rect_unaligned,
    gen_rect_rotated,
    gen_rrect_unaligned,
    gen_rrect_rotated,
    gen_triangle,
    gen_poly10,
    gen_poly20,
    gen_poly40,
    gen_flower,
    gen_spiral,
    gen_map,
    gen_glyphs,
    gen_canvas,
    gen_zoom_circle,
    gen_zoom_polyline,
};

// Appends path commands and points to a scene.
class PathBuilder {
public:
    explicit PathBuilder(Scene& scene) : s_(scene) {}
    // Commands and points are appended together, so that the engines, which step through the
    // points by command, stay aligned.
    void move(Pt p) { cmd(kMove), s_.pts.push_back(p); }
    void line(Pt p) { cmd(kLine), s_.pts.push_back(p); }
    void cubic(Pt a, Pt b, Pt c)
    {
        cmd(kCubic);
        s_.pts.push_back(a);
        s_.pts.push_back(b);
        s_.pts.push_back(c);
    }
    void close() { cmd(kClose); }

    // A closed smooth contour through the points (Catmull-Rom as cubics).
    void smooth_closed(const std::vector<Pt>& p)
    {
        // Needs at least one point. Indices wrap around: with 8 points, the segment from point 7
        // uses 6, 7, 0 and 1, so the last cubic ends on the start. Controls lie a sixth of the
        // neighbours' difference away: for p0 (0, 0), p1 (6, 0), p2 (12, 6) the first is (8, 1).
        size_t n = p.size();
        move(p[0]);
        for (size_t i = 0; i < n; ++i) {
            Pt p0 = p[(i + n - 1) % n], p1 = p[i], p2 = p[(i + 1) % n], p3 = p[(i + 2) % n];
            cubic({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                  {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2);
        }
        close();
    }
    // The cubic segments of an open smooth curve through the points, from
    // the current point p[0] on.
    void smooth_open(const std::vector<Pt>& p)
    {
        // The first and last points stand in for the missing neighbours. No move is emitted, so
        // the caller must already have brought the path to p[0]. Fewer than two points add
        // nothing.
        size_t n = p.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            Pt p0 = p[i ? i - 1 : 0], p1 = p[i], p2 = p[i + 1], p3 = p[i + 2 < n ? i + 2 : n - 1];
            cubic({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                  {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2);
        }
    }
    void circle(Pt c, double r)
    {
        // Distance of the control points from the ends of each quarter, about 55.23 for a radius
        // of 100. The quarters run clockwise on screen.
        double k = r * kKappa;
        move({c.x + r, c.y});
        cubic({c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r});
        cubic({c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y});
        cubic({c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r});
        cubic({c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y});
        close();
    }

private:
    // A single cubic marks the whole scene as curved, and nothing clears the flag again. The AGG
    // engine reads it to decide whether paths need flattening.
    void cmd(Cmd c)
    {
        s_.cmds.push_back(c);
        if (c == kCubic) s_.curves = true;
    }
    Scene& s_;
};

// Angle 0 points right, and growing angles turn clockwise on screen because y points down.
Pt polar(Pt c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

void flower(PathBuilder& pb, Rng& rng, double x, double y, double s)
{
    Pt c{x + s / 2, y + s / 2};
    int petals = rng.int_range(5, 9);
    double base = rng.range(0, 2 * kPi);
    // With 6 petals, half is 39 degrees, so a petal opens 78 degrees at the centre while the
    // spacing is 60.
    double half = 1.3 * kPi / petals; // wider than the spacing: petals overlap
    for (int i = 0; i < petals; ++i) {
        double a = base + 2 * kPi * i / petals;
        // Control points may lie outside the box, but the curve does not: a cubic that starts and
        // ends at c gets at most 0.75 of the reach away from it, here 0.9375 of s / 2.
        double reach = 1.25 * (s / 2) * rng.range(0.8, 1.0);
        pb.move(c);
        pb.cubic(polar(c, reach, a - half), polar(c, reach, a + half), c);
        pb.close();
    }
}

void spiral(PathBuilder& pb, Rng& rng, double x, double y, double s)
{
    Pt c{x + s / 2, y + s / 2};
    double outer = s / 2, half = s / 28, start = rng.range(0, 2 * kPi);
    // The centre line's radius grows from inner to outer - half. For s = 28, half is 1 and the
    // radius goes from 1.5 to 13, so the band's edges stay between 0.5 and 14. Each turn adds
    // about 3.83 against a band width of 2, which leaves a gap between turns.
    double inner = 1.5 * half, turns = 3.0;
    // Twelve steps a turn, 30 degrees each; 36 steps give 37 points on either edge.
    int steps = int(turns * 12);
    std::vector<Pt> out, in;
    for (int i = 0; i <= steps; ++i) {
        double t = double(i) / steps;
        double a = start + t * turns * 2 * kPi;
        double r = inner + (outer - half - inner) * t;
        out.push_back(polar(c, r + half, a));
        in.push_back(polar(c, r - half, a));
    }
    pb.move(out[0]);
    pb.smooth_open(out);
    // The inner edge is walked backwards, so that outer edge, end cap, inner edge and the closing
    // line form one contour.
    std::vector<Pt> back(in.rbegin(), in.rend());
    pb.line(back[0]);
    pb.smooth_open(back);
    pb.close();
}

// A jittered grid of cells sharing their edges, like the regions of a map.
void map(PathBuilder& pb, Rng& rng, double x, double y, double s)
{
    constexpr int cols = 13, rows = 12;
    double cw = s / cols, ch = s / rows;
    // Corners are computed once and shared by the cells around them, which is what keeps
    // neighbours free of gaps.
    Pt v[cols + 1][rows + 1];
    double hj[cols][rows + 1], vj[cols + 1][rows]; // edge-midpoint jitter
    // Border corners do not move, so the map fills its box exactly. Inner ones shift by up to 0.3
    // of a cell, which keeps two neighbours at least 0.4 of a cell apart along their row or
    // column.
    for (int i = 0; i <= cols; ++i)
        for (int j = 0; j <= rows; ++j) {
            double jx = (i == 0 || i == cols) ? 0 : rng.range(-0.3, 0.3) * cw;
            double jy = (j == 0 || j == rows) ? 0 : rng.range(-0.3, 0.3) * ch;
            v[i][j] = {x + i * cw + jx, y + j * ch + jy};
        }
    // Midpoints of horizontal edges move vertically only, and those of vertical edges
    // horizontally, again with the border left straight.
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j <= rows; ++j) hj[i][j] = (j == 0 || j == rows) ? 0 : rng.range(-0.2, 0.2) * ch;
    for (int i = 0; i <= cols; ++i)
        for (int j = 0; j < rows; ++j) vj[i][j] = (i == 0 || i == cols) ? 0 : rng.range(-0.2, 0.2) * cw;
    auto mid = [](Pt a, Pt b, double dx, double dy) { return Pt{(a.x + b.x) / 2 + dx, (a.y + b.y) / 2 + dy}; };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // Each cell goes top, right, bottom, left with 8 points, which makes 156 contours and
            // 1248 points. A shared edge reads the same jitter entry from both sides. There are
            // lines only, so the scene is not marked as curved.
            pb.move(v[i][j]);
            pb.line(mid(v[i][j], v[i + 1][j], 0, hj[i][j]));
            pb.line(v[i + 1][j]);
            pb.line(mid(v[i + 1][j], v[i + 1][j + 1], vj[i + 1][j], 0));
            pb.line(v[i + 1][j + 1]);
            pb.line(mid(v[i][j + 1], v[i + 1][j + 1], 0, hj[i][j + 1]));
            pb.line(v[i][j + 1]);
            pb.line(mid(v[i][j], v[i][j + 1], vj[i][j], 0));
            pb.close();
        }
}

// A smooth blob around c, clockwise on screen, or counter-clockwise for a
// counter (hole) inside a glyph.
std::vector<Pt> blob(Rng& rng, Pt c, double r, bool reverse)
{
    constexpr int n = 8;
    std::vector<Pt> p(n);
    double base = rng.range(0, 2 * kPi);
    for (int i = 0; i < n; ++i) {
        double a = base + 2 * kPi * i / n;
        // Reversing changes the storage order, not the number of random draws. Opposite direction
        // makes the windings cancel, +1 and -1, so a counter stays empty under the non-zero rule.
        p[reverse ? n - 1 - i : i] = polar(c, r * rng.range(0.75, 1.0), a);
    }
    return p;
}

// Rows of glyph-like shapes: an outer contour and up to two counters each,
// about 100 contours in all.
void glyphs(PathBuilder& pb, Rng& rng, double x, double y, double s)
{
    constexpr int cols = 8, rows = 7;
    // Taking 0.45 of the smaller cell side leaves a margin between glyphs. At s = 256 the cells
    // are 32 wide and r is 14.4.
    double gw = s / cols, gh = s / rows, r = 0.45 * (gw < gh ? gw : gh);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            Pt c{x + (i + 0.5) * gw, y + (j + 0.5) * gh};
            pb.smooth_closed(blob(rng, c, r, false));
            double u = rng.unit();
            // Two counters sit 0.35 r above and below the centre with radius 0.25 r, so their
            // points reach 0.6 r at most, inside the outer contour's smallest point radius of 0.75
            // r. A single counter sits in the centre, and from 0.8 upwards there is none.
            if (u < 0.2) {
                pb.smooth_closed(blob(rng, {c.x, c.y - 0.35 * r}, 0.25 * r, true));
                pb.smooth_closed(blob(rng, {c.x, c.y + 0.35 * r}, 0.25 * r, true));
            } else if (u < 0.8) {
                pb.smooth_closed(blob(rng, c, 0.4 * r, true));
            }
        }
}

Rgba random_color(Rng& rng)
{
    // A braced list evaluates left to right, so the random draws go to r, g, b and a in a fixed
    // order; the arguments of a function call would not guarantee that.
    return {rng.unit(), rng.unit(), rng.unit(), rng.range(0.5, 1.0)};
}

// Paint parameters over the shape's box (x, y, s, s) in user space.
Paint random_paint(Rng& rng, double x, double y, double s)
{
    // Fills the fields for every style, whichever gets drawn. The number of random draws is thus
    // independent of the style, and one scene serves them all.
    Paint p;
    p.color = random_color(rng);
    p.p0 = {x, y};
    p.p1 = {x + s, y + s};
    p.center = {x + s / 2, y + s / 2};
    p.radius = s / 2;
    for (Rgba& c : p.stops) c = random_color(rng);
    p.texture_origin = {x, y};
    return p;
}

// Gives each pair of name and size its own repeatable sequence. The unsigned overflow is intended.
// The cast to uint8_t keeps the hash the same whether char is signed or not.
uint64_t seed_of(const char* name, int size)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (const char* c = name; *c; ++c) h = (h ^ uint8_t(*c)) * 1099511628211ull;
    return h ^ (uint64_t(size) * 0x9E3779B97F4A7C15ull);
}

} // namespace

const int kSizes[6] = {8, 16, 32, 64, 128, 256};

const char* style_name(Style s)
{
    switch (s) {
    case Style::solid: return "solid";
    case Style::linear: return "linear";
    case Style::radial: return "radial";
    case Style::texture: return "texture";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

const char* op_name(Op o) { return o == Op::src ? "src" : "src_over"; }

const std::vector<SceneRecipe>& scene_recipes()
{
    using K = Kind;
    using M = Mode;
    const Rule nz = Rule::non_zero, eo = Rule::even_odd;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Names feed seed_of: renaming a scene changes its shapes, and poly10_nz and
    // poly10_eo draw different polygons although they share a generator.
    static const std::vector<SceneRecipe> recipes = {
        {"rect_aligned", "rect", K::rect, M::fill, nz, gen_rect_aligned, true},
        {"rect_unaligned", "rect", K::rect, M::fill, nz, gen_rect_unaligned, true},
        {"rect_rotated", "rect", K::rect, M::fill, nz, gen_rect_rotated, true},
        {"rrect_unaligned", "round_rect", K::round_rect, M::fill, nz, gen_rrect_unaligned, true},
        {"rrect_rotated", "round_rect", K::round_rect, M::fill, nz, gen_rrect_rotated, true},
        {"triangle", "polygon", K::path, M::fill, nz, gen_triangle, true},
        {"poly10_nz", "polygon", K::path, M::fill, nz, gen_poly10, true},
        {"poly10_eo", "polygon", K::path, M::fill, eo, gen_poly10, true},
        {"poly20_nz", "polygon", K::path, M::fill, nz, gen_poly20, true},
        {"poly20_eo", "polygon", K::path, M::fill, eo, gen_poly20, true},
        {"poly40_nz", "polygon", K::path, M::fill, nz, gen_poly40, true},
        {"poly40_eo", "polygon", K::path, M::fill, eo, gen_poly40, true},
        {"flower", "curved", K::path, M::fill, nz, gen_flower, true},
        {"spiral", "curved", K::path, M::fill, nz, gen_spiral, true},
        {"map", "curved", K::path, M::fill, nz, gen_map, true},
        {"glyphs", "curved", K::path, M::fill, nz, gen_glyphs, true},
        {"stroke_rect_aligned", "stroke", K::rect, M::stroke, nz, gen_rect_aligned, true},
        {"stroke_rect_unaligned", "stroke", K::rect, M::stroke, nz, gen_rect_unaligned, true},
        {"stroke_rect_rotated", "stroke", K::rect, M::stroke, nz, gen_rect_rotated, true},
        {"stroke_rrect_unaligned", "stroke", K::round_rect, M::stroke, nz, gen_rrect_unaligned, true},
        {"stroke_rrect_rotated", "stroke", K::round_rect, M::stroke, nz, gen_rrect_rotated, true},
        {"stroke_triangle", "stroke", K::path, M::stroke, nz, gen_triangle, true},
        {"stroke_poly10", "stroke", K::path, M::stroke, nz, gen_poly10, true},
        {"stroke_poly20", "stroke", K::path, M::stroke, nz, gen_poly20, true},
        {"stroke_poly40", "stroke", K::path, M::stroke, nz, gen_poly40, true},
        {"stroke_flower", "stroke", K::path, M::stroke, nz, gen_flower, true},
        {"stroke_spiral", "stroke", K::path, M::stroke, nz, gen_spiral, true},
        {"stroke_map", "stroke", K::path, M::stroke, nz, gen_map, true},
        {"stroke_glyphs", "stroke", K::path, M::stroke, nz, gen_glyphs, true},
        {"dash_rrect_unaligned", "dash", K::round_rect, M::dash, nz, gen_rrect_unaligned, true},
        {"dash_poly10", "dash", K::path, M::dash, nz, gen_poly10, true},
        {"canvas_fill", "special", K::rect, M::fill, nz, gen_canvas, false},
        {"zoom_circle", "special", K::path, M::fill, nz, gen_zoom_circle, false},
        {"zoom_polyline", "special", K::path, M::stroke, nz, gen_zoom_polyline, false},
    };
    return recipes;
}

// Deterministic: the same recipe and size give the same scene, provided that the order of the
// random draws is kept. Each round places a box, lets the generator append its path, records the
// ranges and adds a paint. The size must not exceed the canvas, or room turns negative.
Scene build_scene(const SceneRecipe& recipe, int size)
{
    Scene sc;
    sc.name = recipe.name;
    sc.group = recipe.group;
    sc.kind = recipe.kind;
    sc.mode = recipe.mode;
    sc.rule = recipe.rule;
    sc.size = size;
    Rng rng(seed_of(recipe.name, size));
    // Shapes in the pool: enough that the draw calls do not hit one cached
    // shape over and over, few enough to generate quickly.
    int gen = recipe.generator;
    int pool = gen >= gen_canvas ? 16 : gen >= gen_flower ? 64 : 512;
    const double s = size, room = kCanvasSize - s;
    PathBuilder pb(sc);
    for (int i = 0; i < pool; ++i) {
        Shape sh{};
        double x = rng.range(0, room), y = rng.range(0, room);
        // Whole coordinates and a whole size put the edges on pixel boundaries.
        if (gen == gen_rect_aligned) {
            x = std::floor(x);
            y = std::floor(y);
        }
        if (gen == gen_canvas) x = y = 0;
        sh.x = x;
        sh.y = y;
        sh.w = sh.h = s;
        sh.r = s / 4;
        // Taken before the generator appends anything, so that the counts below are the growth of
        // the shared arrays.
        sh.cmd_begin = uint32_t(sc.cmds.size());
        sh.pt_begin = uint32_t(sc.pts.size());
        if (gen == gen_rect_rotated || gen == gen_rrect_rotated) {
            // Rotation about the box centre.
            double a = rng.range(0, 2 * kPi), c = std::cos(a), sn = std::sin(a);
            double cx = x + s / 2, cy = y + s / 2;
            sh.transformed = true;
            // Moves the centre to the origin, rotates and moves back, so the centre maps to
            // itself. For 90 degrees about (10, 20) the shift is (30, 10), and (10, 20) goes to
            // (-20 + 30, 10 + 10). Corners may leave the canvas when the box is near its edge.
            sh.matrix = {c, sn, -sn, c, cx - c * cx + sn * cy, cy - sn * cx - c * cy};
        }
        switch (gen) {
        case gen_triangle:
        case gen_poly10:
        case gen_poly20:
        case gen_poly40: {
            // Points fall anywhere in the box, so the edges of the larger polygons cross, and the
            // two fill rules then give different results.
            int n = gen == gen_triangle ? 3 : gen == gen_poly10 ? 10 : gen == gen_poly20 ? 20 : 40;
            for (int k = 0; k < n; ++k) {
                Pt p{x + rng.range(0, s), y + rng.range(0, s)};
                k ? pb.line(p) : pb.move(p);
            }
            pb.close();
            break;
        }
        case gen_flower: flower(pb, rng, x, y, s); break;
        case gen_spiral: spiral(pb, rng, x, y, s); break;
        case gen_map: map(pb, rng, x, y, s); break;
        case gen_glyphs: glyphs(pb, rng, x, y, s); break;
        case gen_zoom_circle: {
            // The edge of a huge circle crosses the canvas near its middle.
            constexpr double r = 100000;
            // The circle's top is at (cx, edge) and its body lies below. With this radius the edge
            // drops just 0.33 pixels at 256 pixels to the side, so it looks almost straight.
            double cx = rng.range(56, 456), edge = rng.range(56, 456);
            pb.circle({cx, edge + r}, r);
            // The shape's own x was stored earlier, so from here on x and y place the paint only.
            x = cx - 256; // the paints stay over the canvas
            y = 0;
            break;
        }
        case gen_zoom_polyline: {
            // Segments 10^6 pixels long, each through a point of the canvas.
            constexpr double len = 1e6;
            Pt p0{rng.range(0, 512), rng.range(0, 512)};
            double a = rng.range(0, 2 * kPi);
            // Starts half a length away from the canvas. Each segment therefore passes its point c
            // about halfway and ends some 500000 pixels beyond, where the next one begins; d stays
            // near that value and never reaches zero.
            Pt p{p0.x - 0.5 * len * std::cos(a), p0.y - 0.5 * len * std::sin(a)};
            pb.move(p);
            for (int k = 0; k < 6; ++k) {
                Pt c{rng.range(0, 512), rng.range(0, 512)};
                double dx = c.x - p.x, dy = c.y - p.y, d = std::sqrt(dx * dx + dy * dy);
                p = {p.x + len * dx / d, p.y + len * dy / d};
                pb.line(p);
            }
            x = y = 0;
            break;
        }
        default: break;
        }
        // Rectangles and rounded rectangles append nothing, so both of their counts are zero.
        sh.cmd_count = uint32_t(sc.cmds.size()) - sh.cmd_begin;
        sh.pt_count = uint32_t(sc.pts.size()) - sh.pt_begin;
        double ps = gen >= gen_canvas ? kCanvasSize : s;
        sh.paint = random_paint(rng, x, y, ps);
        // Set after random_paint, so the random sequence is not disturbed; the gradient stops keep
        // their own alpha.
        if (gen == gen_canvas) sh.paint.color.a = 1; // the memset comparison
        sc.shapes.push_back(sh);
    }
    return sc;
}

uint32_t premultiplied_word(const Rgba& c)
{
    // Truncates, and multiplies the colors by the truncated alpha, so that no channel exceeds it:
    // {1, 0.5, 0, 0.5} gives 127, 63, 0 with alpha 127, or 0x7F7F3F00. Components must lie in
    // 0..1, as the masks wrap larger values.
    uint32_t a = uint32_t(c.a * 255.0) & 255;
    double A = double(a);
    uint32_t r = uint32_t(c.r * A) & 255, g = uint32_t(c.g * A) & 255, b = uint32_t(c.b * A) & 255;
    return a << 24 | r << 16 | g << 8 | b;
}

std::vector<uint32_t> make_texture()
{
    // Triangle waves: neighbouring texels differ by a few levels, and the
    // wave is continuous across the tile's edges.
    std::vector<uint32_t> t(size_t(kTextureSize) * kTextureSize);
    // The tile is 128 wide: the wave rises to 64 in the middle and falls to 1 at the last texel,
    // next to the 0 of the following tile.
    auto tri = [](int i) { return i < kTextureSize / 2 ? i : kTextureSize - i; }; // 0..64
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            uint32_t r = uint32_t(tri(x) * 3 + 40), g = uint32_t(tri(y) * 3 + 40);
            // The mask wraps the diagonal sum and needs a power-of-two tile size. The peaks are
            // 232 for red and green and 188 for blue, so each channel fits its byte; full alpha
            // makes plain and premultiplied values equal.
            uint32_t b = uint32_t(tri((x + y) & (kTextureSize - 1)) * 2 + 60);
            t[size_t(y) * kTextureSize + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return t;
}

// Sets each pixel to transparent black through pixels_, which the engine's constructor must have
// set. It bypasses the drawing library, so it belongs before prepare(), where the cairo engine
// marks its surface dirty.
void Engine::clear() { std::memset(pixels_, 0, size_t(kCanvasSize) * kCanvasSize * 4); }

} // namespace compare
