// compare_agg.cpp - the AGG side of the comparison: pixfmt_bgra32_pre over
// the canvas (the same premultiplied native-endian words), its scanline AA
// rasterizer, solid scanline renderer, span generators for gradients and
// textures, and its stroke and dash converters.
#include "compare.h"

#include <agg_basics.h>
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_gradient_lut.h>
#include <agg_image_accessors.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <cmath>

namespace compare {

namespace {

using PixOver = agg::pixfmt_bgra32_pre;
using PixSrc = agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba_pre<agg::rgba8, agg::order_bgra>,
                                             agg::rendering_buffer>;
using Lut = agg::gradient_lut<agg::color_interpolator<agg::rgba8>, 256>;
using Interpolator = agg::span_interpolator_linear<>;
// The repeat mode that takes the power-of-two fast path when the size allows.
using TextureAccessor =
    agg::image_accessor_wrap<PixOver, agg::wrap_mode_repeat_auto_pow2, agg::wrap_mode_repeat_auto_pow2>;

// Goes through the packed word so that AGG gets the same truncated channel values as any other
// user of premultiplied_word. Red at half alpha, {1, 0, 0, 0.5}, packs to 0x7F7F0000 and comes
// back as rgba8(127, 0, 0, 127).
agg::rgba8 premultiplied(const Rgba& c)
{
    uint32_t w = premultiplied_word(c);
    return agg::rgba8(w >> 16 & 255, w >> 8 & 255, w & 255, w >> 24);
}

// trans_affine takes its terms column by column, so m10 comes before m01; swapping the two would
// turn a rotation the other way.
agg::trans_affine affine(const Affine& a) { return agg::trans_affine(a.m00, a.m10, a.m01, a.m11, a.m02, a.m12); }

// The stroke and dash-stroke converters over one vertex source, kept for
// the engine's life as AGG programs do (they own growable vertex storage).
template <class Source>
struct Strokers {
    agg::conv_stroke<Source> stroke;
    // Must stay declared before dash_stroke, which is constructed over it and keeps referring to
    // it. For the same reason a copied Strokers would still read the dashes of the original.
    agg::conv_dash<Source> dash;
    agg::conv_stroke<agg::conv_dash<Source>> dash_stroke;

    explicit Strokers(Source& source) : stroke(source), dash(source), dash_stroke(dash)
    {
        style(stroke);
        style(dash_stroke);
        // One on-off pair, drawn length first and gap second. The pattern starts at its beginning,
        // at the first vertex of a contour.
        dash.add_dash(kDash[0], kDash[1]);
        dash.dash_start(0);
    }
    // A template because the plain and the dashed stroke are unrelated types in AGG; both must get
    // the same settings.
    template <class S>
    static void style(S& s)
    {
        s.width(kStrokeWidth);
        s.line_join(agg::miter_join_revert); // a miter over the limit becomes a bevel
        s.line_cap(agg::butt_cap);
        s.miter_limit(kMiterLimit);
    }
};

class AggEngine final : public Engine {
public:
    // The initialisers form chains: buffer, pixel format, renderer, and likewise path, curve,
    // strokers. Each link keeps a pointer to the one before it, so the engine must stay where it
    // was built. Neither pixel array is copied. The row stride is given in bytes, four for each
    // pixel.
    AggEngine(uint32_t* pixels, uint32_t* texture)
        : buffer_(reinterpret_cast<agg::int8u*>(pixels), kCanvasSize, kCanvasSize, kCanvasSize * 4),
          over_pix_(buffer_), over_(over_pix_), src_pix_(buffer_), src_(src_pix_),
          texture_buffer_(reinterpret_cast<agg::int8u*>(texture), kTextureSize, kTextureSize, kTextureSize * 4),
          texture_pix_(texture_buffer_), curve_(path_), path_strokers_(path_), curve_strokers_(curve_),
          rrect_strokers_(rrect_)
    {
        pixels_ = pixels;
        // This pixel format picks its operator at run time. It is set once, and draw() selects src
        // or src_over by choosing the renderer instead.
        src_pix_.comp_op(agg::comp_op_src);
        ras_.clip_box(0, 0, kCanvasSize, kCanvasSize);
    }
    const char* name() const override { return "agg"; }

    // Stroke outlines overlap themselves at joins and crossings, and even-odd would punch holes
    // there, so the scene's rule counts for fills alone. Style and operator are left to draw().
    void prepare(const Scene& scene, Style, Op) override
    {
        bool even_odd = scene.mode == Mode::fill && scene.rule == Rule::even_odd;
        ras_.filling_rule(even_odd ? agg::fill_even_odd : agg::fill_non_zero);
    }

    // Cycles through the pool: with 16 shapes and a count of 20, shapes 0 to 3 are drawn twice.
    // The pool must not be empty unless count is zero. Each round builds the geometry, rasterizes
    // it into ras_ and then paints from ras_.
    void draw(const Scene& scene, Style style, Op op, size_t count) override
    {
        const size_t pool = scene.shapes.size();
        for (size_t i = 0; i < count; ++i) {
            const Shape& sh = scene.shapes[i % pool];
            // Drops the previous shape's cells but keeps the fill rule and clip box, which is why
            // those are set outside the loop.
            ras_.reset();
            switch (scene.kind) {
            case Kind::rect:
                // Forgets the vertices but keeps their memory, so later shapes reuse it.
                path_.remove_all();
                path_.move_to(sh.x, sh.y);
                path_.line_to(sh.x + sh.w, sh.y);
                path_.line_to(sh.x + sh.w, sh.y + sh.h);
                path_.line_to(sh.x, sh.y + sh.h);
                path_.close_polygon();
                add(path_, path_strokers_, scene.mode, sh);
                break;
            case Kind::round_rect:
                rrect_.rect(sh.x, sh.y, sh.x + sh.w, sh.y + sh.h);
                rrect_.radius(sh.r);
                // Shrinks radii that do not fit the box. A radius of a quarter of the side, as
                // build_scene gives, passes unchanged.
                rrect_.normalize_radius();
                add(rrect_, rrect_strokers_, scene.mode, sh);
                break;
            case Kind::path:
                build_path(scene, sh);
                // conv_curve flattens cubics to line segments. Without it the rasterizer would
                // take the control points as polygon corners. Paths made of lines alone skip that
                // stage.
                if (scene.curves)
                    add(curve_, curve_strokers_, scene.mode, sh);
                else
                    add(path_, path_strokers_, scene.mode, sh);
                break;
            }
            if (op == Op::src)
                paint(src_, sh, style);
            else
                paint(over_, sh, style);
        }
    }

private:
    // The commands drive the reading: a move or line takes one point, a cubic three and a close
    // none, so move, cubic, close uses four points. Nothing is compared with pt_count, so commands
    // and points must agree.
    void build_path(const Scene& scene, const Shape& sh)
    {
        path_.remove_all();
        const Pt* p = scene.pts.data() + sh.pt_begin;
        const uint8_t* c = scene.cmds.data() + sh.cmd_begin;
        for (uint32_t i = 0; i < sh.cmd_count; ++i) {
            switch (c[i]) {
            case kMove: path_.move_to(p->x, p->y), p += 1; break;
            case kLine: path_.line_to(p->x, p->y), p += 1; break;
            case kCubic: path_.curve4(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), p += 3; break;
            case kClose: path_.close_polygon(); break;
            }
        }
    }

    template <class Source>
    void add(Source& source, Strokers<Source>& strokers, Mode mode, const Shape& sh)
    {
        switch (mode) {
        case Mode::fill: add_transformed(source, sh); break;
        case Mode::stroke: add_transformed(strokers.stroke, sh); break;
        case Mode::dash: add_transformed(strokers.dash_stroke, sh); break;
        }
    }

    // The matrix is applied last, to the finished outline, so stroke width and dashes are laid out
    // in user space and then transformed with the shape. The converter refers to m, and both live
    // until add_path has read all vertices.
    template <class Source>
    void add_transformed(Source& source, const Shape& sh)
    {
        if (sh.transformed) {
            agg::trans_affine m = affine(sh.matrix);
            agg::conv_transform<Source> t(source, m);
            ras_.add_path(t);
        } else {
            ras_.add_path(source);
        }
    }

    // The device-to-paint matrix: paint space placed by `local` in user space,
    // then the shape's matrix.
    static Interpolator::trans_type device_to_paint(agg::trans_affine local, const Shape& sh)
    {
        // AGG's product applies the left side first: paint to user, then user to device. The
        // interpolator walks device pixels, hence the inversion, which needs an invertible matrix.
        // With an origin of (10, 20) and no shape matrix, device point (10, 20) lands on paint
        // point (0, 0).
        if (sh.transformed) local *= affine(sh.matrix);
        local.invert();
        return local;
    }

    template <class Renderer>
    void paint(Renderer& rb, const Shape& sh, Style style)
    {
        const Paint& p = sh.paint;
        switch (style) {
        // The packed scanline stores runs of equal coverage, which suits a single color; the span
        // generators below use the unpacked one, with a cover for each pixel.
        case Style::solid: agg::render_scanlines_aa_solid(ras_, solid_scanline_, rb, premultiplied(p.color)); break;
        case Style::linear: {
            build_lut(p);
            double dx = p.p1.x - p.p0.x, dy = p.p1.y - p.p0.y;
            // Turns the x axis onto the line from p0 to p1, so that gradient_x can use x alone as
            // the distance. For p0 (10, 10) and p1 (40, 50) the length is 50, p1 maps to (50, 0),
            // and the midpoint at 25 reads table entry 128 of 256. Distances outside the range
            // take the end colors.
            agg::trans_affine local = agg::trans_affine_rotation(std::atan2(dy, dx));
            local *= agg::trans_affine_translation(p.p0.x, p.p0.y);
            agg::trans_affine m = device_to_paint(local, sh);
            Interpolator inter(m);
            agg::gradient_x function;
            agg::span_gradient<agg::rgba8, Interpolator, agg::gradient_x, Lut> spans(
                inter, function, lut_, 0, std::sqrt(dx * dx + dy * dy));
            agg::render_scanlines_aa(ras_, scanline_, rb, allocator_, spans);
            break;
        }
        case Style::radial: {
            build_lut(p);
            // Only a shift is needed, since the distance from the paint origin is then the
            // distance from the centre; the table's end is reached at the radius.
            agg::trans_affine m = device_to_paint(agg::trans_affine_translation(p.center.x, p.center.y), sh);
            Interpolator inter(m);
            agg::gradient_radial function;
            agg::span_gradient<agg::rgba8, Interpolator, agg::gradient_radial, Lut> spans(inter, function, lut_, 0,
                                                                                          p.radius);
            agg::render_scanlines_aa(ras_, scanline_, rb, allocator_, spans);
            break;
        }
        case Style::texture: {
            agg::trans_affine m = device_to_paint(
                agg::trans_affine_translation(p.texture_origin.x, p.texture_origin.y), sh);
            Interpolator inter(m);
            TextureAccessor source(texture_pix_);
            agg::span_image_filter_rgba_nn<TextureAccessor, Interpolator> spans(source, inter);
            agg::render_scanlines_aa(ras_, scanline_, rb, allocator_, spans);
            break;
        }
        }
    }

    // Stops sit at 0, 0.5 and 1 and are premultiplied before the table interpolates between them.
    // The old stops must go first, as the table outlives the shape.
    void build_lut(const Paint& p)
    {
        lut_.remove_all();
        for (int k = 0; k < 3; ++k) lut_.add_color(k * 0.5, premultiplied(p.stops[k]));
        lut_.build_lut();
    }

    // Members are initialised in declaration order, so each buffer has to precede its pixel
    // format, and that its renderer.
    agg::rendering_buffer buffer_;
    PixOver over_pix_;
    agg::renderer_base<PixOver> over_;
    PixSrc src_pix_;
    agg::renderer_base<PixSrc> src_;
    agg::rendering_buffer texture_buffer_;
    PixOver texture_pix_;

    agg::rasterizer_scanline_aa<> ras_;
    agg::scanline_u8 scanline_;
    agg::scanline_p8 solid_scanline_;
    agg::span_allocator<agg::rgba8> allocator_;
    Lut lut_;

    // The sources come before the strokers built over them; keep this order.
    agg::path_storage path_;
    agg::conv_curve<agg::path_storage> curve_;
    agg::rounded_rect rrect_;
    Strokers<agg::path_storage> path_strokers_;
    Strokers<agg::conv_curve<agg::path_storage>> curve_strokers_;
    Strokers<agg::rounded_rect> rrect_strokers_;
};

} // namespace

// The caller owns the engine but keeps both pixel arrays, which must outlive it.
std::unique_ptr<Engine> make_agg_engine(uint32_t* pixels, uint32_t* texture)
{
    return std::make_unique<AggEngine>(pixels, texture);
}

} // namespace compare
