// compare.h - the side-by-side benchmark of zeltra, cairo and AGG.
//
// Every scene is generated once, as plain data (shapes, path commands and
// paint parameters in user coordinates), from one seeded generator; each
// engine then replays the same data through its own public API, so all of
// them draw exactly the same geometry in the same colours.
#ifndef ZELTRA_BENCH_COMPARE_H
#define ZELTRA_BENCH_COMPARE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace compare {

constexpr int kCanvasSize = 512; // width and height of every canvas
constexpr int kTextureSize = 128;

// xorshift64*: small, fast and the same on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next()
    {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int int_range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }

private:
    uint64_t s_;
};

// A straight (not premultiplied) colour, channels 0..1.
struct Rgba {
    double r, g, b, a;
};

struct Pt {
    double x, y;
};

// Path commands of the neutral path record.
enum Cmd : uint8_t { kMove, kLine, kCubic, kClose };

// Affine matrix: x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12.
struct Affine {
    double m00 = 1, m10 = 0, m01 = 0, m11 = 1, m02 = 0, m12 = 0;
};

enum class Kind { rect, round_rect, path };
enum class Mode { fill, stroke, dash };
enum class Style { solid, linear, radial, texture };
enum class Op { src_over, src };
enum class Rule { non_zero, even_odd };

const char* style_name(Style s);
const char* op_name(Op o);

// What a shape is painted with, in the shape's user space.  Every shape
// carries all of it; the scene's style picks which part is used.
struct Paint {
    Rgba color;           // solid
    Pt p0, p1;            // linear: from p0 (offset 0) to p1 (offset 1)
    Pt center;            // radial: centre and radius, focal point = centre
    double radius;
    Rgba stops[3];        // gradient stops at offsets 0, 0.5 and 1
    Pt texture_origin;    // texture: where its top-left corner lies
};

struct Shape {
    double x, y, w, h, r;  // rect and round_rect (r is the corner radius)
    bool transformed;      // draw under `matrix` (else the identity)
    Affine matrix;
    uint32_t cmd_begin, cmd_count; // path: its commands in the scene's arrays
    uint32_t pt_begin, pt_count;   // path: its points
    Paint paint;
};

// One scene at one size: the pool of shapes that the N draw calls of a
// measurement cycle through.
struct Scene {
    std::string name;   // e.g. "poly10_nz"
    std::string group;  // e.g. "polygon"
    Kind kind = Kind::path;
    Mode mode = Mode::fill;
    Rule rule = Rule::non_zero;
    bool curves = false; // the paths hold cubic segments
    int size = 0;
    std::vector<Shape> shapes;
    std::vector<uint8_t> cmds;
    std::vector<Pt> pts;
};

// Line style of the stroked scenes.
constexpr double kStrokeWidth = 3.0;
constexpr double kMiterLimit = 4.0;
constexpr double kDash[2] = {7.0, 3.0};

// A scene to build: its name, its group and how to make its shapes.
struct SceneRecipe {
    const char* name;
    const char* group;
    Kind kind;
    Mode mode;
    Rule rule;
    int generator; // index of the geometry generator (see compare_scenes.cpp)
    bool sized;    // drawn at each of the sizes (else: one fixed size)
};

const std::vector<SceneRecipe>& scene_recipes();
extern const int kSizes[6];

// Builds the shapes of a scene at a size; seeded by the scene name and size
// alone, so a filtered run draws the same shapes as a full one.
Scene build_scene(const SceneRecipe& recipe, int size);

// The texture: a smooth, seamlessly tiling premultiplied image, so that
// engines that round texel positions differently differ by little.
std::vector<uint32_t> make_texture();

// A drawing engine over its own 512x512 premultiplied ARGB32 canvas.
class Engine {
public:
    virtual ~Engine() = default;
    virtual const char* name() const = 0;
    // Sets the state that the whole measurement shares (fill rule, operator,
    // line style, shared texture paint).  Not timed.
    virtual void prepare(const Scene& scene, Style style, Op op) = 0;
    // Draws `count` shapes, cycling through the scene's pool.  Timed.
    virtual void draw(const Scene& scene, Style style, Op op, size_t count) = 0;
    // Waits until every pixel is written.  Timed.
    virtual void finish() {}
    uint32_t* pixels() { return pixels_; }
    void clear();

protected:
    uint32_t* pixels_ = nullptr; // kCanvasSize rows of kCanvasSize words
};

std::unique_ptr<Engine> make_zeltra_engine(uint32_t* pixels, uint32_t* texture);
std::unique_ptr<Engine> make_cairo_engine(uint32_t* pixels, uint32_t* texture);
std::unique_ptr<Engine> make_agg_engine(uint32_t* pixels, uint32_t* texture);

// Through cairo, which is linked anyway: its version, and a PNG of a canvas.
const char* cairo_version_text();
void write_png(uint32_t* pixels, const std::string& filename);

// 8-bit premultiplied channels of a straight colour, computed the same way
// for every engine that takes bytes: alpha = trunc(a * 255), c = trunc(c * alpha).
uint32_t premultiplied_word(const Rgba& c);

} // namespace compare

#endif
