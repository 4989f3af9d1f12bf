// The SVG companion's internal records, shared by its units: the XML reader
// (svg-xml.cpp), the attribute and style sheet parsers (svg-parse.cpp), the
// document loader (svg-document.cpp) and the renderer (svg-render.cpp).
#ifndef ZELTRA_SVG_PRIVATE_H
#define ZELTRA_SVG_PRIVATE_H

#include "zeltra-svg.h"

#include <atomic>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string_view>
#include <type_traits>

namespace zsvg {

// The one growable array: malloc'd storage of trivially copyable items,
// doubled as it grows.  A failed growth leaves the array as it was, returns
// false and marks it failed, which the loader reports as out of memory.
template <typename T>
struct Array {
    static_assert(std::is_trivially_copyable<T>::value, "items are moved with memcpy");
    T* data = nullptr;
    int32_t size = 0, capacity = 0;
    bool failed = false;

    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { free(data); }

    bool reserve(int32_t n)
    {
        if (n <= capacity)
            return true;
        int64_t c = capacity ? int64_t(capacity) * 2 : 16;
        while (c < n)
            c *= 2;
        void* p = c <= INT32_MAX / int64_t(sizeof(T)) ? realloc(data, size_t(c) * sizeof(T)) : nullptr;
        if (!p) {
            failed = true;
            return false;
        }
        data = static_cast<T*>(p);
        capacity = int32_t(c);
        return true;
    }
    bool push(const T& v)
    {
        if (size == capacity && (size == INT32_MAX || !reserve(size + 1)))
            return false;
        data[size++] = v;
        return true;
    }
    bool append(const T* v, int32_t n)
    {
        if (n <= 0)
            return true;
        if (n > INT32_MAX - size || !reserve(size + n))
            return false;
        memcpy(data + size, v, size_t(n) * sizeof(T));
        size += n;
        return true;
    }
    // n items, zero-filled.
    bool resize_zero(int32_t n)
    {
        if (!reserve(n))
            return false;
        if (n > size)
            memset(data + size, 0, size_t(n - size) * sizeof(T));
        size = n;
        return true;
    }
    void clear() { size = 0; }
    T& operator[](int32_t i) { return data[i]; }
    const T& operator[](int32_t i) const { return data[i]; }
    T& back() { return data[size - 1]; }
    T* begin() { return data; }
    T* end() { return data + size; }
    const T* begin() const { return data; }
    const T* end() const { return data + size; }
};

// Text in an array of chars (not terminated unless asked).
inline bool append(Array<char>& a, std::string_view s) { return a.append(s.data(), int32_t(s.size())); }
inline std::string_view view(const Array<char>& a, uint32_t offset, uint32_t length)
{
    return std::string_view(a.data + offset, length);
}

// Hostile-input limits (all refused at load with their own error).
constexpr int32_t kMaxBytes = 64 * 1024 * 1024;
constexpr int32_t kMaxDepth = 256;
// Rendered elements after use expansion: a kilobyte of nested uses could
// otherwise ask for millions of draws.
constexpr int32_t kMaxRendered = 100000;
// Elements the reader keeps at all (bounds the tree's memory: 64 MiB of
// "<g/>" would be sixteen million nodes).
constexpr int32_t kMaxElements = 1000000;
// Numbers are clamped to +-kMaxNumber: far beyond any drawable size, and
// products of a few of them stay finite.
constexpr double kMaxNumber = 1e30;

enum Tag : int32_t {
    tag_none = 0, // foreign namespaces, metadata: ignored with their content
    tag_svg, tag_g, tag_a, tag_defs, tag_use, tag_symbol, tag_switch,
    tag_path, tag_rect, tag_circle, tag_ellipse, tag_line, tag_polyline, tag_polygon,
    tag_linear, tag_radial, tag_stop, tag_clip, tag_mask, tag_style,
    // skipped: each names a bit of Skip
    tag_text, tag_filter, tag_marker, tag_image, tag_pattern, tag_animation, tag_script, tag_foreign,
    tag_unknown
};

// What a document uses that is not drawn (bits, in the report's order).
enum Skip : uint32_t {
    skip_text = 1u << 0,
    skip_filter = 1u << 1,
    skip_marker = 1u << 2,
    skip_image = 1u << 3,
    skip_pattern = 1u << 4,
    skip_animation = 1u << 5,
    skip_script = 1u << 6,
    skip_foreign = 1u << 7,
    skip_unknown = 1u << 8,
};

// Attribute and property names the reader keeps (others are dropped).
enum Key : int32_t {
    key_none = 0,
    key_id, key_class, key_style, key_transform, key_x, key_y, key_width, key_height, key_rx, key_ry,
    key_cx, key_cy, key_r, key_fx, key_fy, key_fr, key_x1, key_y1, key_x2, key_y2, key_d, key_points,
    key_view_box, key_aspect, key_href, key_offset, key_gradient_units, key_gradient_transform,
    key_spread, key_clip_units, key_mask_units, key_mask_content_units, key_type,
    // properties (presentation attributes and style declarations)
    key_fill, key_fill_opacity, key_fill_rule, key_stroke, key_stroke_width, key_stroke_linecap,
    key_stroke_linejoin, key_stroke_miterlimit, key_stroke_dasharray, key_stroke_dashoffset,
    key_stroke_opacity, key_opacity, key_color, key_display, key_visibility, key_clip_path, key_clip_rule,
    key_mask, key_filter, key_stop_color, key_stop_opacity, key_marker, key_marker_start, key_marker_mid,
    key_marker_end,
    key_count
};
constexpr int32_t kFirstProperty = key_fill;

struct Attr {
    int32_t key;
    uint32_t offset; // value in zeltra_svg_t::strings
    uint32_t length;
};

// Straight (not premultiplied) 8-bit colour.
struct Rgba {
    uint8_t r, g, b, a;
};

enum PaintKind : uint8_t { paint_none = 0, paint_color, paint_current, paint_url };

struct Paint {
    uint8_t kind = paint_none;
    uint8_t fallback = paint_none; // of a url: none, color or current
    Rgba color{0, 0, 0, 255};      // of color, or of a colour fallback
    int32_t ref = -1;              // of url: the element, -1 when missing
};

// Bits of Props::set: which properties an element specifies itself.
enum PropBit : uint32_t {
    p_fill = 1u << 0, p_fill_opacity = 1u << 1, p_fill_rule = 1u << 2, p_stroke = 1u << 3,
    p_stroke_width = 1u << 4, p_cap = 1u << 5, p_join = 1u << 6, p_miter = 1u << 7, p_dash = 1u << 8,
    p_dash_offset = 1u << 9, p_stroke_opacity = 1u << 10, p_opacity = 1u << 11, p_color = 1u << 12,
    p_display = 1u << 13, p_visibility = 1u << 14, p_clip_path = 1u << 15, p_clip_rule = 1u << 16,
    p_mask = 1u << 17, p_filter = 1u << 18, p_stop_color = 1u << 19, p_stop_opacity = 1u << 20,
};

// The properties an element specifies, lengths already in user units.
struct Props {
    uint32_t set = 0;
    Paint fill, stroke, stop_color;
    double fill_opacity = 1, stroke_opacity = 1, opacity = 1, stop_opacity = 1;
    double stroke_width = 1, miter = 4, dash_offset = 0;
    int32_t dash_begin = 0, dash_count = 0; // into zeltra_svg_t::dashes; 0 lengths: solid
    int8_t fill_rule = 0, clip_rule = 0, cap = 0, join = 0;
    bool display_none = false, hidden = false;
    Rgba color{0, 0, 0, 255};
    int32_t clip_path = -1, mask = -1; // elements; -2 for a reference to nothing
};

// A length with its unit, before it is resolved against a viewport.
struct Length {
    double value = 0;
    int32_t unit = 0; // Unit
};
enum Unit : int32_t { unit_none = 0, unit_px, unit_pt, unit_pc, unit_mm, unit_cm, unit_in, unit_em, unit_ex, unit_percent };

// preserveAspectRatio: align 0 is none, else 1 + 3 * y + x (x, y 0 min,
// 1 mid, 2 max); slice instead of meet.
struct Aspect {
    int32_t align = 5; // xMidYMid
    bool slice = false;
};

struct Stop {
    double offset;
    Rgba color;
    double opacity;
    bool current; // the colour is currentColor, found at render time
};

// A gradient with its href chain resolved.
struct Gradient {
    bool radial = false;
    bool user_space = false; // gradientUnits="userSpaceOnUse"
    int32_t spread = zeltra_spread_method_pad;
    zeltra_matrix_t transform{1, 0, 0, 1, 0, 0};
    double v[6] = {0, 0, 1, 0, 0, 0}; // x1 y1 x2 y2, or cx cy r fx fy fr (bbox units: fractions)
    int32_t stop_begin = 0, stop_count = 0; // in zeltra_svg_t::stops
};

struct Node {
    int32_t tag = tag_none;
    int32_t parent = -1, first_child = -1, next = -1;
    uint32_t attr_begin = 0, attr_count = 0;
    Props props;
    zeltra_matrix_t transform{1, 0, 0, 1, 0, 0};
    bool has_transform = false;
    zeltra_path_t* path = nullptr; // shapes: the geometry in user units
    int32_t ref = -1;     // use: the element; gradients: the href element
    uint32_t text_offset = 0, text_length = 0; // style: the sheet
    // svg, use, symbol, mask: x, y, width, height (mask in bbox units:
    // fractions); view box of svg and symbol.
    zeltra_rect_t area{0, 0, 0, 0};
    zeltra_rect_t view_box{0, 0, -1, -1};
    Aspect aspect;
    bool units_bbox = false;   // clipPath, mask: objectBoundingBox units
    bool content_bbox = false; // mask: maskContentUnits objectBoundingBox
    int32_t gradient = -1;     // gradients: index in zeltra_svg_t::gradients
};

// An id (its text in zeltra_svg_t::strings, which no longer grows once the
// tree is read) and its element.
struct Id {
    std::string_view id;
    int32_t node;
};

} // namespace zsvg

struct zeltra_svg_t {
    std::atomic<int32_t> ref_count{1};
    zsvg::Array<zsvg::Node> nodes; // nodes[0] is the root svg
    zsvg::Array<zsvg::Attr> attrs;
    zsvg::Array<char> strings;     // attribute values and style text, decoded
    zsvg::Array<double> dashes;
    zsvg::Array<zsvg::Gradient> gradients;
    zsvg::Array<zsvg::Stop> stops;
    zsvg::Array<zsvg::Id> ids; // sorted by id, then document order
    uint32_t skipped = 0;
    zsvg::Array<char> skipped_names; // zero-terminated
    double width = 100, height = 100;
    bool has_view_box = false;
    zeltra_rect_t view_box{0, 0, 0, 0};
    zeltra_color_t current_color{0, 0, 0, 1};

    std::string_view value(const zsvg::Attr& a) const { return zsvg::view(strings, a.offset, a.length); }
    // Any array that failed to grow: the load ran out of memory.
    bool out_of_memory() const
    {
        return nodes.failed || attrs.failed || strings.failed || dashes.failed || gradients.failed || stops.failed ||
               ids.failed || skipped_names.failed;
    }
};

namespace zsvg {

// ---- svg-xml.cpp: the XML reader -------------------------------------
// Builds the element tree (nodes, kept attributes, style text) of the
// document in data; zeltra_svg_error_none or the reason it is refused.
zeltra_svg_error_t read_xml(zeltra_svg_t* doc, const char* data, size_t size);
// The element name of a tag, as style sheet selectors name it ("" for none).
std::string_view tag_name(int32_t tag);

// ---- svg-parse.cpp: values, properties, style sheets, path data ------
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// The piece of s from pos, at most n long; empty past the end (substr
// would throw, which this library never does).
inline std::string_view sub(std::string_view s, size_t pos, size_t n = std::string_view::npos)
{
    if (pos >= s.size())
        return std::string_view();
    const size_t left = s.size() - pos;
    return std::string_view(s.data() + pos, n < left ? n : left);
}
// Name tables (keys, tags, colours) are sorted for a binary search: the
// entry named name, or null.
template <typename T, size_t N>
constexpr bool sorted_by_name(const T (&table)[N])
{
    for (size_t i = 1; i < N; ++i)
        if (!(std::string_view(table[i - 1].name) < std::string_view(table[i].name)))
            return false;
    return true;
}
template <typename T, size_t N>
const T* find_name(const T (&table)[N], std::string_view name)
{
    size_t lo = 0, hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (std::string_view(table[mid].name) < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < N && std::string_view(table[lo].name) == name ? &table[lo] : nullptr;
}

inline std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}
// A number at p (sign, digits, fraction, exponent) into *out, clamped to
// +-kMaxNumber; advances p.  False (p unchanged) when there is none.
bool parse_number(const char*& p, const char* end, double* out);
// Skips spaces and at most one comma between them.
void skip_separator(const char*& p, const char* end);
// A length (number and optional unit); false when the text is not one.
bool parse_length(std::string_view s, Length* out);
// A list of numbers separated by spaces and commas (stops at the first
// thing that is not a number).
void parse_numbers(std::string_view s, zsvg::Array<double>* out);
// A colour (every CSS form but currentColor); false when it is none.
bool parse_color(std::string_view s, Rgba* out);
// The transform list into *m; false when malformed (then the identity).
bool parse_transform(std::string_view s, zeltra_matrix_t* m);
// Appends path data to path (drawing what comes before an error).
void parse_path_data(std::string_view d, zeltra_path_t* path);
// Key of an attribute or CSS property name (key_none when not kept).
int32_t key_of(std::string_view name);
// Applies one property value to props (ids of url() references are
// resolved through doc); viewport sizes resolve percentages.
void apply_property(zeltra_svg_t* doc, Props* props, int32_t key, std::string_view value, double vw, double vh);
// Applies a declaration block ("fill: red; stroke: blue"); important
// selects the !important declarations, otherwise the others.
void apply_declarations(zeltra_svg_t* doc, Props* props, std::string_view block, bool important, double vw,
                        double vh);
// Applies the rules of every style sheet to every element, below the
// style="" declarations and above the presentation attributes.
void cascade(zeltra_svg_t* doc, const double* viewport_w, const double* viewport_h);
// The element with that id (without '#'), -1 when none.
int32_t find_id(const zeltra_svg_t* doc, std::string_view id);
// A reference "url(#id)" or "#id": the element, -2 for a missing one, -1
// for no reference at all.
int32_t parse_reference(const zeltra_svg_t* doc, std::string_view s);
// A length resolved into user units against a viewport (vw, vh).
double resolve(const Length& l, int axis, double vw, double vh); // axis 0 x, 1 y, 2 other

// preserveAspectRatio into *out; false when malformed.
bool parse_aspect(std::string_view s, Aspect* out);
// The matrix mapping view box vb onto the viewport (x, y, w, h).
void view_box_matrix(const zeltra_rect_t& vb, const Aspect& a, double x, double y, double w, double h,
                     zeltra_matrix_t* m);
// The bounding box of a path's geometry (curve extremes exact), invalid
// for an empty path.
zeltra_rect_t path_bounds(const zeltra_path_t* path);

// ---- svg-render.cpp ---------------------------------------------------
// Draws the document under matrix base (document px to the canvas's
// device), on canvas's clip; the canvas state is kept.
void render_document(const zeltra_svg_t* doc, zeltra_t* canvas, const zeltra_matrix_t& base);

} // namespace zsvg

#endif
