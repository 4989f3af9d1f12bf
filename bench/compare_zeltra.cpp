// compare_zeltra.cpp - the zeltra side of the comparison, through the C API.
#include "compare.h"

#include "zeltra.h"

namespace compare {

namespace {

// Draws benchmark scenes into the caller's pixel buffer through one canvas kept for the engine's
// lifetime. The work is split by how often state changes: prepare sets what holds for a whole
// scene, and draw then sets the matrix, source and path shape by shape. prepare must therefore run
// before draw, with the same scene and style. Textured drawing spans both, since prepare selects
// the shared texture paint and set_paint only moves the texture beneath it.
class ZeltraEngine final : public Engine {
public:
    ZeltraEngine(uint32_t* pixels, uint32_t* texture)
    {
        pixels_ = pixels;
        // The stride is in bytes: four per uint32_t pixel, with no padding between rows.
        surface_ = zeltra_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels), kCanvasSize,
                                                  kCanvasSize, kCanvasSize * 4);
        canvas_ = zeltra_create(surface_);
        texture_surface_ = zeltra_surface_create_for_data(reinterpret_cast<unsigned char*>(texture),
                                                          kTextureSize, kTextureSize, kTextureSize * 4);
        texture_ = zeltra_texture_create(texture_surface_);
        zeltra_texture_set_type(texture_, zeltra_texture_type_tiled);
        texture_paint_ = zeltra_paint_create_texture(texture_);
    }
    ~ZeltraEngine() override
    {
        // Teardown goes from user to used: paint before texture, texture before its surface,
        // canvas before the surface it draws on.
        zeltra_paint_destroy(texture_paint_);
        zeltra_texture_destroy(texture_);
        zeltra_surface_destroy(texture_surface_);
        zeltra_destroy(canvas_);
        zeltra_surface_destroy(surface_);
    }
    const char* name() const override { return "zeltra"; }

    void prepare(const Scene& scene, Style style, Op op) override
    {
        zeltra_t* z = canvas_;
        // draw leaves the last transformed shape's matrix on the canvas, so it is cleared here
        // before the next scene.
        zeltra_identity_matrix(z);
        zeltra_set_operator(z, op == Op::src ? zeltra_operator_src : zeltra_operator_src_over);
        zeltra_set_fill_rule(z, scene.rule == Rule::even_odd ? zeltra_fill_rule_even_odd : zeltra_fill_rule_non_zero);
        zeltra_set_line_width(z, kStrokeWidth);
        zeltra_set_line_join(z, zeltra_line_join_miter);
        zeltra_set_line_cap(z, zeltra_line_cap_butt);
        zeltra_set_miter_limit(z, kMiterLimit);
        // The canvas is reused, so a scene without dashes must clear the pattern an earlier one
        // may have set.
        if (scene.mode == Mode::dash)
            zeltra_set_dash(z, 0, kDash, 2);
        else
            zeltra_set_dash(z, 0, nullptr, 0);
        if (style == Style::texture) zeltra_set_source(z, texture_paint_);
    }

    // The operator argument is ignored because prepare has already set it on the canvas.
    void draw(const Scene& scene, Style style, Op, size_t count) override
    {
        zeltra_t* z = canvas_;
        const size_t pool = scene.shapes.size();
        const bool stroke = scene.mode != Mode::fill;
        for (size_t i = 0; i < count; ++i) {
            // Shapes repeat in turn once count exceeds the pool: with 3 shapes and a count of 5,
            // the indices are 0, 1, 2, 0, 1. The pool must not be empty unless count is 0.
            const Shape& sh = scene.shapes[i % pool];
            if (sh.transformed) {
                const Affine& a = sh.matrix;
                // Values go in column by column, so m10 precedes m01; swapping them would reverse
                // a rotation.
                zeltra_matrix_t m = {a.m00, a.m10, a.m01, a.m11, a.m02, a.m12};
                zeltra_set_matrix(z, &m);
            }
            set_paint(sh.paint, style);
            switch (scene.kind) {
            case Kind::rect: zeltra_rect(z, sh.x, sh.y, sh.w, sh.h); break;
            case Kind::round_rect: zeltra_round_rect(z, sh.x, sh.y, sh.w, sh.h, sh.r, sh.r); break;
            case Kind::path: add_path(scene, sh); break;
            }
            if (stroke)
                zeltra_stroke(z);
            else
                zeltra_fill(z);
        }
    }

private:
    void set_paint(const Paint& p, Style style)
    {
        zeltra_t* z = canvas_;
        switch (style) {
        case Style::solid: zeltra_set_source_rgba(z, p.color.r, p.color.g, p.color.b, p.color.a); break;
        case Style::linear:
        case Style::radial: {
            zeltra_paint_t* paint = style == Style::linear
                                        ? zeltra_paint_create_linear(p.p0.x, p.p0.y, p.p1.x, p.p1.y)
                                        : zeltra_paint_create_radial(p.center.x, p.center.y, p.radius, p.center.x,
                                                                     p.center.y, 0);
            zeltra_gradient_t* g = zeltra_paint_get_gradient(paint);
            for (int k = 0; k < 3; ++k) {
                const Rgba& c = p.stops[k];
                // The three stops land at offsets 0, 0.5 and 1.
                zeltra_gradient_add_stop_rgba(g, k * 0.5, c.r, c.g, c.b, c.a);
            }
            zeltra_set_source(z, paint);
            // The paint is released before draw fills or strokes with it, which relies on the
            // canvas holding its own reference.
            zeltra_paint_destroy(paint);
            break;
        }
        case Style::texture: {
            zeltra_matrix_t m;
            zeltra_matrix_init_translate(&m, p.texture_origin.x, p.texture_origin.y);
            zeltra_texture_set_matrix(texture_, &m);
            break;
        }
        }
    }

    void add_path(const Scene& scene, const Shape& sh)
    {
        zeltra_t* z = canvas_;
        const Pt* p = scene.pts.data() + sh.pt_begin;
        const uint8_t* c = scene.cmds.data() + sh.cmd_begin;
        // Each command consumes its own number of points: move, line, cubic and close take 1 + 1 +
        // 3 + 0 = 5. The points must match the commands, as nothing checks the range.
        for (uint32_t i = 0; i < sh.cmd_count; ++i) {
            switch (c[i]) {
            case kMove: zeltra_move_to(z, p->x, p->y), p += 1; break;
            case kLine: zeltra_line_to(z, p->x, p->y), p += 1; break;
            case kCubic: zeltra_cubic_to(z, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), p += 3; break;
            case kClose: zeltra_close_path(z); break;
            }
        }
    }

    zeltra_surface_t* surface_ = nullptr;
    zeltra_t* canvas_ = nullptr;
    zeltra_surface_t* texture_surface_ = nullptr;
    zeltra_texture_t* texture_ = nullptr;
    zeltra_paint_t* texture_paint_ = nullptr;
};

} // namespace

std::unique_ptr<Engine> make_zeltra_engine(uint32_t* pixels, uint32_t* texture)
{
    return std::make_unique<ZeltraEngine>(pixels, texture);
}

} // namespace compare
