// The gallery's scenes.  The code between the "scene:" markers is what the
// gallery's index shows under each picture, so it is written to be read.
#include "gallery_scenes.hpp"

#include <zeltra-svg.hpp>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

using namespace zeltra;

namespace gallery {
namespace {

constexpr double kPi = 3.141592653589793;

// A five-pointed star drawn in one stroke, so that its centre is wound twice.
void star(Canvas& c, double cx, double cy, double r)
{
    for (int i = 0; i < 5; ++i) {
        Matrix m; // the library's own rotation computes the same bits everywhere
        zeltra_matrix_init_rotate(&m, i * 4 * kPi / 5);
        double x, y;
        zeltra_matrix_map(&m, 0, -r, &x, &y);
        x += cx;
        y += cy;
        if (i == 0)
            c.move_to(x, y);
        else
            c.line_to(x, y);
    }
    c.close_path();
}

void caption(Canvas& c, const Assets& a, const char* text, double x, double y)
{
    if (!a.font)
        return;
    c.save();
    c.set_font(a.font);
    c.set_font_size(12);
    c.set_source_rgb(0.25, 0.25, 0.3);
    c.text(text, x, y);
    c.fill();
    c.restore();
}

// scene: shapes
void shapes(Canvas& c, const Assets& a)
{
    c.set_source_rgb(0.20, 0.45, 0.85);
    c.rect(20, 30, 80, 60);
    c.fill();

    c.set_source_rgb(0.90, 0.45, 0.15);
    c.round_rect(120, 30, 110, 60, 18, 18);
    c.fill();

    c.set_source_rgb(0.30, 0.70, 0.35);
    c.ellipse(310, 60, 60, 30);
    c.fill();

    c.set_source_rgb(0.55, 0.30, 0.70);
    c.move_to(70, 200);
    c.arc(70, 200, 55, -kPi / 2, kPi * 0.75); // a pie slice
    c.close_path();
    c.fill();

    c.set_source_rgb(0.15, 0.15, 0.15);
    c.set_line_width(6);
    c.move_to(160, 260);
    zeltra_path_arc_to(c.get_path(), 160, 140, 280, 140, 40); // rounded corner
    zeltra_path_arc_to(c.get_path(), 380, 140, 380, 260, 25);
    c.line_to(380, 260);
    c.stroke();
    caption(c, a, "rect, round_rect, ellipse, arc, arc_to", 20, 290);
}
// end scene

// scene: fill-rules
void fill_rules(Canvas& c, const Assets& a)
{
    c.set_source_rgb(0.85, 0.20, 0.30);
    star(c, 105, 140, 95);
    c.set_fill_rule(zeltra_fill_rule_non_zero);
    c.fill();

    star(c, 295, 140, 95);
    c.set_fill_rule(zeltra_fill_rule_even_odd);
    c.fill();
    caption(c, a, "non-zero", 75, 275);
    caption(c, a, "even-odd", 265, 275);
}
// end scene

// scene: caps-and-joins
void caps_and_joins(Canvas& c, const Assets& a)
{
    const zeltra_line_cap_t caps[] = {zeltra_line_cap_butt, zeltra_line_cap_round, zeltra_line_cap_square};
    const zeltra_line_join_t joins[] = {zeltra_line_join_miter, zeltra_line_join_round, zeltra_line_join_bevel};
    c.set_line_width(12);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double x = 30 + col * 125, y = 18 + row * 68;
            c.set_line_cap(caps[row]);
            c.set_line_join(joins[col]);
            c.set_source_rgb(0.15 + 0.3 * col, 0.35, 0.75 - 0.25 * row);
            c.move_to(x, y + 42); // a sharp turn, then a shallow one
            c.line_to(x + 26, y);
            c.line_to(x + 52, y + 42);
            c.line_to(x + 90, y + 32);
            c.stroke();
        }
    }
    // The miter limit at work: the same sharp turn, beveled under limit 4,
    // mitred under limit 10.
    c.set_line_join(zeltra_line_join_miter);
    c.set_line_cap(zeltra_line_cap_butt);
    c.set_line_width(8);
    c.set_source_rgb(0.9, 0.5, 0.1);
    const double limits[] = {4, 10};
    for (int i = 0; i < 2; ++i) {
        double x = 250 + i * 70;
        c.set_miter_limit(limits[i]);
        c.move_to(x, 272);
        c.line_to(x + 8, 228);
        c.line_to(x + 16, 272);
        c.stroke();
    }
    caption(c, a, "caps: butt, round, square", 20, 240);
    caption(c, a, "joins: miter, round, bevel", 20, 258);
    caption(c, a, "miter limit 4 and 10", 20, 276);
}
// end scene

// scene: dashes
void dashes(Canvas& c, const Assets& a)
{
    const double even[] = {20, 10};
    const double odd[] = {24, 8, 4};
    const double dots[] = {1, 12};
    c.set_source_rgb(0.1, 0.3, 0.6);
    c.set_line_width(6);

    c.set_dash(0, even);
    c.move_to(20, 40);
    c.line_to(380, 40);
    c.stroke();

    c.set_dash(15, even); // the same pattern, 15 units in
    c.move_to(20, 75);
    c.line_to(380, 75);
    c.stroke();

    c.set_dash(0, odd); // an odd count swaps dashes and gaps every period
    c.move_to(20, 110);
    c.line_to(380, 110);
    c.stroke();

    c.set_line_cap(zeltra_line_cap_round);
    c.set_dash(0, dots); // short dashes with round caps are dots
    c.move_to(20, 145);
    c.line_to(380, 145);
    c.stroke();

    c.set_line_cap(zeltra_line_cap_butt);
    c.set_line_width(4);
    c.set_source_rgb(0.8, 0.2, 0.2);
    c.set_dash(0, even);
    c.round_rect(30, 175, 150, 90, 20, 20);
    c.stroke();
    c.circle(290, 220, 48);
    c.stroke();
    caption(c, a, "offsets, odd counts, dots, curves", 20, 292);
}
// end scene

// scene: gradients
void gradients(Canvas& c, const Assets& a)
{
    const zeltra_spread_method_t spreads[] = {zeltra_spread_method_pad, zeltra_spread_method_reflect,
                                              zeltra_spread_method_repeat};
    for (int i = 0; i < 3; ++i) {
        double x = 15 + i * 128;
        Gradient linear = Gradient::linear(x + 40, 0, x + 80, 0);
        linear.add_stop(0, 0.95, 0.75, 0.10);
        linear.add_stop(1, 0.10, 0.35, 0.80);
        linear.set_spread(spreads[i]);
        c.set_source_gradient(linear);
        c.rect(x, 20, 115, 110);
        c.fill();

        // A radial gradient from a focal point off the centre.
        Gradient radial = Gradient::radial(x + 57, 205, 30, x + 45, 195, 0);
        radial.add_stop(0, 1, 1, 1);
        radial.add_stop(0.6, 0.85, 0.20, 0.35);
        radial.add_stop(1, 0.25, 0.05, 0.30);
        radial.set_spread(spreads[i]);
        c.set_source_gradient(radial);
        c.rect(x, 145, 115, 120);
        c.fill();
    }
    caption(c, a, "pad / reflect / repeat", 130, 290);
}
// end scene

// scene: textures
void textures(Canvas& c, const Assets& a)
{
    // Plain, at a translation: outside the image nothing is drawn.
    c.set_source_surface(a.pattern, 25, 25);
    c.rect(10, 10, 110, 110);
    c.fill();

    // Tiled, scaled by 2.
    Texture tiled(a.pattern);
    tiled.set_type(zeltra_texture_type_tiled);
    Matrix m;
    zeltra_matrix_init_scale(&m, 1.5, 1.5);
    tiled.set_matrix(m);
    c.set_source_texture(tiled);
    c.rect(140, 10, 120, 120);
    c.fill();

    // Tiled and rotated, at half opacity, inside a circle.
    zeltra_matrix_init_rotate_translate(&m, kPi / 6, 330, 70);
    tiled.set_matrix(m);
    tiled.set_opacity(0.5);
    c.set_source_texture(tiled);
    c.circle(330, 70, 58);
    c.fill();

    // Plain, scaled: beyond its edges the image repeats its border pixels.
    Texture plain(a.pattern);
    zeltra_matrix_init_translate(&m, 160, 160);
    zeltra_matrix_scale(&m, 2.5, 2.5);
    plain.set_matrix(m);
    c.set_source_texture(plain);
    c.round_rect(15, 150, 370, 110, 16, 16);
    c.fill();
    caption(c, a, "plain, tiled, rotated, scaled", 20, 290);
}
// end scene

// scene: operators
void operators(Canvas& c, const Assets& a)
{
    const zeltra_operator_t ops[] = {zeltra_operator_src, zeltra_operator_src_over, zeltra_operator_dst_in,
                                     zeltra_operator_dst_out};
    const char* names[] = {"src", "src_over", "dst_in", "dst_out"};
    for (int i = 0; i < 4; ++i) {
        double x = 10 + i * 97;
        c.save();
        c.rect(x, 20, 90, 200);
        c.clip(); // each operator works inside its own column
        c.set_source_rgb(0.15, 0.45, 0.85);
        c.rect(x + 5, 40, 60, 60);
        c.fill();
        c.set_operator(ops[i]);
        c.set_source_rgba(0.95, 0.35, 0.15, 0.8);
        c.circle(x + 55, 100, 32);
        c.fill();
        c.set_opacity(0.5); // the same again at half opacity
        c.set_operator(zeltra_operator_src_over);
        c.set_source_rgb(0.15, 0.45, 0.85);
        c.rect(x + 5, 140, 60, 60);
        c.fill();
        c.set_operator(ops[i]);
        c.set_source_rgba(0.95, 0.35, 0.15, 0.8);
        c.circle(x + 55, 200, 32);
        c.fill();
        c.restore();
        caption(c, a, names[i], x + 10, 250);
    }
    caption(c, a, "opacity 1 (top) and 0.5 (bottom)", 20, 285);
}
// end scene

// scene: clips
// scene: blend-modes
void blend_modes(Canvas& c, const Assets& a)
{
    const char* names[] = {"src",        "src_over",    "dst_in",     "dst_out",    "clear",      "dst",
                           "dst_over",   "src_in",      "src_out",    "src_atop",   "dst_atop",   "xor",
                           "add",        "multiply",    "screen",     "overlay",    "darken",     "lighten",
                           "color_dodge", "color_burn", "hard_light", "soft_light", "difference", "exclusion"};
    Paint backdrop = Paint::linear(0, 0, 70, 0);
    zeltra_gradient_t* ramp = zeltra_paint_get_gradient(backdrop.get());
    zeltra_gradient_add_stop_rgb(ramp, 0, 0.1, 0.3, 0.8);
    zeltra_gradient_add_stop_rgba(ramp, 1, 0.9, 0.9, 0.2, 0.6);
    for (int op = 0; op <= zeltra_operator_exclusion; ++op) {
        const double x = 8 + (op % 6) * 78, y = 8 + (op / 6) * 96;
        c.save();
        c.rect(x, y, 72, 76);
        c.clip(); // each operator works inside its own cell
        c.translate(x, y);
        c.set_source(backdrop);
        c.rect(4, 4, 46, 46);
        c.fill();
        c.set_operator(op);
        c.set_source_rgba(0.95, 0.35, 0.15, 0.85);
        c.circle(44, 44, 24);
        c.fill();
        c.restore();
        caption(c, a, names[op], x, y + 90);
    }
}

// scene: photo
void photo(Canvas& c, const Assets& a)
{
    const Surface* photos[2] = {&a.photo, &a.photo_jpeg};
    for (int column = 0; column < 4; ++column) {
        const Surface& image = *photos[column / 2];
        if (!image)
            continue;
        const int filter = column % 2;
        const double x = 10 + column * 195;
        Texture t(image);
        t.set_filter(filter);
        // Plain, scaled by 1.5.
        Matrix m;
        zeltra_matrix_init_translate(&m, x, 10);
        zeltra_matrix_scale(&m, 1.5, 1.5);
        t.set_matrix(m);
        c.set_source_texture(t);
        c.rect(x, 10, 144, 96);
        c.fill();
        // Tiled, scaled by 0.7.
        t.set_type(zeltra_texture_type_tiled);
        zeltra_matrix_init_scale(&m, 0.7, 0.7);
        t.set_matrix(m);
        c.set_source_texture(t);
        c.rect(x, 115, 185, 60);
        c.fill();
        // Tiled, rotated and scaled by 1.2.
        zeltra_matrix_init_rotate(&m, 0.35);
        zeltra_matrix_scale(&m, 1.2, 1.2);
        m.m02 = x + 40;
        m.m12 = 180;
        t.set_matrix(m);
        c.set_source_texture(t);
        c.rect(x, 185, 185, 90);
        c.fill();
        static const char* const captions[4] = {"PNG, nearest", "PNG, bilinear", "JPEG, nearest", "JPEG, bilinear"};
        caption(c, a, captions[column], x + 40, 292);
    }
}

void clips(Canvas& c, const Assets& a)
{
    c.save();
    c.circle(200, 140, 120);
    c.clip();
    c.set_source_rgb(0.95, 0.85, 0.55);
    c.paint(); // the whole clip region

    Path band; // a second clip, a rectangle turned about the centre
    band.add_rect(140, 20, 120, 240);
    Matrix turn;
    zeltra_matrix_init_rotate_translate(&turn, 0.5, 200, 140);
    band.transform(turn);
    c.add_path(band);
    c.clip(); // the regions multiply
    c.set_source_rgb(0.20, 0.50, 0.80);
    c.paint();

    c.save();
    c.set_source_rgb(0.85, 0.25, 0.25);
    c.circle(200, 140, 40);
    c.clip();
    c.paint();
    c.restore(); // back to the two outer clips

    c.set_source_rgb(0.1, 0.1, 0.1);
    c.set_line_width(3);
    c.move_to(0, 0);
    c.line_to(400, 300);
    c.stroke();
    c.restore(); // no clip at all
    c.set_source_rgb(0.3, 0.3, 0.3);
    c.set_line_width(1);
    c.circle(200, 140, 120);
    c.stroke();
    caption(c, a, "nested clips with save / restore", 20, 290);
}
// end scene

// scene: text
void text(Canvas& c, const Assets& a)
{
    if (!a.font)
        return;
    c.set_font(a.font);
    c.set_source_rgb(0.1, 0.1, 0.15);
    const char* pangram = "Sphinx of black quartz, judge my vow";
    double y = 30;
    for (double size : {9.0, 12.0, 16.0, 22.0, 30.0}) {
        c.set_font_size(size);
        y += size * 1.3;
        if (a.font.text_advance(pangram) <= 400 - 2 * 12) {
            c.text(pangram, 12, y);
        } else { // too wide for the picture: broken after the comma
            c.text("Sphinx of black quartz,", 12, y);
            y += size * 1.3;
            c.text("judge my vow", 12, y);
        }
        c.fill();
    }
    c.set_font_size(22);
    c.set_source_rgb(0.6, 0.1, 0.2);
    c.text("Déjà vu: naïve café, Ærø, Łódź", 12, 270);
    c.fill();
    c.set_font_size(16); // the font object is shared; leave it as found
}
// end scene

// scene: poster
void poster(Canvas& c, const Assets& a)
{
    Gradient sky = Gradient::linear(0, 0, 0, 300);
    sky.add_stop(0, 0.10, 0.12, 0.35);
    sky.add_stop(1, 0.85, 0.45, 0.35);
    c.set_source_gradient(sky);
    c.paint();

    Gradient sun = Gradient::radial(290, 110, 60, 290, 110, 0);
    sun.add_stop(0, 1.0, 0.95, 0.70);
    sun.add_stop(1, 1.0, 0.60, 0.20, 0.0);
    c.set_source_gradient(sun);
    c.circle(290, 110, 60);
    c.fill();

    c.set_source_rgba(1, 1, 0.85, 0.8); // stars, wound twice at the centre
    c.set_fill_rule(zeltra_fill_rule_even_odd);
    star(c, 150, 40, 9);
    star(c, 200, 75, 6);
    star(c, 110, 95, 5);
    c.fill();

    c.set_source_rgb(0.08, 0.10, 0.18); // hills, with a lit ridge
    c.move_to(0, 230);
    c.cubic_to(80, 170, 160, 260, 240, 210);
    c.cubic_to(300, 175, 350, 200, 400, 190);
    c.line_to(400, 300);
    c.line_to(0, 300);
    c.close_path();
    c.fill_preserve();
    c.save();
    c.clip(); // only the inner half of the ridge line shows
    c.set_source_rgba(1.0, 0.75, 0.5, 0.7);
    c.set_line_width(4);
    c.set_line_join(zeltra_line_join_round);
    c.move_to(0, 230);
    c.cubic_to(80, 170, 160, 260, 240, 210);
    c.cubic_to(300, 175, 350, 200, 400, 190);
    c.stroke();
    c.restore();

    Texture checks(a.pattern); // a tiled banner, tilted
    checks.set_type(zeltra_texture_type_tiled);
    Matrix m;
    zeltra_matrix_init_rotate(&m, -0.2);
    zeltra_matrix_scale(&m, 0.5, 0.5);
    checks.set_matrix(m);
    checks.set_opacity(0.8);
    c.set_source_texture(checks);
    c.round_rect(24, 72, 120, 14, 7, 7);
    c.fill();

    const double dash[] = {10, 6};
    c.set_dash(0, dash);
    c.set_line_width(2);
    c.set_source_rgba(1, 1, 1, 0.6);
    c.move_to(20, 270);
    c.line_to(380, 270);
    c.stroke();
    c.set_dash(0, nullptr, 0);

    if (a.font) {
        c.set_font(a.font);
        c.set_font_size(34);
        c.set_source_rgba(1, 1, 1, 0.9);
        c.text("zeltra", 24, 60);
        c.fill();
        c.set_font_size(16);
    }
}
// end scene

// scene: hit-testing
void hit_testing(Canvas& c, const Assets& a)
{
    // Two filled shapes (even-odd: the star's centre is a hole) and two
    // stroked ones, drawn pale; then a grid of points, each asked whether
    // the fill or the stroke covers it.  Hits are marked in colour.
    auto fills = [](Canvas& k) {
        star(k, 105, 120, 95);
        k.circle(300, 80, 55);
    };
    auto strokes = [](Canvas& k) {
        k.move_to(200, 270);
        k.cubic_to(250, 130, 320, 330, 385, 180);
        k.move_to(20, 250);
        k.line_to(90, 215);
        k.line_to(150, 262);
    };
    c.set_fill_rule(zeltra_fill_rule_even_odd);
    c.set_line_width(16);
    c.set_line_cap(zeltra_line_cap_round);
    c.set_line_join(zeltra_line_join_miter);

    bool in_fill[29][39], in_stroke[29][39];
    fills(c);
    for (int row = 0; row < 29; ++row)
        for (int col = 0; col < 39; ++col)
            in_fill[row][col] = c.in_fill(10 + col * 10, 10 + row * 10);
    c.set_source_rgb(0.86, 0.89, 0.96);
    c.fill();
    strokes(c);
    for (int row = 0; row < 29; ++row)
        for (int col = 0; col < 39; ++col)
            in_stroke[row][col] = c.in_stroke(10 + col * 10, 10 + row * 10);
    c.set_source_rgb(0.97, 0.88, 0.80);
    c.stroke();

    Path fill_hits, stroke_hits, misses;
    for (int row = 0; row < 29; ++row) {
        for (int col = 0; col < 39; ++col) {
            const double x = 10 + col * 10, y = 10 + row * 10;
            if (in_stroke[row][col])
                stroke_hits.add_circle(x, y, 2.5);
            else if (in_fill[row][col])
                fill_hits.add_circle(x, y, 2.5);
            else
                misses.add_circle(x, y, 1);
        }
    }
    c.set_fill_rule(zeltra_fill_rule_non_zero);
    c.set_source_rgb(0.75, 0.75, 0.78);
    c.add_path(misses);
    c.fill();
    c.set_source_rgb(0.15, 0.35, 0.85);
    c.add_path(fill_hits);
    c.fill();
    c.set_source_rgb(0.90, 0.35, 0.10);
    c.add_path(stroke_hits);
    c.fill();
    caption(c, a, "in_fill (blue) and in_stroke (orange) on a grid", 20, 292);
}
// end scene

// scene: stroke-outline
void stroke_outline(Canvas& c, const Assets& a)
{
    // Strokes turned into their outlines: each outline is filled pale and
    // traced with a hairline, over the centre line it was made from.
    auto zigzag = [](Canvas& k) {
        k.move_to(30, 120);
        k.line_to(80, 40);
        k.line_to(130, 120);
        k.line_to(180, 60);
    };
    auto wave = [](Canvas& k) {
        k.move_to(220, 110);
        k.cubic_to(260, 10, 320, 170, 375, 60);
    };
    auto loop = [](Canvas& k) {
        k.move_to(40, 250);
        k.cubic_to(140, 120, 200, 300, 120, 270);
        k.line_to(60, 180);
    };
    const double dash[] = {28, 10};
    struct {
        void (*shape)(Canvas&);
        zeltra_line_cap_t cap;
        zeltra_line_join_t join;
        bool dashed;
    } pens[] = {
        {zigzag, zeltra_line_cap_butt, zeltra_line_join_miter, false},
        {wave, zeltra_line_cap_round, zeltra_line_join_round, false},
        {loop, zeltra_line_cap_square, zeltra_line_join_bevel, false},
        {[](Canvas& k) {
             k.move_to(230, 260);
             k.cubic_to(260, 160, 330, 300, 380, 200);
         },
         zeltra_line_cap_round, zeltra_line_join_round, true},
    };
    for (const auto& pen : pens) {
        c.save();
        c.set_line_width(22);
        c.set_line_cap(pen.cap);
        c.set_line_join(pen.join);
        if (pen.dashed)
            c.set_dash(0, dash);
        pen.shape(c);
        c.stroke_to_path(); // the path is now the stroke's outline
        c.set_source_rgb(0.80, 0.90, 0.85);
        c.fill_preserve();
        c.set_dash(0, nullptr, 0);
        c.set_line_width(1);
        c.set_source_rgb(0.05, 0.35, 0.30);
        c.stroke();
        pen.shape(c);
        c.set_source_rgb(0.85, 0.20, 0.20);
        c.stroke();
        c.restore();
    }
    caption(c, a, "stroke_to_path: outlines of caps, joins and dashes", 20, 292);
}
// end scene

// scene: text-on-path
void text_on_path(Canvas& c, const Assets& a)
{
    if (!a.font)
        return;
    // A curve, and text laid along it: each character is centred on the
    // point at its distance along the curve and turned to the curve's
    // direction there.
    Path curve;
    curve.move_to(20, 200);
    curve.cubic_to(110, 40, 200, 40, 240, 150);
    curve.cubic_to(270, 230, 350, 240, 385, 120);
    c.set_source_rgb(0.70, 0.75, 0.85);
    c.set_line_width(2);
    c.add_path(curve);
    c.stroke();

    c.set_font(a.font);
    c.set_font_size(22);
    c.set_source_rgb(0.15, 0.15, 0.35);
    const char* text = "measured paths carry text along any curve";
    double distance = 8;
    for (const char* p = text; *p; ++p) {
        const double advance = a.font.char_advance(*p);
        const PathPoint at = curve.point_at_length(distance + advance / 2);
        c.save();
        c.translate(at.point.x, at.point.y);
        c.rotate(at.angle);
        c.char_(*p, -advance / 2, -4);
        c.fill();
        c.restore();
        distance += advance;
    }
    c.set_font_size(16);
    // Whole units: integers print alike with every C runtime.
    const std::string line = "the curve is " + std::to_string(int(curve.length() + 0.5)) + " units long";
    caption(c, a, line.c_str(), 20, 280);
}
// end scene

// scene: kerning
void kerning(Canvas& c, const Assets& a)
{
    if (!a.font)
        return;
    // The same line without and with the font's pair kerning; the bar
    // under each is its advance.
    const char* line = "AVATAR Toy WAVE";
    c.set_font(a.font);
    c.set_font_size(40);
    for (int kerned = 0; kerned < 2; ++kerned) {
        const double y = 90 + kerned * 120;
        c.set_font_kerning(kerned == 1);
        c.set_source_rgb(0.1, 0.1, 0.15);
        c.text(line, 12, y);
        c.fill();
        c.set_source_rgb(kerned ? 0.2 : 0.8, 0.4, kerned ? 0.8 : 0.2);
        c.rect(12, y + 14, a.font.text_advance(line), 6);
        c.fill();
    }
    c.set_font_kerning(false); // the font object is shared; leave it as found
    c.set_font_size(16);
    caption(c, a, "kerning off", 12, 134);
    caption(c, a, "kerning on: GPOS pair adjustments, or the kern table", 12, 254);
}
// end scene

// The icons of examples/icons, written for this tree in the manner of icon
// themes (full-colour and symbolic).
const struct {
    const char* name;
    const char* svg;
} kIcons[] = {
#include "gallery_icons.inc"
};

// scene: icons
void icons(Canvas& c, const Assets& a)
{
    // Each icon into its own surface at 48 px, then drawn like a picture.
    int i = 0;
    for (const auto& icon : kIcons) {
        Svg svg = Svg::load(icon.svg);
        Surface s = svg.render(48, 48);
        c.set_source_surface(s, 16 + 76 * (i % 5), 12 + 64 * (i / 5));
        c.paint();
        ++i;
    }
    // Straight onto the canvas, under its matrix: scaled up and turned.
    Svg gear = Svg::load(kIcons[7].svg); // settings
    c.save();
    c.translate(80, 206);
    c.rotate(0.3);
    c.scale(1.5, 1.5);
    c.translate(-24, -24);
    gear.render(c);
    c.restore();
    // A symbolic icon in colours of our choosing (its currentColor).
    Svg bell = Svg::load(kIcons[0].svg); // bell-symbolic
    for (int k = 0; k < 3; ++k) {
        bell.set_current_color(Color{0.8 - 0.35 * k, 0.3 + 0.2 * k, 0.2 + 0.3 * k, 1});
        c.save();
        c.translate(170 + 72 * k, 166);
        c.scale(4, 4);
        bell.render(c);
        c.restore();
    }
    caption(c, a, "Icons at 48 px, a turned gear, a symbolic bell recoloured", 16, 288);
}
// end scene

const Scene kScenes[] = {
    {"shapes", "Rectangles, rounded rectangles, ellipses, arcs and tangent arcs", 400, 300, shapes},
    {"fill-rules", "Non-zero and even-odd on a self-intersecting star", 400, 300, fill_rules},
    {"caps-and-joins", "Every cap with every join, and the miter limit", 400, 300, caps_and_joins},
    {"dashes", "Dash patterns: offsets, odd counts, dots", 400, 300, dashes},
    {"gradients", "Linear and radial gradients, pad / reflect / repeat, focal point", 400, 300, gradients},
    {"textures", "Plain and tiled textures: translated, scaled, rotated", 400, 300, textures},
    {"operators", "The four operators and opacity", 400, 300, operators},
    {"clips", "Nested anti-aliased clips with save and restore", 400, 300, clips},
    {"text", "Text in a real font at several sizes, and UTF-8", 400, 300, text},
    {"poster", "A poster combining them", 400, 300, poster},
    {"hit-testing", "Hit testing a grid of points against fills and strokes", 400, 300, hit_testing},
    {"stroke-outline", "Strokes turned into outline paths, filled and traced", 400, 300, stroke_outline},
    {"text-on-path", "Text laid along a curve by path measurement", 400, 300, text_on_path},
    {"kerning", "A line of text without and with pair kerning", 400, 300, kerning},
    {"icons", "SVG icons drawn by zeltra-svg", 400, 300, icons},
    {"blend-modes", "Every operator and blend mode over the same backdrop", 480, 390, blend_modes},
    {"photo", "A PNG and a JPEG photo as plain, tiled and rotated textures, nearest and bilinear", 790, 300, photo},
};

} // namespace

const Scene* scenes(int* count)
{
    *count = static_cast<int>(sizeof(kScenes) / sizeof(kScenes[0]));
    return kScenes;
}

Assets make_assets(const char* font_path)
{
    Assets assets;
    assets.font = Font::from_file(font_path, 16);
    assets.photo = Surface::load_from_png(GALLERY_IMAGES "/photo.png");
    assets.photo_jpeg = Surface::load_from_jpeg(GALLERY_IMAGES "/photo.jpg");
    // A 32 x 32 image: four coloured quadrants crossed by white diagonals
    // that stop short of the corners.
    assets.pattern = Surface(32, 32);
    unsigned char* data = assets.pattern.data();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            std::uint32_t p = x < 16 ? (y < 16 ? 0xFFD23C3Cu : 0xFF3C78D2u) : (y < 16 ? 0xFF3CB45Au : 0xFFF0C83Cu);
            if ((x == y || x + y == 31) && x > 1 && x < 30)
                p = 0xFFFFFFFFu;
            std::memcpy(data + y * assets.pattern.stride() + 4 * x, &p, 4);
        }
    }
    return assets;
}

Surface render(const Scene& scene, const Assets& assets)
{
    Surface surface(scene.width, scene.height);
    Canvas canvas(surface);
    canvas.set_source_rgb(1, 1, 1);
    canvas.paint();
    canvas.set_source_rgb(0, 0, 0);
    scene.draw(canvas, assets);
    return surface;
}

} // namespace gallery
