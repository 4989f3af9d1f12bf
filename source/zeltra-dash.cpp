// zeltra-dash.cpp - dash patterns: cutting a flattened path into the pieces
// that a stroke draws.
#include "zeltra-private.h"

#include <math.h>

namespace {

// Past this many dashes a pattern is too fine for its path to be worth
// dashing (and the walk would allocate without bound or, once the cut
// positions stop moving in double precision, never end): the path is
// stroked solid instead.
constexpr int64_t kMaxDashes = 1000000;

// Offsets that the one-length-at-a-time walk would take more steps than
// this to reduce are reduced modulo the period first.
constexpr double kMaxOffsetSteps = 1048576.0;

// The walk only progresses if every length is a finite non-negative number
// and some length is positive; other patterns could never end.
bool pattern_can_end(double offset, const double* data, int32_t count)
{
    if (!data || count <= 0 || !isfinite(offset))
        return false;
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        if (!(data[i] >= 0.0) || !isfinite(data[i]))
            return false;
        sum += data[i];
    }
    return sum > 0.0;
}

// Where a sub-path starts in the pattern.
struct dash_position {
    int32_t index; // current dash or gap
    bool on;       // in a dash
    double phase;  // distance already used of data[index]
};

// Exact remainder of x (finite, >= 0) modulo m (> 0): binary long division
// where every subtraction is exact (m' <= r < 2m' makes r - m' exact), so
// every target gets the same bits without a library fmod.
double exact_remainder(double x, double m)
{
    double r = x;
    double step = m;
    while (step <= r * 0.5)
        step *= 2.0;
    for (;;) {
        if (r >= step)
            r -= step;
        if (step == m)
            break;
        step *= 0.5;
    }
    return r;
}

dash_position start_position(const zeltra_dash_t* dash)
{
    const double* data = dash->data;
    const int32_t count = dash->count;
    double phase = dash->offset;

    // Very large offsets: drop whole periods first.  A period that brings
    // the walk back to a dash at index 0 spans every length once for an
    // even count and twice for an odd one (the lengths swap roles).
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += data[i];
    if (phase > 0.0 && phase / sum * count > kMaxOffsetSteps) {
        double period = count % 2 == 0 ? sum : 2.0 * sum;
        if (period < INFINITY)
            phase = exact_remainder(phase, period);
    }

    // Then length by length, in this order: where the first dash starts
    // (and so every dash after it) depends on each subtraction's rounding.
    dash_position p = {0, true, phase};
    while (p.phase >= data[p.index]) {
        p.phase -= data[p.index];
        p.index = p.index + 1 < count ? p.index + 1 : 0;
        p.on = !p.on;
    }
    return p;
}

// zeltra_path_move_to and zeltra_path_line_to, inline.
inline void dash_append(zeltra_path_t* path, zeltra_path_element_t element, double x, double y)
{
    if (!path->elements.grow(1) || !path->points.grow(1))
        return;
    const zeltra_point_t p = {x, y};
    path->elements.data[path->elements.size++] = element;
    path->points.data[path->points.size++] = p;
    if (element == zeltra_path_element_move_to) {
        path->contours++;
        path->start = p;
    }
}

// Appends the dashes of a flattened path (move-to and line-to elements
// only, one point each) to result; false when there would be more than
// kMaxDashes of them.
bool dash_walk(const zeltra_dash_t* dash, const zeltra_path_t* flat, zeltra_path_t* result)
{
    const double* data = dash->data;
    const int32_t count = dash->count;
    const dash_position start = start_position(dash);
    dash_position at = start;
    zeltra_point_t p0 = {0.0, 0.0};
    int64_t dashes = 0;

    const int32_t size = flat->elements.size < flat->points.size ? flat->elements.size : flat->points.size;
    for (int32_t i = 0; i < size; ++i) {
        const zeltra_point_t p1 = flat->points.data[i];
        if (flat->elements.data[i] != zeltra_path_element_line_to) {
            // Every sub-path starts afresh at the offset.
            at = start;
            p0 = p1;
            if (at.on) {
                if (++dashes > kMaxDashes)
                    return false;
                dash_append(result, zeltra_path_element_move_to, p0.x, p0.y);
            }
            continue;
        }
        const double dx = p1.x - p0.x;
        const double dy = p1.y - p0.y;
        const double length = sqrt(dx * dx + dy * dy);
        double walked = 0.0;
        double left = data[at.index] - at.phase; // rest of the current dash or gap
        bool cut = false;
        while (length - walked > left) {
            walked += left;
            // The cut lies at p0 + d t, t = walked / length.  These
            // operations are frozen, as every dash end (so the pixels of
            // every dashed stroke) and the measurement, which repeats them
            // term for term (zeltra-measure.cpp), depend on them: the length
            // as sqrt(dx dx + dy dy), walked summed cut by cut, a division
            // rather than a product with 1 / length, p0 + d t rather than
            // p0 (1 - t) + p1 t.  A zero-length segment is only cut when
            // rounding left a hair of negative length; its cuts lie on its
            // one point.
            double x = p0.x, y = p0.y;
            if (length > 0.0) {
                const double t = walked / length;
                x = dx * t + p0.x;
                y = t * dy + p0.y;
            }
            if (at.on) {
                dash_append(result, zeltra_path_element_line_to, x, y);
            } else {
                if (++dashes > kMaxDashes)
                    return false;
                dash_append(result, zeltra_path_element_move_to, x, y);
            }
            at.on = !at.on;
            at.index = at.index + 1 < count ? at.index + 1 : 0;
            left = data[at.index];
            cut = true;
        }
        at.phase = cut ? length - walked : at.phase + length;
        if (at.on)
            dash_append(result, zeltra_path_element_line_to, p1.x, p1.y);
        p0 = p1;
    }
    return true;
}

} // namespace

zeltra_dash_t* zeltra_dash_create(double offset, const double* data, int count)
{
    if (!pattern_can_end(offset, data, count))
        return nullptr;
    if (static_cast<uint64_t>(count) > SIZE_MAX / sizeof(double))
        return nullptr;

    auto* dash = static_cast<zeltra_dash_t*>(malloc(sizeof(zeltra_dash_t)));
    if (!dash)
        return nullptr;
    dash->data = static_cast<double*>(malloc(static_cast<size_t>(count) * sizeof(double)));
    if (!dash->data) {
        free(dash);
        return nullptr;
    }
    memcpy(dash->data, data, static_cast<size_t>(count) * sizeof(double));
    dash->offset = offset;
    dash->count = count;
    return dash;
}

zeltra_dash_t* zeltra_dash_clone(const zeltra_dash_t* dash)
{
    return dash ? zeltra_dash_create(dash->offset, dash->data, dash->count) : nullptr;
}

void zeltra_dash_destroy(zeltra_dash_t* dash)
{
    if (!dash)
        return;
    free(dash->data);
    free(dash);
}

const zeltra_path_t* zeltra_dash_path_into(const zeltra_dash_t* dash, const zeltra_path_t* path,
                                           zeltra_path_t* flat, zeltra_path_t* result)
{
    if (!zeltra_path_flatten_into(path, flat))
        return path; // curves too large to flatten: stroked solid as they are
    // The record is public: a pattern built by hand is checked here too.
    if (!dash || !pattern_can_end(dash->offset, dash->data, dash->count))
        return flat;
    zeltra_path_clear(result);
    result->elements.reserve(flat->elements.size);
    result->points.reserve(flat->points.size);
    if (!dash_walk(dash, flat, result))
        return flat; // stroked solid
    return result;
}

zeltra_path_t* zeltra_dash_path(const zeltra_dash_t* dash, const zeltra_path_t* path)
{
    zeltra_path_t* flat = zeltra_path_create();
    if (!flat)
        return nullptr;
    zeltra_path_t* result = zeltra_path_create();
    const zeltra_path_t* dashed = result ? zeltra_dash_path_into(dash, path, flat, result)
                                         : zeltra_path_flatten_into(path, flat) ? flat : path;
    if (dashed == result) {
        zeltra_path_destroy(flat);
        return result;
    }
    zeltra_path_destroy(result);
    if (dashed == flat)
        return flat;
    zeltra_path_destroy(flat);
    return zeltra_path_clone(path);
}
