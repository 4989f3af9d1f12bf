// Values of attributes and properties: numbers (our own decimal reader, so
// that every target and locale gets the same doubles), lengths, colours,
// transform lists, path data, and the properties of presentation
// attributes, style="" and <style> sheets.
#include "svg-private.h"

#include <math.h>
#include <string.h>

namespace zsvg {
namespace {

// Powers of ten that doubles hold exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Only the ten ASCII digits count. Unlike isdigit, the result does not depend on the locale, and a
// negative char is harmless here.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Folds ASCII letters only and leaves other bytes as they are, so UTF-8 text passes through
// unchanged and no locale is consulted.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool iequal(std::string_view a, std::string_view b)
{
    // Equal length is checked first, so the loop can index both views with one counter.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// One keyword and its colour packed as 0xRRGGBB. parse_color unpacks it by shifts and adds the
// opaque alpha itself. The names must be lower case, because the lookup uses a lower-cased copy of
// the input.
struct NamedColor {
    const char* name;
    uint32_t rgb;
};
// The CSS colour keywords, sorted for the binary search.
constexpr NamedColor kColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969},
    {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xadff2f}, {"grey", 0x808080}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead},
    {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500}, {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb}, {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399}, {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee}, {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd}, {"slategray", 0x708090},
    {"slategrey", 0x708090}, {"snow", 0xfffafa}, {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8}, {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3}, {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};

// Returns 0 to 15, or -1 for a character that is no hex digit. Callers must test the sign before
// they use the value in arithmetic.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// 0..255 from a number or percentage, rounded, clamped.
uint8_t channel(double v, bool percent)
{
    // A percentage is scaled so that 100% becomes 255; a plain number is taken as already on the
    // 0..255 scale.
    if (percent)
        v = v * 255.0 / 100.0;
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    // Clamping came first, so adding a half and truncating rounds to nearest and cannot leave the
    // range of a byte: 50% gives 127.5, plus 0.5 is 128.
    return uint8_t(v + 0.5);
}

// The arguments of a functional colour: up to four numbers, each with a
// percent flag; separated by commas, spaces or a slash.
int color_arguments(std::string_view s, double* v, bool* percent)
{
    // Returns the number of arguments read, or -1 when something is not a number or text is left
    // over. Both arrays need room for four entries, and only the entries below the returned count
    // are written. For "255 0 0 / 50%" the result is 4 with the percent flag set on the last entry
    // alone.
    const char* p = s.data();
    const char* end = p + s.size();
    int n = 0;
    while (n < 4) {
        while (p < end && (is_space(*p) || *p == ',' || *p == '/'))
            ++p;
        if (p >= end)
            break;
        if (!parse_number(p, end, &v[n]))
            return -1;
        // The flag is stored for each argument because the caller decides what a percentage means:
        // a share of 255 for rgb channels, a share of one for alpha.
        percent[n] = p < end && *p == '%';
        if (percent[n])
            ++p;
        else if (p + 3 <= end && (p[0] == 'd' && p[1] == 'e' && p[2] == 'g'))
            p += 3;
        ++n;
    }
    // After a fourth argument the loop stops without looking further, so this test is what rejects
    // a fifth one.
    while (p < end && is_space(*p))
        ++p;
    return p == end ? n : -1;
}

// One channel of the HSL conversion, with the hue h in turns. The channel climbs from m1 to m2
// over the first sixth of the circle, stays at m2 up to a half, falls back until two thirds and
// rests at m1 for the remainder.
double hue_to_rgb(double m1, double m2, double h)
{
    // A single correction is enough, because callers pass a hue between 0 and 1 shifted by at most
    // a third of a turn.
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1) return m2;
    if (h * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}

// Ties an attribute or property name to the key that the switch in apply_property and the
// attribute tests in cascade work with.
struct KeyName {
    std::string_view name;
    int32_t key;
};
constexpr KeyName kKeys[] = {
    {"class", key_class},
    {"clip-path", key_clip_path},
    {"clip-rule", key_clip_rule},
    {"clipPathUnits", key_clip_units},
    {"color", key_color},
    {"cx", key_cx},
    {"cy", key_cy},
    {"d", key_d},
    {"display", key_display},
    {"fill", key_fill},
    {"fill-opacity", key_fill_opacity},
    {"fill-rule", key_fill_rule},
    {"filter", key_filter},
    {"fr", key_fr},
    {"fx", key_fx},
    {"fy", key_fy},
    {"gradientTransform", key_gradient_transform},
    {"gradientUnits", key_gradient_units},
    {"height", key_height},
    {"href", key_href},
    {"id", key_id},
    {"marker", key_marker},
    {"marker-end", key_marker_end},
    {"marker-mid", key_marker_mid},
    {"marker-start", key_marker_start},
    {"mask", key_mask},
    {"maskContentUnits", key_mask_content_units},
    {"maskUnits", key_mask_units},
    {"offset", key_offset},
    {"opacity", key_opacity},
    {"points", key_points},
    {"preserveAspectRatio", key_aspect},
    {"r", key_r},
    {"rx", key_rx},
    {"ry", key_ry},
    {"spreadMethod", key_spread},
    {"stop-color", key_stop_color},
    {"stop-opacity", key_stop_opacity},
    {"stroke", key_stroke},
    {"stroke-dasharray", key_stroke_dasharray},
    {"stroke-dashoffset", key_stroke_dashoffset},
    {"stroke-linecap", key_stroke_linecap},
    {"stroke-linejoin", key_stroke_linejoin},
    {"stroke-miterlimit", key_stroke_miterlimit},
    {"stroke-opacity", key_stroke_opacity},
    {"stroke-width", key_stroke_width},
    {"style", key_style},
    {"transform", key_transform},
    {"type", key_type},
    {"viewBox", key_view_box},
    {"visibility", key_visibility},
    {"width", key_width},
    {"x", key_x},
    {"x1", key_x1},
    {"x2", key_x2},
    {"y", key_y},
    {"y1", key_y1},
    {"y2", key_y2},
};

// key_of and parse_color search these tables by bisection, where an entry out of place could make
// neighbours impossible to find. The check turns such a mistake into a build error, so a new name
// must go in at its sorted position.
static_assert(sorted_by_name(kKeys), "the binary search needs the names sorted");
static_assert(sorted_by_name(kColors), "the binary search needs the names sorted");

// The suffixes parse_length accepts after a number. The empty name stands for a bare number, so
// "12" matches the first entry, while a suffix not listed makes the whole length invalid.
constexpr struct {
    std::string_view name;
    int32_t unit;
} kUnits[] = {{"", unit_none}, {"px", unit_px}, {"pt", unit_pt}, {"pc", unit_pc}, {"mm", unit_mm},
              {"cm", unit_cm}, {"in", unit_in}, {"em", unit_em}, {"ex", unit_ex}, {"%", unit_percent}};

// An opacity: a number or a percentage, clamped to [0, 1].
bool parse_opacity(std::string_view s, double* out)
{
    // Going through parse_length means that "50%" arrives as the value 50 with a percent unit and
    // becomes 0.5. A length such as "1px" is refused, and then *out keeps its old value.
    Length l;
    if (!parse_length(s, &l) || (l.unit != unit_none && l.unit != unit_percent))
        return false;
    double v = l.unit == unit_percent ? l.value / 100 : l.value;
    *out = v < 0 ? 0 : v > 1 ? 1 : v;
    return true;
}

bool parse_paint(const zeltra_svg_t* doc, std::string_view s, Paint* out)
{
    // The result is built in a local Paint and copied out on success only, so a bad value leaves
    // the caller's earlier paint alone.
    s = trim(s);
    Paint p;
    if (sub(s, 0, 4) == "url(") {
        // The first closing parenthesis ends the reference; what follows it is the fallback, as in
        // "url(#g) red".
        const size_t close = s.find(')');
        if (close == std::string_view::npos)
            return false;
        p.kind = paint_url;
        // The reference may come back negative when the id is not found. The paint still counts as
        // valid, so that the fallback stays available to whoever uses it.
        p.ref = parse_reference(doc, sub(s, 0, close + 1));
        std::string_view rest = trim(sub(s, close + 1));
        if (iequal(rest, "currentColor"))
            p.fallback = paint_current;
        else if (!rest.empty() && !iequal(rest, "none") && parse_color(rest, &p.color))
            p.fallback = paint_color;
        *out = p;
        // An unreadable fallback does not spoil the reference: the fallback field then keeps its
        // default, just as it does for "none".
        return true;
    }
    if (iequal(s, "none")) {
        p.kind = paint_none;
    } else if (iequal(s, "currentColor")) {
        p.kind = paint_current;
    } else if (parse_color(s, &p.color)) {
        p.kind = paint_color;
    } else {
        return false;
    }
    *out = p;
    return true;
}

// A transform function's arguments (up to six).
int transform_arguments(const char*& p, const char* end, double* v)
{
    // Returns the count and leaves p just after the closing parenthesis, or returns -1. An empty
    // pair of parentheses gives 0, which no function in parse_transform accepts.
    int n = 0;
    while (p < end && is_space(*p))
        ++p;
    if (p >= end || *p != '(')
        return -1;
    ++p;
    for (;;) {
        while (p < end && (is_space(*p) || *p == ','))
            ++p;
        if (p < end && *p == ')') {
            ++p;
            return n;
        }
        // The count is tested before the number is read, so a seventh argument fails instead of
        // being written past the end of v.
        if (n == 6 || !parse_number(p, end, &v[n]))
            return -1;
        ++n;
    }
}

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Tangent, sine and cosine come from the core's portable matrices, so
// every target rotates and skews alike.
void rotation(zeltra_matrix_t* m, double degrees)
{
    // Multiples of 90 degrees are exact, as a reader expects of them.
    const double q = degrees / 90.0;
    // The range test comes before the cast because converting a double too large for int64_t is
    // undefined behaviour. The comparison then tells whether the quotient is whole.
    if (degrees > -1e15 && degrees < 1e15 && q == double(int64_t(q))) {
        static const double c[4] = {1, 0, -1, 0}, s[4] = {0, 1, 0, -1};
        // In C++ the remainder takes the sign of the dividend, so negative turns are shifted up to
        // index the tables. For -90 degrees q is -1, k becomes 3, and the tables give cosine 0 and
        // sine -1. For 450 degrees q is 5 and k is 1.
        int64_t k = int64_t(q) % 4;
        if (k < 0)
            k += 4;
        zeltra_matrix_init(m, c[k], s[k], -s[k], c[k], 0, 0);
        return;
    }
    zeltra_matrix_init_rotate(m, degrees * kDegrees);
}

} // namespace

// Reads one number at p and moves p just past it; on failure p and *out stay as they were. It
// takes the longest valid prefix and leaves the rest to the caller, so "1.5.5" yields 1.5 and a
// second call yields 0.5. Leading white space is not skipped here.
bool parse_number(const char*& p, const char* end, double* out)
{
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }
    uint64_t mantissa = 0;
    int digits = 0;     // significant digits kept in mantissa
    int64_t exp10 = 0;  // decimal exponent of mantissa
    bool any = false;
    while (s < end && is_digit(*s)) {
        any = true;
        // Nineteen decimal digits always fit in 64 bits, since 10^19 - 1 is below 2^64. Further
        // integer digits are dropped, and each one raises the exponent to keep the magnitude.
        if (digits < 19) {
            mantissa = mantissa * 10 + uint64_t(*s - '0');
            // Leading zeros do not use up the digit budget, because the count starts with the
            // first non-zero digit.
            if (mantissa)
                ++digits;
        } else {
            ++exp10;
        }
        ++s;
    }
    if (s < end && *s == '.' && s + 1 <= end) {
        const char* f = s + 1;
        bool frac = false;
        while (f < end && is_digit(*f)) {
            frac = true;
            if (digits < 19) {
                mantissa = mantissa * 10 + uint64_t(*f - '0');
                if (mantissa)
                    ++digits;
                // Each fraction digit that is kept lowers the exponent by one: "0.25" ends with
                // mantissa 25 and exponent -2. Digits past the nineteenth are skipped with no
                // change to the exponent, as they only refine the value.
                --exp10;
            }
            ++f;
        }
        // Digits on either side of the point are enough, so "12." and ".5" are both numbers, while
        // a lone "." is not and leaves s before the point.
        if (frac || any) {
            any = any || frac;
            s = f;
        }
    }
    if (!any)
        return false;
    // An exponent only when digits follow ("1em" is one em).
    if (s < end && (*s == 'e' || *s == 'E')) {
        // A second pointer looks ahead, and s moves only once a digit is found. With "1em" the
        // number therefore ends before the "e", and parse_length sees the suffix "em".
        const char* e = s + 1;
        bool eneg = false;
        if (e < end && (*e == '+' || *e == '-')) {
            eneg = *e == '-';
            ++e;
        }
        if (e < end && is_digit(*e)) {
            int64_t x = 0;
            while (e < end && is_digit(*e)) {
                // Stops the exponent from growing beyond six digits, so the 64-bit sums cannot
                // overflow however many digits the text has. The remaining digits are still
                // consumed.
                if (x < 100000)
                    x = x * 10 + (*e - '0');
                ++e;
            }
            exp10 += eneg ? -x : x;
            s = e;
        }
    }
    p = s;
    double v;
    if (mantissa == 0) {
        // The sum of digits and exp10 is the position of the leading digit: 125 with exponent 0
        // gives 3, for a value below 10^3. Testing it first settles huge and tiny values without
        // computing them. It also bounds the exponent used below to between -59 and 30.
        v = 0;
    } else if (digits + exp10 > 31) {
        v = kMaxNumber;
    } else if (digits + exp10 < -40) {
        v = 0;
    } else {
        // Exact operands and one rounding when the mantissa fits 53 bits
        // and the power is exact: the correctly rounded value.  Otherwise
        // a fixed sequence of roundings, the same on every target.
        v = double(mantissa);
        int64_t e = exp10;
        // The table ends at 1e22, so larger exponents are taken in steps. With the bounds above
        // this loop runs at most once and the next at most twice: -59 becomes -37, then -15.
        while (e > 22) {
            v *= 1e22;
            e -= 22;
        }
        while (e < -22) {
            v /= 1e22;
            e += 22;
        }
        // A negative exponent divides by an exact power instead of multiplying by an inexact one
        // such as 0.1, which saves a rounding error.
        v = e >= 0 ? v * kPow10[e] : v / kPow10[-e];
        if (v > kMaxNumber)
            v = kMaxNumber;
    }
    *out = negative ? -v : v;
    return true;
}

// Accepts white space with at most one comma in it. A second comma stays in place, so the
// parse_number call that follows fails on "1,,2".
void skip_separator(const char*& p, const char* end)
{
    while (p < end && is_space(*p))
        ++p;
    if (p < end && *p == ',') {
        ++p;
        while (p < end && is_space(*p))
            ++p;
    }
}

// The number must start the trimmed text and its suffix must follow at once: "10px" is read, "10
// px" is not, because the suffix would then begin with a space. On failure *out is untouched.
bool parse_length(std::string_view s, Length* out)
{
    s = trim(s);
    const char* p = s.data();
    const char* end = p + s.size();
    Length l;
    if (!parse_number(p, end, &l.value))
        return false;
    std::string_view unit(p, size_t(end - p));
    for (const auto& u : kUnits)
        if (iequal(unit, u.name)) {
            l.unit = u.unit;
            *out = l;
            return true;
        }
    return false;
}

// Turns a length into user units at 96 to the inch. The axis matters only for percentages: 0 takes
// the width vw, 1 the height vh, and another value the diagonal. For em and ex fixed sizes of 16
// and 8 are used; no font size is consulted.
double resolve(const Length& l, int axis, double vw, double vh)
{
    switch (l.unit) {
    case unit_pt: return l.value * (96.0 / 72.0);
    case unit_pc: return l.value * 16.0;
    case unit_mm: return l.value * (96.0 / 25.4);
    case unit_cm: return l.value * (96.0 / 2.54);
    case unit_in: return l.value * 96.0;
    case unit_em: return l.value * 16.0;
    case unit_ex: return l.value * 8.0;
    // With vw = 70 and vh = 10 the diagonal is sqrt((4900 + 100) / 2) = 50, so 10% of it is 5. For
    // a square viewport it equals the side.
    case unit_percent: {
        if (axis == 0)
            return l.value * vw / 100.0;
        if (axis == 1)
            return l.value * vh / 100.0;
        // Other lengths take the normalised diagonal.
        // Other lengths take the normalised diagonal (sqrt is correctly
        // rounded everywhere).
        return l.value * sqrt((vw * vw + vh * vh) / 2.0) / 100.0;
    }
    default: return l.value;
    }
}

// Appends to out without clearing it first. Reading ends at the first thing that is no number, and
// the numbers before it are kept; there is no error result. A failed push ends it too.
void parse_numbers(std::string_view s, Array<double>* out)
{
    const char* p = s.data();
    const char* end = p + s.size();
    for (;;) {
        while (p < end && (is_space(*p) || *p == ','))
            ++p;
        double v;
        if (p >= end || !parse_number(p, end, &v) || !out->push(v))
            return;
    }
}

bool parse_color(std::string_view s, Rgba* out)
{
    s = trim(s);
    if (s.empty())
        return false;
    if (s[0] == '#') {
        std::string_view h = sub(s, 1);
        int d[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        // The length is checked before the digits are stored, so the loop below cannot write
        // beyond the eight entries of d.
        if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8)
            return false;
        for (size_t i = 0; i < h.size(); ++i)
            if ((d[i] = hex_digit(h[i])) < 0)
                return false;
        // In the short forms each digit is doubled, which is the same as multiplying by 17: "#f80"
        // gives 255, 136, 0, as "#ff8800" does. A fourth digit, or a fourth pair, is the alpha;
        // without it the colour is opaque.
        if (h.size() <= 4) {
            *out = {uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17),
                    uint8_t(h.size() == 4 ? d[3] * 17 : 255)};
        } else {
            *out = {uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]),
                    uint8_t(h.size() == 8 ? d[6] * 16 + d[7] : 255)};
        }
        return true;
    }
    const size_t open = s.find('(');
    if (open != std::string_view::npos) {
        // Checking the last character here guarantees a closing parenthesis after the opening one,
        // so the length computed for the arguments below cannot wrap around.
        if (s.back() != ')')
            return false;
        std::string_view fn = trim(sub(s, 0, open));
        double v[4];
        bool pc[4];
        const int n = color_arguments(sub(s, open + 1, s.size() - open - 2), v, pc);
        if (n != 3 && n != 4)
            return false;
        uint8_t alpha = 255;
        // A plain alpha lies between 0 and 1, so it is scaled to a percentage first: 0.5 becomes
        // 50 and then 128. channel also does the clamping.
        if (n == 4)
            alpha = channel(pc[3] ? v[3] : v[3] * 100, true);
        if (iequal(fn, "rgb") || iequal(fn, "rgba")) {
            *out = {channel(v[0], pc[0]), channel(v[1], pc[1]), channel(v[2], pc[2]), alpha};
            return true;
        }
        if (iequal(fn, "hsl") || iequal(fn, "hsla")) {
            // fmod is exact, hence the same everywhere.
            double h = fmod(v[0], 360.0) / 360.0;
            // fmod keeps the sign of its first operand. A hue of -120 degrees gives about -0.333,
            // which becomes 0.667, the same as 240 degrees.
            if (h < 0)
                h += 1;
            // The percent flags of these two are not consulted, so "100%" and "100" mean the same.
            double sat = v[1] / 100, light = v[2] / 100;
            sat = sat < 0 ? 0 : sat > 1 ? 1 : sat;
            light = light < 0 ? 0 : light > 1 ? 1 : light;
            // m2 and m1 are the largest and smallest channel values. For hsl(120, 100%, 50%) h is
            // 1/3, m2 is 1 and m1 is 0. Red and blue come out at 0 and green at 1, which gives 0,
            // 255, 0.
            const double m2 = light <= 0.5 ? light * (sat + 1) : light + sat - light * sat;
            const double m1 = light * 2 - m2;
            *out = {channel(hue_to_rgb(m1, m2, h + 1.0 / 3.0) * 255, false), channel(hue_to_rgb(m1, m2, h) * 255, false),
                    channel(hue_to_rgb(m1, m2, h - 1.0 / 3.0) * 255, false), alpha};
            return true;
        }
        return false;
    }
    if (iequal(s, "transparent")) {
        *out = {0, 0, 0, 0};
        return true;
    }
    // The longest keyword, lightgoldenrodyellow, has exactly 20 letters. A longer text cannot
    // match, and turning it away here keeps the copy within name.
    if (s.size() > 20)
        return false;
    char name[20];
    for (size_t i = 0; i < s.size(); ++i)
        name[i] = lower(s[i]);
    if (const NamedColor* c = find_name(kColors, std::string_view(name, s.size()))) {
        *out = {uint8_t(c->rgb >> 16), uint8_t(c->rgb >> 8), uint8_t(c->rgb), 255};
        return true;
    }
    return false;
}

// Reads the list from left to right and folds each function into total. An unknown name or a wrong
// number of arguments rejects the entire list: the result is false and *m stays the identity set
// at the start, never a partly built matrix.
bool parse_transform(std::string_view s, zeltra_matrix_t* m)
{
    zeltra_matrix_init_identity(m);
    const char* p = s.data();
    const char* end = p + s.size();
    zeltra_matrix_t total;
    zeltra_matrix_init_identity(&total);
    for (;;) {
        while (p < end && (is_space(*p) || *p == ','))
            ++p;
        if (p >= end)
            break;
        const char* n = p;
        while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
            ++p;
        std::string_view name(n, size_t(p - n));
        double v[6];
        // A missing or malformed argument list gives -1, which matches none of the counts tested
        // below and so ends in the final else.
        const int count = transform_arguments(p, end, v);
        zeltra_matrix_t t;
        if (name == "matrix" && count == 6) {
            zeltra_matrix_init(&t, v[0], v[1], v[2], v[3], v[4], v[5]);
        } else if (name == "translate" && (count == 1 || count == 2)) {
            zeltra_matrix_init_translate(&t, v[0], count == 2 ? v[1] : 0);
        } else if (name == "scale" && (count == 1 || count == 2)) {
            // With one argument the factor serves both axes, whereas a missing second argument of
            // translate means 0.
            zeltra_matrix_init_scale(&t, v[0], count == 2 ? v[1] : v[0]);
        } else if (name == "rotate" && (count == 1 || count == 3)) {
            rotation(&t, v[0]);
            // The centre moves to the origin, the rotation acts there, and the centre moves back,
            // so the point (cx, cy) stays where it is. Swapping the two translations would turn
            // about a different point.
            if (count == 3) {
                // translate(cx, cy) rotate(a) translate(-cx, -cy)
                zeltra_matrix_t a, b;
                zeltra_matrix_init_translate(&a, -v[1], -v[2]);
                zeltra_matrix_init_translate(&b, v[1], v[2]);
                zeltra_matrix_multiply(&t, &a, &t);
                zeltra_matrix_multiply(&t, &t, &b);
            }
        } else if (name == "skewX" && count == 1) {
            zeltra_matrix_init_shear(&t, v[0] * kDegrees, 0);
        } else if (name == "skewY" && count == 1) {
            zeltra_matrix_init_shear(&t, 0, v[0] * kDegrees);
        } else {
            return false;
        }
        // The list applies right to left: the last function first.
        zeltra_matrix_multiply(&total, &t, &total);
    }
    *m = total;
    return true;
}

// Unknown names give key_none. The same table serves attributes and style declarations;
// apply_declarations filters out the keys that are not properties.
int32_t key_of(std::string_view name)
{
    const KeyName* k = find_name(kKeys, name);
    return k ? k->key : key_none;
}

// Returns a node index, or -1. The search relies on doc->ids being filled and sorted already, so
// the id list has to be ready before paints, clips or masks are parsed.
int32_t find_id(const zeltra_svg_t* doc, std::string_view id)
{
    // The first of the equal ids in document order (the list is sorted so).
    int32_t lo = 0, hi = doc->ids.size;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // Going left on equality makes lo end at the first of several equal ids, not at an
        // arbitrary one. When nothing matches, lo is where the id would stand, hence the bounds
        // test and comparison after the loop.
        if (doc->ids[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < doc->ids.size && doc->ids[lo].id == id)
        return doc->ids[lo].node;
    return -1;
}

// Returns a node index, -1 for an empty or malformed reference, or -2 for one that names something
// which cannot be found in this document. Both the "url(#a)" form and a bare "#a" are accepted.
int32_t parse_reference(const zeltra_svg_t* doc, std::string_view s)
{
    s = trim(s);
    if (sub(s, 0, 4) == "url(") {
        // The text may be just "url(". The check ensures at least five characters before 5 is
        // subtracted from the size.
        if (s.back() != ')')
            return -1;
        s = trim(sub(s, 4, s.size() - 5));
        if (s.size() >= 2 && (s[0] == '\'' || s[0] == '"') && s.back() == s[0])
            s = sub(s, 1, s.size() - 2);
    }
    if (s.empty() || s[0] != '#')
        return s.empty() ? -1 : -2; // only references into this document
    const int32_t n = find_id(doc, sub(s, 1));
    return n >= 0 ? n : -2;
}

// Parses one value into props and sets its bit in pr.set. That bit is what merge looks at later,
// so a new property needs a case here, a bit, and a line in merge. An unreadable number, colour or
// keyword generally leaves both field and bit alone, so an earlier declaration stays in force. vw
// and vh serve percentages only.
void apply_property(zeltra_svg_t* doc, Props* props, int32_t key, std::string_view value, double vw, double vh)
{
    value = trim(value);
    if (value == "inherit")
        return; // inherited properties inherit anyway; others keep their initial value
    Props& pr = *props;
    Length l;
    double d;
    switch (key) {
    case key_fill:
        if (parse_paint(doc, value, &pr.fill))
            pr.set |= p_fill;
        break;
    case key_stroke:
        if (parse_paint(doc, value, &pr.stroke))
            pr.set |= p_stroke;
        break;
    case key_fill_opacity:
        if (parse_opacity(value, &pr.fill_opacity))
            pr.set |= p_fill_opacity;
        break;
    case key_stroke_opacity:
        if (parse_opacity(value, &pr.stroke_opacity))
            pr.set |= p_stroke_opacity;
        break;
    case key_opacity:
        if (parse_opacity(value, &pr.opacity))
            pr.set |= p_opacity;
        break;
    case key_stop_opacity:
        if (parse_opacity(value, &pr.stop_opacity))
            pr.set |= p_stop_opacity;
        break;
    case key_fill_rule:
    case key_clip_rule: {
        int8_t rule;
        if (value == "nonzero")
            rule = zeltra_fill_rule_non_zero;
        else if (value == "evenodd")
            rule = zeltra_fill_rule_even_odd;
        else
            break;
        // Both properties share the keywords, so the value is parsed once and the key selects the
        // field and its bit.
        if (key == key_fill_rule) {
            pr.fill_rule = rule;
            pr.set |= p_fill_rule;
        } else {
            pr.clip_rule = rule;
            pr.set |= p_clip_rule;
        }
        break;
    }
    case key_stroke_width:
        if (parse_length(value, &l) && l.value >= 0) {
            // A stroke width belongs to neither axis, so axis 2 makes percentages use the
            // viewport's diagonal. The dash lengths and the dash offset below do the same.
            pr.stroke_width = resolve(l, 2, vw, vh);
            pr.set |= p_stroke_width;
        }
        break;
    case key_stroke_linecap:
        if (value == "butt") pr.cap = zeltra_line_cap_butt;
        else if (value == "round") pr.cap = zeltra_line_cap_round;
        else if (value == "square") pr.cap = zeltra_line_cap_square;
        else break;
        pr.set |= p_cap;
        break;
    case key_stroke_linejoin:
        if (value == "miter" || value == "miter-clip" || value == "arcs") pr.join = zeltra_line_join_miter;
        else if (value == "round") pr.join = zeltra_line_join_round;
        else if (value == "bevel") pr.join = zeltra_line_join_bevel;
        else break;
        pr.set |= p_join;
        break;
    case key_stroke_miterlimit: {
        const char* p = value.data();
        // The whole value must be the number, so a suffix such as "4px" is refused, as is a limit
        // below 1.
        if (parse_number(p, p + value.size(), &d) && p == value.data() + value.size() && d >= 1) {
            pr.miter = d;
            pr.set |= p_miter;
        }
        break;
    }
    case key_stroke_dasharray: {
        if (value == "none") {
            pr.dash_count = 0;
            pr.set |= p_dash;
            break;
        }
        // At most 1024 lengths separated by commas and spaces; a negative
        // one makes the list invalid.
        double list[1024];
        int32_t count = 0;
        const char* p = value.data();
        const char* end = p + value.size();
        bool ok = true;
        while (ok) {
            while (p < end && (is_space(*p) || *p == ','))
                ++p;
            if (p >= end)
                break;
            const char* s = p;
            while (p < end && !is_space(*p) && *p != ',')
                ++p;
            // No more than 512 lengths are taken, which leaves room in the buffer for the doubling
            // below. The count is tested first, so a further length makes the list invalid instead
            // of being stored.
            ok = count < 512 && parse_length(std::string_view(s, size_t(p - s)), &l) && l.value >= 0;
            if (ok)
                list[count++] = resolve(l, 2, vw, vh);
        }
        if (!ok)
            break;
        double sum = 0;
        for (int32_t i = 0; i < count; ++i)
            sum += list[i];
        pr.set |= p_dash;
        // An empty list or one of zeros alone has no pattern to step through and means a solid
        // line. The bit is already set, so this still overrides a dash pattern of lower priority.
        if (!(sum > 0)) {
            pr.dash_count = 0;
            break;
        }
        // Dashes and gaps alternate, so the list needs an even length: "10 5 2" becomes 10 5 2 10
        // 5 2.
        if (count % 2) { // an odd list repeats to make it even
            memcpy(list + count, list, size_t(count) * sizeof(double));
            count *= 2;
        }
        // The lengths live in an array shared by the document, and the property holds an index and
        // a count, not a pointer, so it stays valid when the array grows. If the append fails, the
        // count of 0 means a solid line.
        pr.dash_begin = doc->dashes.size;
        pr.dash_count = doc->dashes.append(list, count) ? count : 0;
        break;
    }
    case key_stroke_dashoffset:
        if (parse_length(value, &l)) {
            pr.dash_offset = resolve(l, 2, vw, vh);
            pr.set |= p_dash_offset;
        }
        break;
    case key_color:
        if (parse_color(value, &pr.color))
            pr.set |= p_color;
        break;
    case key_stop_color:
        // The keyword is kept as a kind and not resolved here, because the element's color
        // property may still change later in the cascade.
        if (iequal(value, "currentColor")) {
            pr.stop_color.kind = paint_current;
            pr.set |= p_stop_color;
        } else if (parse_color(value, &pr.stop_color.color)) {
            pr.stop_color.kind = paint_color;
            pr.set |= p_stop_color;
        }
        break;
    case key_display:
        pr.display_none = value == "none";
        pr.set |= p_display;
        break;
    case key_visibility:
        if (value == "visible" || value == "hidden" || value == "collapse") {
            pr.hidden = value != "visible";
            pr.set |= p_visibility;
        }
        break;
    case key_clip_path:
        // "none" also sets the bit, so that it can override a clip path from a rule of lower
        // priority. The mask works the same way.
        pr.clip_path = value == "none" ? -1 : parse_reference(doc, value);
        pr.set |= p_clip_path;
        break;
    case key_mask:
        pr.mask = value == "none" ? -1 : parse_reference(doc, value);
        pr.set |= p_mask;
        break;
    case key_filter:
        if (value != "none") {
            pr.set |= p_filter;
            // No filter value is stored; the document only notes that one was asked for. Markers
            // are noted likewise, but only when the reference resolves to a node.
            doc->skipped |= skip_filter;
        }
        break;
    case key_marker:
    case key_marker_start:
    case key_marker_mid:
    case key_marker_end:
        if (value != "none" && parse_reference(doc, value) >= 0)
            doc->skipped |= skip_marker;
        break;
    default:
        break;
    }
}

void apply_declarations(zeltra_svg_t* doc, Props* props, std::string_view block, bool important, double vw,
                        double vh)
{
    // Applies either the normal or the !important declarations of a block, as the flag says;
    // callers run it twice to get both. Later declarations overwrite earlier ones, so in
    // "fill:red;fill:blue" blue wins. A piece without a colon is skipped and the rest is still
    // read.
    while (!block.empty()) {
        size_t semi = block.find(';');
        std::string_view decl = sub(block, 0, semi);
        // The last declaration needs no semicolon: without one the remainder is emptied, which
        // ends the loop.
        block = semi == std::string_view::npos ? std::string_view() : sub(block, semi + 1);
        const size_t colon = decl.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = trim(sub(decl, 0, colon));
        std::string_view value = trim(sub(decl, colon + 1));
        bool is_important = false;
        // The marker is removed before the value is parsed, as parse_color and the others would
        // reject "red !important". White space between the mark and the word is allowed.
        const size_t bang = value.rfind('!');
        if (bang != std::string_view::npos && trim(sub(value, bang + 1)) == "important") {
            is_important = true;
            value = trim(sub(value, 0, bang));
        }
        if (is_important != important)
            continue;
        const int32_t key = key_of(name);
        // Keys below kFirstProperty name plain attributes, which a style declaration must not set.
        // key_none has to stay below it too, so that unknown names are dropped.
        if (key >= kFirstProperty)
            apply_property(doc, props, key, value, vw, vh);
    }
}

// ---- style sheets -------------------------------------------------------

namespace {

// Sheets are small in icons; these bounds keep a hostile one from making
// the cascade cost rules x elements x classes without end: at most 256
// rules (later ones are ignored), 16 classes or ids in a selector, and the
// first 32 classes of an element.
constexpr int32_t kMaxRules = 256;
constexpr int32_t kMaxParts = 16;
constexpr int32_t kMaxClasses = 32;

// One compound selector (an element name, empty for any, and classes and
// ids that must all match) with its declarations parsed once: the normal
// ones and the !important ones.
struct Rule {
    // This and the parts are views into the stripped sheet text, so that text must outlive the
    // rules and must not be reallocated once parsing has begun.
    std::string_view element;
    std::string_view parts[kMaxParts]; // ".class" or "#id"
    int32_t part_count;
    // order is the rule's position when it was read. The stable sort in cascade keeps that order
    // among rules of equal specificity.
    int32_t specificity, order;
    // Kept apart because the two groups enter the cascade at different points, with the style
    // attribute's normal declarations in between.
    Props normal, important;
};

// Fills the selector fields of out, not its order or declarations. A result of false drops this
// one selector; others in the same comma-separated group are still used.
bool parse_selector(std::string_view s, Rule* out)
{
    s = trim(s);
    if (s.empty())
        return false;
    out->element = std::string_view();
    out->part_count = 0;
    out->specificity = 0;
    size_t i = 0;
    auto ident = [&](size_t from) {
        size_t j = from;
        // Bytes from 0x80 up belong to UTF-8 sequences and count as name characters. The cast is
        // needed because char may be signed, and such bytes would then compare as negative.
        while (j < s.size() && ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z') ||
                                (s[j] >= '0' && s[j] <= '9') || s[j] == '-' || s[j] == '_' ||
                                static_cast<unsigned char>(s[j]) >= 0x80))
            ++j;
        return j;
    };
    if (s[0] == '*') {
        // The universal selector adds no specificity and leaves the element name empty, which the
        // matching reads as any element.
        i = 1;
    } else if (s[0] != '.' && s[0] != '#') {
        i = ident(0);
        if (i == 0)
            return false;
        out->element = sub(s, 0, i);
        out->specificity += 1;
    }
    while (i < s.size()) {
        const char c = s[i];
        // A space lands here too, so "g rect" is refused as a whole and does not match every g.
        if (c != '.' && c != '#')
            return false; // combinators, attributes and pseudo-classes are not read
        const size_t j = ident(i + 1);
        if (j == i + 1 || out->part_count == kMaxParts)
            return false;
        out->parts[out->part_count++] = sub(s, i, j - i);
        // Each kind has its own range of bits: an element counts 1, a class 256, an id 65536. With
        // at most 16 parts, classes reach 4096 at most and cannot outweigh an id. "g.a#b" scores 1
        // + 256 + 65536 = 65793.
        out->specificity += c == '.' ? 1 << 8 : 1 << 16;
        i = j;
    }
    return true;
}

// Appends a sheet without its comments to text.
void strip_comments(std::string_view sheet, Array<char>* text)
{
    for (size_t i = 0; i < sheet.size();) {
        if (sheet[i] == '/' && i + 1 < sheet.size() && sheet[i + 1] == '*') {
            const size_t e = sheet.find("*/", i + 2);
            // A comment that is never closed swallows the rest of the sheet.
            i = e == std::string_view::npos ? sheet.size() : e + 2;
            // The space keeps the words on either side of a comment from joining into one name.
            text->push(' ');
        } else {
            // A comment starting exactly at i was handled by the branch above, so the next one
            // lies further on and each pass makes progress.
            const size_t e = sheet.find("/*", i);
            const size_t stop = e == std::string_view::npos ? sheet.size() : e;
            append(*text, sub(sheet, i, stop - i));
            i = stop;
        }
    }
    text->push('\n'); // sheets never run into each other
}

// Walks the text rule by rule and appends one Rule for each readable selector, in source order.
// Declarations are parsed here once and not for every element, which is why their percentages use
// a single viewport.
void parse_sheet(zeltra_svg_t* doc, std::string_view text, Array<Rule>* rules, double vw, double vh)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i]))
            ++i;
        // No opening brace means that no further rule can follow, so whatever text is left is
        // ignored.
        const size_t open = text.find('{', i);
        if (open == std::string_view::npos)
            return;
        // An at-rule without a block (@import, @charset) ends at its ';'.
        const size_t semi = text.find(';', i);
        if (i < text.size() && text[i] == '@' && semi < open) {
            i = semi + 1;
            continue;
        }
        std::string_view prelude = trim(sub(text, i, open - i));
        // The block's end, nested blocks (of at-rules) included.
        size_t close = open + 1;
        int depth = 1;
        while (close < text.size() && depth > 0) {
            if (text[close] == '{')
                ++depth;
            else if (text[close] == '}')
                --depth;
            ++close;
        }
        // After a balanced block, close is one past its brace, so the brace is left out. In an
        // unclosed block, which runs to the end of the text, there is no brace to remove.
        std::string_view block = sub(text, open + 1, (depth == 0 ? close - 1 : close) - open - 1);
        i = close;
        if (prelude.empty() || prelude[0] == '@')
            continue; // at-rules (media, font-face, ...) are not read
        // Each selector of a group such as "a, .b" becomes a rule of its own, because its
        // specificity differs from that of its neighbours. All of them parse the same block.
        while (!prelude.empty() && rules->size < kMaxRules) {
            const size_t comma = prelude.find(',');
            Rule r;
            if (parse_selector(sub(prelude, 0, comma), &r)) {
                r.order = rules->size;
                apply_declarations(doc, &r.normal, block, false, vw, vh);
                apply_declarations(doc, &r.important, block, true, vw, vh);
                rules->push(r);
            }
            prelude = comma == std::string_view::npos ? std::string_view() : sub(prelude, comma + 1);
        }
    }
}

// dst takes every property src specifies.
void merge(Props* dst, const Props& src)
{
    const uint32_t set = src.set;
    if (set & p_fill) dst->fill = src.fill;
    if (set & p_fill_opacity) dst->fill_opacity = src.fill_opacity;
    if (set & p_fill_rule) dst->fill_rule = src.fill_rule;
    if (set & p_stroke) dst->stroke = src.stroke;
    if (set & p_stroke_width) dst->stroke_width = src.stroke_width;
    if (set & p_cap) dst->cap = src.cap;
    if (set & p_join) dst->join = src.join;
    if (set & p_miter) dst->miter = src.miter;
    // The start and the count describe one slice of doc->dashes and must be copied together.
    if (set & p_dash) dst->dash_begin = src.dash_begin, dst->dash_count = src.dash_count;
    if (set & p_dash_offset) dst->dash_offset = src.dash_offset;
    if (set & p_stroke_opacity) dst->stroke_opacity = src.stroke_opacity;
    if (set & p_opacity) dst->opacity = src.opacity;
    if (set & p_color) dst->color = src.color;
    if (set & p_display) dst->display_none = src.display_none;
    if (set & p_visibility) dst->hidden = src.hidden;
    if (set & p_clip_path) dst->clip_path = src.clip_path;
    if (set & p_clip_rule) dst->clip_rule = src.clip_rule;
    if (set & p_mask) dst->mask = src.mask;
    if (set & p_stop_color) dst->stop_color = src.stop_color;
    if (set & p_stop_opacity) dst->stop_opacity = src.stop_opacity;
    // Bits accumulate, so a later merge adds to what dst already specifies. The filter bit has no
    // field of its own and travels only this way.
    dst->set |= set;
}

} // namespace

// Collects the sheet text, turns it into sorted rules, then layers them and the style attribute
// over what each node's props already hold. Each later step overwrites the earlier ones, so the
// order of calls is the priority. vw and vh are indexed by node and need an entry for each; entry
// 0 serves the sheets. The id list must be sorted beforehand, as parsing a value may look up
// references.
void cascade(zeltra_svg_t* doc, const double* vw, const double* vh)
{
    // Every sheet's text first, then the rules (their views point into it).
    Array<char> text;
    for (const Node& n : doc->nodes)
        if (n.tag == tag_style && n.text_length > 0) {
            bool css = true;
            for (uint32_t a = n.attr_begin; a < n.attr_begin + n.attr_count; ++a) {
                const std::string_view type = trim(doc->value(doc->attrs[int32_t(a)]));
                // A missing or empty type means CSS. Another type, such as that of a different
                // style language, leaves the whole sheet out.
                if (doc->attrs[int32_t(a)].key == key_type && type != "text/css" && !type.empty())
                    css = false;
            }
            if (css)
                strip_comments(view(doc->strings, n.text_offset, n.text_length), &text);
        }
    Array<Rule> rules;
    // Percentages in sheets resolve against the root's viewport.
    if (text.size > 0)
        parse_sheet(doc, std::string_view(text.data, size_t(text.size)), &rules, vw[0], vh[0]);
    // Lowest priority first: specificity, then source order (insertion
    // sort: stable, and there are at most kMaxRules).
    for (int32_t i = 1; i < rules.size; ++i) {
        // Copied out because the shifting below overwrites its slot.
        const Rule r = rules[i];
        int32_t j = i;
        // Strictly greater, so equal rules do not pass each other: specificities 256, 1, 256
        // become 1, 256, 256 with the two equal ones still in source order, and the later one wins
        // when merged.
        while (j > 0 && rules[j - 1].specificity > r.specificity) {
            rules[j] = rules[j - 1];
            --j;
        }
        rules[j] = r;
    }

    // Remembers which rules fit the current node, so the second pass for !important need not match
    // selectors again. Entries are rewritten for each node, and only those below rules.size are
    // read.
    bool matched[kMaxRules];
    for (int32_t i = 0; i < doc->nodes.size; ++i) {
        Node& n = doc->nodes[i];
        std::string_view id, classes, style;
        for (uint32_t a = n.attr_begin; a < n.attr_begin + n.attr_count; ++a) {
            const Attr& at = doc->attrs[int32_t(a)];
            if (at.key == key_id) id = trim(doc->value(at));
            else if (at.key == key_class) classes = doc->value(at);
            else if (at.key == key_style) style = doc->value(at);
        }
        if (rules.size > 0) {
            std::string_view names[kMaxClasses];
            int32_t count = 0;
            // The class list is split once for each element, before the rules are tried, so each
            // class test is a plain comparison of names.
            for (size_t k = 0; k < classes.size() && count < kMaxClasses;) {
                while (k < classes.size() && is_space(classes[k]))
                    ++k;
                size_t e = k;
                while (e < classes.size() && !is_space(classes[e]))
                    ++e;
                if (e > k)
                    names[count++] = sub(classes, k, e - k);
                k = e;
            }
            const std::string_view element = tag_name(n.tag);
            for (int32_t r = 0; r < rules.size; ++r) {
                const Rule& rule = rules[r];
                // An empty element name matches any tag. Every part must then match as well, and
                // the loop below stops at the first that does not.
                bool ok = rule.element.empty() || rule.element == element;
                for (int32_t k = 0; ok && k < rule.part_count; ++k) {
                    const std::string_view part = sub(rule.parts[k], 1);
                    if (rule.parts[k][0] == '#') {
                        // The first character of a part tells its kind. An element has one id to
                        // compare but possibly several classes, of which one match suffices.
                        ok = part == id;
                    } else {
                        ok = false;
                        for (int32_t c = 0; c < count && !ok; ++c)
                            ok = names[c] == part;
                    }
                }
                matched[r] = ok;
                if (ok)
                    merge(&n.props, rule.normal);
            }
        }
        // Normal declarations of the style attribute come after the normal rules whatever their
        // specificity, and before any !important rule.
        if (!style.empty())
            apply_declarations(doc, &n.props, style, false, vw[i], vh[i]);
        for (int32_t r = 0; r < rules.size; ++r)
            if (matched[r])
                merge(&n.props, rules[r].important);
        // Important declarations of the style attribute come last and so beat everything else. The
        // attribute is parsed a second time for them.
        if (!style.empty())
            apply_declarations(doc, &n.props, style, true, vw[i], vh[i]);
    }
}

// ---- path data ---------------------------------------------------------

namespace {

// A point or a direction. In the arc code most of them are unit vectors, on the circle before it
// is mapped to the ellipse.
struct Vec {
    double x, y;
};

Vec normalized(Vec v)
{
    const double l = sqrt(v.x * v.x + v.y * v.y);
    // A zero vector is returned unchanged, since dividing by its length would produce NaN and
    // carry it into the path.
    return l > 0 ? Vec{v.x / l, v.y / l} : v;
}

// The direction halfway along the arc of the unit circle from a to b
// turning in direction s (+1 towards +y), for a turn of at most half a
// circle; at exactly half a circle (a + b vanishes) the perpendicular.
Vec bisect(Vec a, Vec b, double s)
{
    const Vec w{a.x + b.x, a.y + b.y};
    // Two nearly opposite vectors cancel, and rounding noise would then choose the direction, so
    // the perpendicular on the turning side is used. From (1, 0) to (-1, 0) with s = 1 that is (0,
    // 1).
    if (w.x * w.x + w.y * w.y < 1e-12)
        return Vec{-a.y * s, a.x * s};
    return normalized(w);
}

// One cubic for the arc of the unit circle from a to b (at most a quarter
// turn in direction s), mapped by the ellipse's matrix e.  The control
// distance 4/3 tan(t/4) comes from the turn's cosine and sine by half-angle
// identities: no trigonometric function, the same bits on every target.
// The last piece ends at exactly `to` when it is given.
void unit_arc(zeltra_path_t* path, Vec a, Vec b, double s, const zeltra_matrix_t& e, const Vec* to = nullptr)
{
    const double c = a.x * b.x + a.y * b.y;
    double sn = a.x * b.y - a.y * b.x;
    // The direction is carried by s, so only the size of the sine is wanted here.
    sn = sn < 0 ? -sn : sn;
    // For a turn of up to a quarter the cosine is not negative, so the divisor is at least about
    // 1. A half turn would make it zero, which is why callers split larger arcs first.
    const double t2 = sn / (1 + c);                   // tan(t/2)
    // For a quarter turn t2 is 1 and k is 4/3 / (1 + sqrt(2)), about 0.5523, the usual constant
    // for drawing a quarter circle as a cubic.
    const double k = 4.0 / 3.0 * (t2 / (1 + sqrt(1 + t2 * t2))); // 4/3 tan(t/4)
    // Each control point lies on the tangent at its end, at distance k: forward from a in the
    // turning direction, and backward from b.
    const Vec p1{a.x - a.y * s * k, a.y + a.x * s * k};
    const Vec p2{b.x + b.y * s * k, b.y - b.x * s * k};
    double x1, y1, x2, y2, x3, y3;
    zeltra_matrix_map(&e, p1.x, p1.y, &x1, &y1);
    zeltra_matrix_map(&e, p2.x, p2.y, &x2, &y2);
    zeltra_matrix_map(&e, b.x, b.y, &x3, &y3);
    // Mapping the last point through the matrix would leave a rounding error. Using the given end
    // makes the outline meet exactly the point from which the next segment starts.
    if (to)
        x3 = to->x, y3 = to->y;
    zeltra_path_cubic_to(path, x1, y1, x2, y2, x3, y3);
}

// The elliptical arc from the current point (x0, y0) to (x, y), by the
// endpoint-to-centre conversion of the SVG implementation notes: radii
// made absolute and scaled up when too small, a zero radius makes a line,
// equal ends draw nothing.
void arc_to(zeltra_path_t* path, double x0, double y0, double rx, double ry, double angle, bool large, bool sweep,
            double x, double y)
{
    if (x0 == x && y0 == y)
        return;
    rx = rx < 0 ? -rx : rx;
    ry = ry < 0 ? -ry : ry;
    if (rx == 0 || ry == 0) {
        zeltra_path_line_to(path, x, y);
        return;
    }
    zeltra_matrix_t rot;
    rotation(&rot, angle);
    // The first column of the rotation matrix holds the cosine and sine of the angle, exact for
    // multiples of 90 degrees.
    const double cs = rot.m00, sn = rot.m10;
    // Step 1: the midpoint in the ellipse's axes.
    const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    // Radii too small for the ends are scaled up until the arc is a half ellipse.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    bool half = false;
    if (lambda > 1) {
        const double r = sqrt(lambda);
        rx *= r;
        ry *= r;
        half = true;
    }
    // Step 2: the centre in the ellipse's axes.
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // With scaled radii the exact value is zero, but rounding could leave a small remainder or a
    // negative number under the root. Zero puts the centre at the midpoint of the two ends.
    if (num < 0 || half)
        num = 0;
    double f = den > 0 ? sqrt(num / den) : 0;
    // Two ellipses pass through both ends, one with its centre on either side of the chord. The
    // sign picks the one on which the wanted large and sweep flags hold together.
    if (large == sweep)
        f = -f;
    const double cx1 = f * rx * y1 / ry, cy1 = -f * ry * x1 / rx;
    // Step 3: the centre.
    const double cx = cs * cx1 - sn * cy1 + (x0 + x) / 2;
    const double cy = sn * cx1 + cs * cy1 + (y0 + y) / 2;
    // The ends on the unit circle of the ellipse.
    const Vec u = normalized(Vec{(x1 - cx1) / rx, (y1 - cy1) / ry});
    const Vec v = normalized(Vec{(-x1 - cx1) / rx, (-y1 - cy1) / ry});
    const double s = sweep ? 1 : -1;
    const Vec to{x, y};
    // The unit circle to user space: scale by the radii, rotate, move.
    zeltra_matrix_t e;
    // Turns the unit circle into the ellipse in one step, so the pieces below can be computed on
    // the circle alone.
    zeltra_matrix_init(&e, cs * rx, sn * rx, -sn * ry, cs * ry, cx, cy);
    // Up to a quarter turn a piece: the large flag tells a turn beyond a
    // half (the centre was chosen by it), the dot product one beyond a quarter.
    if (half || large) {
        Vec m;
        if (half) {
            m = Vec{-u.y * s, u.x * s};
        } else {
            const Vec w{u.x + v.x, u.y + v.y};
            // The sum of the ends points to the middle of the short way round, so its negative is
            // the middle of the long way. If the ends are nearly opposite, the sum vanishes and
            // the perpendicular takes its place.
            m = w.x * w.x + w.y * w.y < 1e-12 ? Vec{-u.y * s, u.x * s} : normalized(Vec{-w.x, -w.y});
        }
        // m splits the turn into two parts of at most half a circle each, as bisect requires, and
        // halving those leaves four pieces of at most a quarter, as unit_arc requires.
        const Vec q1 = bisect(u, m, s), q2 = bisect(m, v, s);
        unit_arc(path, u, q1, s, e);
        unit_arc(path, q1, m, s, e);
        unit_arc(path, m, q2, s, e);
        unit_arc(path, q2, v, s, e, &to);
    } else if (u.x * v.x + u.y * v.y < 0) {
        const Vec m = bisect(u, v, s);
        unit_arc(path, u, m, s, e);
        unit_arc(path, m, v, s, e, &to);
    } else {
        unit_arc(path, u, v, s, e, &to);
    }
}

} // namespace

// Reads commands one by one and appends segments to path. There is no error result: reading stops
// at the first thing that does not fit, and the segments before it stay in the path. A segment is
// added only after all its arguments were read, so no half-read one appears.
void parse_path_data(std::string_view d, zeltra_path_t* path)
{
    const char* p = d.data();
    const char* end = p + d.size();
    char command = 0;
    double cx = 0, cy = 0;       // current point
    double sx = 0, sy = 0;       // subpath start
    double lcx = 0, lcy = 0;     // last control point (for S, T)
    char last = 0;               // previous command, upper case
    bool open = false;           // a subpath was started
    // Both helpers advance the shared p, and they skip a separator before the argument, not after
    // it. That leaves a trailing comma for the main loop to judge.
    auto number = [&](double* v) {
        skip_separator(p, end);
        return parse_number(p, end, v);
    };
    auto flag = [&](bool* v) {
        skip_separator(p, end);
        // A flag is one character and needs no separator after it, so in "0110" the flags are 0
        // and 1 and the next number is 10. Reading it with parse_number would swallow all four
        // digits.
        if (p < end && (*p == '0' || *p == '1')) {
            *v = *p++ == '1';
            return true;
        }
        return false;
    };
    for (;;) {
        while (p < end && is_space(*p))
            ++p;
        if (p >= end)
            return;
        const char c = *p;
        // A letter starts a new command. Anything else leaves command as it was, so "L1 1 2 2"
        // repeats the line for the second pair.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            command = c;
            ++p;
        } else if (command == 0 || command == 'z' || command == 'Z') {
            return; // numbers without a command
        } else if (c == ',') {
            return; // a comma before a command's arguments
        }
        const bool rel = command >= 'a';
        const char up = char(rel ? command - 32 : command);
        if (!open && up != 'M')
            return; // data must start with a move
        // Fixed before the arguments are read, so all points of a relative curve are measured from
        // the point where the segment starts, not from each other. It is zero at the start of the
        // data, which makes a leading "m" absolute.
        const double ox = rel ? cx : 0, oy = rel ? cy : 0;
        double v[7];
        bool fl[2];
        switch (up) {
        case 'M':
            if (!number(&v[0]) || !number(&v[1]))
                return;
            cx = v[0] + ox, cy = v[1] + oy;
            sx = cx, sy = cy;
            zeltra_path_move_to(path, cx, cy);
            open = true;
            // So "M0 0 10 0 10 10" moves once and then draws two lines. The relative form
            // continues with relative lines.
            command = rel ? 'l' : 'L'; // further pairs are lines
            lcx = cx, lcy = cy;
            last = 'M';
            // Skips the code after the switch, as this case has set the control point and last
            // itself. The curve commands do so because they must keep their control point, which
            // that code would overwrite.
            continue;
        case 'Z':
            zeltra_path_close(path);
            // Closing returns the current point to where the subpath began, and a relative command
            // after it counts from there.
            cx = sx, cy = sy;
            lcx = cx, lcy = cy;
            last = 'Z';
            // A command after close without a move starts at the subpath start.
            while (p < end && is_space(*p))
                ++p;
            if (p < end && *p != 'M' && *p != 'm' && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
                zeltra_path_move_to(path, cx, cy);
            continue;
        case 'L':
            if (!number(&v[0]) || !number(&v[1]))
                return;
            cx = v[0] + ox, cy = v[1] + oy;
            zeltra_path_line_to(path, cx, cy);
            break;
        case 'H':
            if (!number(&v[0]))
                return;
            cx = v[0] + ox;
            zeltra_path_line_to(path, cx, cy);
            break;
        case 'V':
            if (!number(&v[0]))
                return;
            cy = v[0] + oy;
            zeltra_path_line_to(path, cx, cy);
            break;
        case 'C':
            for (int i = 0; i < 6; ++i)
                if (!number(&v[i]))
                    return;
            zeltra_path_cubic_to(path, v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy, v[4] + ox, v[5] + oy);
            lcx = v[2] + ox, lcy = v[3] + oy;
            cx = v[4] + ox, cy = v[5] + oy;
            last = 'C';
            continue;
        case 'S': {
            for (int i = 0; i < 4; ++i)
                if (!number(&v[i]))
                    return;
            // The first control point mirrors the previous one about the current point: with cx =
            // 10 and lcx = 8 it is 12. After anything but a C or S it is the current point itself,
            // which also keeps a stale point of a quadratic out.
            const double x1 = last == 'C' ? 2 * cx - lcx : cx, y1 = last == 'C' ? 2 * cy - lcy : cy;
            zeltra_path_cubic_to(path, x1, y1, v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy);
            lcx = v[0] + ox, lcy = v[1] + oy;
            cx = v[2] + ox, cy = v[3] + oy;
            last = 'C';
            continue;
        }
        case 'Q':
            for (int i = 0; i < 4; ++i)
                if (!number(&v[i]))
                    return;
            zeltra_path_quad_to(path, v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy);
            lcx = v[0] + ox, lcy = v[1] + oy;
            cx = v[2] + ox, cy = v[3] + oy;
            last = 'Q';
            continue;
        case 'T': {
            if (!number(&v[0]) || !number(&v[1]))
                return;
            const double x1 = last == 'Q' ? 2 * cx - lcx : cx, y1 = last == 'Q' ? 2 * cy - lcy : cy;
            zeltra_path_quad_to(path, x1, y1, v[0] + ox, v[1] + oy);
            // The mirrored point is stored, not the end point, so a run of T commands keeps
            // reflecting from one to the next and stays smooth.
            lcx = x1, lcy = y1;
            cx = v[0] + ox, cy = v[1] + oy;
            last = 'Q';
            continue;
        }
        case 'A':
            if (!number(&v[0]) || !number(&v[1]) || !number(&v[2]) || !flag(&fl[0]) || !flag(&fl[1]) ||
                !number(&v[3]) || !number(&v[4]))
                return;
            // The flags come between the angle and the end point in the data. The given end
            // becomes the current point even where arc_to draws nothing.
            arc_to(path, cx, cy, v[0], v[1], v[2], fl[0], fl[1], v[3] + ox, v[4] + oy);
            cx = v[3] + ox, cy = v[4] + oy;
            break;
        default:
            return;
        }
        // Reached by the straight segments and arcs, which have no control point to mirror.
        // Resetting it together with last makes a following S or T start from the current point.
        lcx = cx, lcy = cy;
        last = up;
    }
}

} // namespace zsvg
