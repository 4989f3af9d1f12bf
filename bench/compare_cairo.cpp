// compare_cairo.cpp - the cairo side of the comparison: an image surface
// (CAIRO_FORMAT_ARGB32, premultiplied native-endian words) over the canvas.
#include "compare.h"

#include <cairo.h>

#include <cmath>

namespace compare {

namespace {

class CairoEngine final : public Engine {
public:
    // Both surfaces wrap the caller's memory without copying, so the arrays must outlive the
    // engine. The texture pattern is built once and reused; repeat and nearest match the wrapping
    // and the filter that the AGG engine uses.
    CairoEngine(uint32_t* pixels, uint32_t* texture)
    {
        pixels_ = pixels;
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                                       kCanvasSize, kCanvasSize, kCanvasSize * 4);
        cr_ = cairo_create(surface_);
        texture_surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(texture),
                                                               CAIRO_FORMAT_ARGB32, kTextureSize, kTextureSize,
                                                               kTextureSize * 4);
        texture_ = cairo_pattern_create_for_surface(texture_surface_);
        cairo_pattern_set_extend(texture_, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(texture_, CAIRO_FILTER_NEAREST);
    }
    // Pairs each create with one destroy, letting go of the users before the surfaces they refer
    // to. The pixel memory stays with the caller.
    ~CairoEngine() override
    {
        cairo_pattern_destroy(texture_);
        cairo_surface_destroy(texture_surface_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    const char* name() const override { return "cairo"; }

    // The context keeps its state between scenes, so everything draw() relies on is set again
    // here, even values that equal cairo's defaults.
    void prepare(const Scene& scene, Style, Op op) override
    {
        cairo_t* cr = cr_;
        cairo_surface_mark_dirty(surface_); // the pixels were cleared behind cairo's back
        // draw() sets a matrix just for transformed shapes, so a rotation left from an earlier
        // scene would otherwise carry over.
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, op == Op::src ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
        cairo_set_fill_rule(cr, scene.rule == Rule::even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_set_line_width(cr, kStrokeWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_miter_limit(cr, kMiterLimit);
        // A count of zero turns dashing off, which undoes the pattern of an earlier dash scene.
        cairo_set_dash(cr, kDash, scene.mode == Mode::dash ? 2 : 0, 0);
    }

    // The operator was already set by prepare(). Each shape goes through matrix, paint, path and
    // then fill or stroke, and that last call also empties the path for the next shape.
    void draw(const Scene& scene, Style style, Op, size_t count) override
    {
        cairo_t* cr = cr_;
        const size_t pool = scene.shapes.size();
        const bool stroke = scene.mode != Mode::fill;
        for (size_t i = 0; i < count; ++i) {
            const Shape& sh = scene.shapes[i % pool];
            // The matrix stays in force until the next one is set. This relies on a scene's shapes
            // being all transformed or all untransformed, as build_scene makes them.
            if (sh.transformed) {
                const Affine& a = sh.matrix;
                cairo_matrix_t m;
                cairo_matrix_init(&m, a.m00, a.m10, a.m01, a.m11, a.m02, a.m12);
                cairo_set_matrix(cr, &m);
            }
            // Has to follow the matrix: cairo ties a source to the user space in effect when it is
            // set, so a later matrix change would not move the paint.
            set_paint(sh.paint, style);
            switch (scene.kind) {
            case Kind::rect: cairo_rectangle(cr, sh.x, sh.y, sh.w, sh.h); break;
            case Kind::round_rect: round_rect(sh.x, sh.y, sh.w, sh.h, sh.r); break;
            case Kind::path: add_path(scene, sh); break;
            }
            if (stroke)
                cairo_stroke(cr);
            else
                cairo_fill(cr);
        }
    }

    // Completes any pending drawing, so that the pixel array can be read directly afterwards.
    void finish() override { cairo_surface_flush(surface_); }

private:
    void set_paint(const Paint& p, Style style)
    {
        cairo_t* cr = cr_;
        switch (style) {
        // Cairo takes plain color components and premultiplies them itself, so premultiplied_word
        // is not used here.
        case Style::solid: cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a); break;
        case Style::linear:
        case Style::radial: {
            // Stops lie at 0, 0.5 and 1. Beyond the ends a cairo gradient pads with the end colors
            // by default, as the AGG table does.
            cairo_pattern_t* pat =
                style == Style::linear
                    ? cairo_pattern_create_linear(p.p0.x, p.p0.y, p.p1.x, p.p1.y)
                    : cairo_pattern_create_radial(p.center.x, p.center.y, 0, p.center.x, p.center.y, p.radius);
            for (int k = 0; k < 3; ++k) {
                const Rgba& c = p.stops[k];
                cairo_pattern_add_color_stop_rgba(pat, k * 0.5, c.r, c.g, c.b, c.a);
            }
            cairo_set_source(cr, pat);
            // The context holds its own reference after cairo_set_source, so this drops only ours.
            cairo_pattern_destroy(pat);
            break;
        }
        case Style::texture: {
            // The pattern matrix maps user space to pattern space.
            cairo_matrix_t m;
            // Hence the minus signs: with an origin of (10, 20), user point (10, 20) reads texel
            // (0, 0). The shape's matrix is left out because cairo applies it itself.
            cairo_matrix_init_translate(&m, -p.texture_origin.x, -p.texture_origin.y);
            cairo_pattern_set_matrix(texture_, &m);
            cairo_set_source(cr, texture_);
            break;
        }
        }
    }

    // The usual cairo idiom, four quarter arcs, starting where zeltra's
    // rounded rectangle starts (so that dashes fall alike): the top of the
    // left side, clockwise.
    void round_rect(double x, double y, double w, double h, double r)
    {
        cairo_t* cr = cr_;
        const double q = M_PI / 2;
        // Starts without a current point, otherwise the first arc would be joined to it by a line.
        cairo_new_sub_path(cr);
        // Angles grow clockwise since y points down. For a box of 8 at the origin with radius 2,
        // this arc runs from (0, 2) to (2, 0); the next starts at (6, 0), and cairo_arc adds the
        // straight edge between them.
        cairo_arc(cr, x + r, y + r, r, 2 * q, 3 * q);
        cairo_arc(cr, x + w - r, y + r, r, -q, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, q);
        cairo_arc(cr, x + r, y + h - r, r, q, 2 * q);
        cairo_close_path(cr);
    }

    // Steps through the points by command, one for a move or line and three for a cubic. Cairo
    // flattens curves itself, so scene.curves does not matter here.
    void add_path(const Scene& scene, const Shape& sh)
    {
        cairo_t* cr = cr_;
        const Pt* p = scene.pts.data() + sh.pt_begin;
        const uint8_t* c = scene.cmds.data() + sh.cmd_begin;
        for (uint32_t i = 0; i < sh.cmd_count; ++i) {
            switch (c[i]) {
            case kMove: cairo_move_to(cr, p->x, p->y), p += 1; break;
            case kLine: cairo_line_to(cr, p->x, p->y), p += 1; break;
            case kCubic: cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), p += 3; break;
            case kClose: cairo_close_path(cr); break;
            }
        }
    }

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_surface_t* texture_surface_ = nullptr;
    cairo_pattern_t* texture_ = nullptr;
};

} // namespace

// Ownership of the engine passes to the caller; the arrays stay borrowed.
std::unique_ptr<Engine> make_cairo_engine(uint32_t* pixels, uint32_t* texture)
{
    return std::make_unique<CairoEngine>(pixels, texture);
}

const char* cairo_version_text() { return cairo_version_string(); }

// Wraps the canvas in a temporary surface of the same layout; destroying it leaves the pixels
// alone. PNG stores plain alpha, so cairo undoes the premultiplication while writing.
void write_png(uint32_t* pixels, const std::string& filename)
{
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                             CAIRO_FORMAT_ARGB32, kCanvasSize, kCanvasSize,
                                                             kCanvasSize * 4);
    cairo_surface_write_to_png(s, filename.c_str());
    cairo_surface_destroy(s);
}

} // namespace compare
