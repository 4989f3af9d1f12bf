// zeltra-dash.cpp - dash patterns: cutting a flattened path into the pieces
// that a stroke draws.
#include "zeltra-private.h"

#include <float.h>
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

// The dashes of a walk, appended to a path.  With a view, each dash is
// measured as it grows and taken back when it ends if its stroke cannot
// reach the view's box, so that the stroker never sees it.
class dash_output {
public:
    dash_output(zeltra_path_t* path, zeltra_dash_view_t* view) : path_(path), view_(view) {}

    void begin(double x, double y)
    {
        if (view_) {
            size_ = path_->elements.size;
            contours_ = path_->contours;
            start_ = path_->start;
            nan_ = false;
            x_min_ = y_min_ = INFINITY;
            x_max_ = y_max_ = -INFINITY;
            measure(x, y);
        }
        dash_append(path_, zeltra_path_element_move_to, x, y);
        open_ = true;
    }
    void extend(double x, double y)
    {
        if (view_)
            measure(x, y);
        dash_append(path_, zeltra_path_element_line_to, x, y);
    }
    // The open dash, if any, is complete.
    void end()
    {
        if (!open_)
            return;
        open_ = false;
        if (!view_ || nan_ || !(x_max_ < view_->x_min || x_min_ > view_->x_max || y_max_ < view_->y_min ||
                                y_min_ > view_->y_max))
            return;
        path_->elements.size = size_;
        path_->points.size = size_;
        path_->contours = contours_;
        path_->start = start_;
        view_->dropped++;
    }

private:
    // The point as the outline conversion places it: mapped in the same
    // order of operations, in 26.6 units, clamped to the outline range.
    // A NaN (which empties the whole outline) keeps the dash.
    void measure(double x, double y)
    {
        const zeltra_matrix_t& m = view_->matrix;
        const double dx = zeltra_outline_units(m.m00 * x + m.m01 * y + m.m02);
        const double dy = zeltra_outline_units(m.m10 * x + m.m11 * y + m.m12);
        if (isnan(dx) || isnan(dy)) {
            nan_ = true;
            return;
        }
        x_min_ = dx < x_min_ ? dx : x_min_;
        x_max_ = dx > x_max_ ? dx : x_max_;
        y_min_ = dy < y_min_ ? dy : y_min_;
        y_max_ = dy > y_max_ ? dy : y_max_;
    }

    zeltra_path_t* path_;
    zeltra_dash_view_t* view_;
    bool open_ = false;
    // The open dash: where it starts in the path (its elements and points
    // run in step), what the path was before it, and its box.
    int32_t size_ = 0, contours_ = 0;
    zeltra_point_t start_ = {0.0, 0.0};
    bool nan_ = false;
    double x_min_ = 0.0, y_min_ = 0.0, x_max_ = 0.0, y_max_ = 0.0;
};

// How many dashes a segment surely begins, whatever the pattern's phase: a
// cut moves the walk on by at most `longest` and its rounding, and cuts
// alternate between dash and gap, so a segment of N cuts begins N / 2 - 1/2
// of them; half of that, to spare any doubt about rounding.
double surely_begun(double length, double longest)
{
    if (!(length > 2.0 * longest)) // NaN too
        return 0.0;
    const double step = longest + 0x1p-50 * (length + longest);
    const double cuts = (length - 2.0 * longest) / step;
    return cuts > 8.0 ? 0.25 * cuts - 1.0 : 0.0; // NaN fails
}

// Whether the segments of a flattened path from element `from` on (p0 the
// point before it) surely begin more than `allowed` dashes.
bool surely_passes(const zeltra_path_t* flat, int32_t from, int32_t size, zeltra_point_t p0, double longest,
                   double allowed)
{
    double begun = 0.0;
    for (int32_t i = from; i < size; ++i) {
        const zeltra_point_t p1 = flat->points.data[i];
        if (flat->elements.data[i] == zeltra_path_element_line_to) {
            const double dx = p1.x - p0.x;
            const double dy = p1.y - p0.y;
            begun += surely_begun(sqrt(dx * dx + dy * dy), longest);
            if (begun > allowed)
                return true;
        }
        p0 = p1;
    }
    return false;
}

// Whether the segment p0 p1 lies beyond one side of the view's box by more
// than the rounding of any point cut from it and mapped (a few units in the
// last place of the largest magnitude involved), so that every dash begun
// and ended on it is left out whatever its cut points round to.
bool segment_far_from_view(zeltra_point_t p0, zeltra_point_t p1, const zeltra_dash_view_t& view)
{
    const zeltra_matrix_t& m = view.matrix;
    const double x0 = m.m00 * p0.x + m.m01 * p0.y + m.m02, y0 = m.m10 * p0.x + m.m11 * p0.y + m.m12;
    const double x1 = m.m00 * p1.x + m.m01 * p1.y + m.m02, y1 = m.m10 * p1.x + m.m11 * p1.y + m.m12;
    const double largest = fmax(fmax(fabs(p0.x), fabs(p1.x)), fmax(fabs(p0.y), fabs(p1.y)));
    // Beyond 1e300 (or NaN) a cut could overflow: never far then.
    if (!(largest <= 1e300 && fabs(x0) <= 1e300 && fabs(y0) <= 1e300 && fabs(x1) <= 1e300 && fabs(y1) <= 1e300))
        return false;
    const double grow_x = 1e-9 * ((fabs(m.m00) + fabs(m.m01)) * largest + fabs(m.m02)) + 1.0;
    const double grow_y = 1e-9 * ((fabs(m.m10) + fabs(m.m11)) * largest + fabs(m.m12)) + 1.0;
    return zeltra_outline_units(fmax(x0, x1) + grow_x) < view.x_min ||
           zeltra_outline_units(fmin(x0, x1) - grow_x) > view.x_max ||
           zeltra_outline_units(fmax(y0, y1) + grow_y) < view.y_min ||
           zeltra_outline_units(fmin(y0, y1) - grow_y) > view.y_max;
}

// Appends the dashes of a flattened path (move-to and line-to elements
// only, one point each) to result; false when there would be more than
// kMaxDashes of them.  Dashes that cannot be seen count too, so that the
// view changes which dashes are kept and nothing else.
bool dash_walk(const zeltra_dash_t* dash, const zeltra_path_t* flat, zeltra_path_t* result,
               zeltra_dash_view_t* view)
{
    const double* data = dash->data;
    const int32_t count = dash->count;
    const dash_position start = start_position(dash);
    dash_position at = start;
    zeltra_point_t p0 = {0.0, 0.0};
    int64_t dashes = 0;
    dash_output out(result, view);
    double longest = 0.0;
    for (int32_t i = 0; i < count; ++i)
        longest = data[i] > longest ? data[i] : longest;

    const int32_t size = flat->elements.size < flat->points.size ? flat->elements.size : flat->points.size;
    bool looked_ahead = false;
    for (int32_t i = 0; i < size; ++i) {
        const zeltra_point_t p1 = flat->points.data[i];
        if (flat->elements.data[i] != zeltra_path_element_line_to) {
            // Every sub-path starts afresh at the offset.
            out.end();
            at = start;
            p0 = p1;
            if (at.on) {
                if (++dashes > kMaxDashes)
                    return false;
                out.begin(p0.x, p0.y);
            }
            continue;
        }
        const double dx = p1.x - p0.x;
        const double dy = p1.y - p0.y;
        const double length = sqrt(dx * dx + dy * dy);
        double walked = 0.0;
        double left = data[at.index] - at.phase; // rest of the current dash or gap
        // An infinite segment is cut until the dashes pass the limit, every
        // cut at p0 (walked / length is 0), as long as `walked` stays
        // finite: so with lengths up to 1e300 it is past the limit at once.
        if (isinf(length) && fabs(left) <= 1e300 && longest <= 1e300)
            return false;
        // A segment of a thousand periods sends a look ahead, once, at what
        // is left of the path: when that surely holds more dashes than are
        // left to allow, the walk would end there anyway, a million cuts
        // later.
        if (!looked_ahead && length > 1024.0 * longest) {
            looked_ahead = true;
            if (surely_passes(flat, i, size, p0, longest, double(kMaxDashes - dashes)))
                return false;
        }
        // On a long segment far beyond the box every dash begun on it is
        // left out, so those are only counted: the cuts run as ever, but
        // their points are worked out only for the dash open on entering
        // and for one still open at the end.
        const bool far = view && length > 8.0 * longest && segment_far_from_view(p0, p1, *view);
        bool quiet = far && !at.on;
        bool pending = false; // a dash begun quietly, open
        double begun = 0.0;   // at this `walked`
        bool cut = false;
        while (length - walked > left) {
            walked += left;
            if (quiet) {
                if (at.on) {
                    view->dropped++;
                    pending = false;
                } else {
                    if (++dashes > kMaxDashes)
                        return false;
                    pending = true;
                    begun = walked;
                }
                at.on = !at.on;
                at.index = at.index + 1 < count ? at.index + 1 : 0;
                left = data[at.index];
                cut = true;
                continue;
            }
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
                out.extend(x, y);
                out.end();
            } else {
                if (++dashes > kMaxDashes)
                    return false;
                out.begin(x, y);
            }
            at.on = !at.on;
            at.index = at.index + 1 < count ? at.index + 1 : 0;
            left = data[at.index];
            cut = true;
            quiet = far;
        }
        if (pending) {
            const double t = begun / length;
            out.begin(dx * t + p0.x, t * dy + p0.y);
        }
        at.phase = cut ? length - walked : at.phase + length;
        if (at.on)
            out.extend(p1.x, p1.y);
        p0 = p1;
    }
    out.end();
    return true;
}

// The pieces of a flattened path whose stroke can reach the view's box,
// appended to result.  A segment whose two ends lie beyond the same side of
// the box is far: its stroke and joins lie wholly beyond that side.  Runs of
// far segments are left out but for the first and the last, which end the
// pieces beside them: where a piece is cut, the cap that replaces a join and
// the stroker's rounding of its corners there lie on a far segment, beyond
// the box, and what is left out, a band along the path that never comes
// near the box, winds around no point of it.  So the pixels are those of
// the whole path.  The segments left out count as dropped.  False, with
// result unfinished, for a path that begins without a move_to or has a
// point that maps to NaN (which empties the whole outline, so nothing may
// be left out).
bool reaching_pieces(const zeltra_path_t* flat, zeltra_path_t* result, zeltra_dash_view_t* view_out)
{
    const zeltra_dash_view_t& view = *view_out;
    const zeltra_matrix_t& m = view.matrix;
    const int32_t size = flat->elements.size < flat->points.size ? flat->elements.size : flat->points.size;
    if (size > 0 && flat->elements.data[0] != zeltra_path_element_move_to)
        return false;
    zeltra_point_t before = {0.0, 0.0}, p0 = {0.0, 0.0}; // the last two points
    bool after_segment = false; // p0 ends a segment
    double x0 = 0.0, y0 = 0.0;  // p0 as the outline conversion places it
    bool open = false;          // a piece is being written, up to p0
    bool far_end = false;       // and its last segment is far
    for (int32_t i = 0; i < size; ++i) {
        const zeltra_point_t p1 = flat->points.data[i];
        const double x1 = zeltra_outline_units(m.m00 * p1.x + m.m01 * p1.y + m.m02);
        const double y1 = zeltra_outline_units(m.m10 * p1.x + m.m11 * p1.y + m.m12);
        if (isnan(x1) || isnan(y1))
            return false;
        const bool left = x1 < view.x_min, right = x1 > view.x_max, above = y1 < view.y_min, below = y1 > view.y_max;
        if (flat->elements.data[i] != zeltra_path_element_line_to) {
            open = far_end = after_segment = false;
            if (!(left || right || above || below)) { // a lone point's stroke, if it has one
                dash_append(result, zeltra_path_element_move_to, p1.x, p1.y);
                open = true;
            }
        } else if ((left && x0 < view.x_min) || (right && x0 > view.x_max) || (above && y0 < view.y_min) ||
                   (below && y0 > view.y_max)) {
            if (open && !far_end) {
                dash_append(result, zeltra_path_element_line_to, p1.x, p1.y);
                far_end = true;
            } else {
                open = false;
                view_out->dropped++;
            }
            after_segment = true;
        } else {
            if (!open) {
                // The piece begins with the far segment before it, if any.
                dash_append(result, zeltra_path_element_move_to, after_segment ? before.x : p0.x,
                            after_segment ? before.y : p0.y);
                if (after_segment)
                    dash_append(result, zeltra_path_element_line_to, p0.x, p0.y);
            }
            dash_append(result, zeltra_path_element_line_to, p1.x, p1.y);
            open = true;
            far_end = false;
            after_segment = true;
        }
        before = p0;
        p0 = p1;
        x0 = x1;
        y0 = y1;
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
                                           zeltra_path_t* flat, zeltra_path_t* result,
                                           zeltra_dash_view_t* view)
{
    // Curves too large to flatten are stroked solid as they are; where that
    // is known beforehand, the copy (millions of lines) is not built.
    if (zeltra_path_flattening_stops_early(path) || !zeltra_path_flatten_into(path, flat))
        return path;
    // The record is public: a pattern built by hand is checked here too.
    if (!dash || !pattern_can_end(dash->offset, dash->data, dash->count))
        return flat;
    zeltra_path_clear(result);
    result->elements.reserve(flat->elements.size);
    result->points.reserve(flat->points.size);
    if (dash_walk(dash, flat, result, view))
        return result;
    // Too many dashes: the copy is stroked solid, of which only the pieces
    // that can be seen are handed on.
    zeltra_path_clear(result);
    if (!view || !reaching_pieces(flat, result, view))
        return flat;
    return result;
}

bool zeltra_dash_path_beside_view(const zeltra_path_t* path, const zeltra_dash_view_t* view)
{
    // The user box of every point; a path that begins without a move_to
    // is walked from (0, 0).
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    if (path->elements.size > 0 && path->elements.data[0] != zeltra_path_element_move_to)
        x0 = y0 = x1 = y1 = 0.0;
    for (int32_t i = 0; i < path->points.size; ++i) {
        const zeltra_point_t& p = path->points.data[i];
        // Beyond 1e300, midpoints and cuts could overflow; NaN never compares.
        if (!(fabs(p.x) <= 1e300 && fabs(p.y) <= 1e300))
            return false;
        x0 = p.x < x0 ? p.x : x0;
        x1 = p.x > x1 ? p.x : x1;
        y0 = p.y < y0 ? p.y : y0;
        y1 = p.y > y1 ? p.y : y1;
    }
    if (!(x0 <= x1))
        return false; // no point at all
    // Flattening and cutting keep every coordinate within the box, up to
    // a few units in the last place of its largest magnitude; mapping adds
    // as much again.  The device box is that of the box's corners, grown
    // by far more than either.
    const zeltra_matrix_t& m = view->matrix;
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    double dx0 = INFINITY, dy0 = INFINITY, dx1 = -INFINITY, dy1 = -INFINITY;
    for (const auto& c : corners) {
        const double x = m.m00 * c[0] + m.m01 * c[1] + m.m02;
        const double y = m.m10 * c[0] + m.m11 * c[1] + m.m12;
        if (!(fabs(x) <= DBL_MAX && fabs(y) <= DBL_MAX))
            return false;
        dx0 = x < dx0 ? x : dx0;
        dx1 = x > dx1 ? x : dx1;
        dy0 = y < dy0 ? y : dy0;
        dy1 = y > dy1 ? y : dy1;
    }
    const double largest = fmax(fmax(fabs(x0), fabs(x1)), fmax(fabs(y0), fabs(y1)));
    const double grow_x = 1e-9 * ((fabs(m.m00) + fabs(m.m01)) * largest + fabs(m.m02));
    const double grow_y = 1e-9 * ((fabs(m.m10) + fabs(m.m11)) * largest + fabs(m.m12));
    // Clamping to the outline range is monotone, so a side of the view
    // that holds the box holds every clamped point in it.
    return zeltra_outline_units(dx1 + grow_x) < view->x_min || zeltra_outline_units(dx0 - grow_x) > view->x_max ||
           zeltra_outline_units(dy1 + grow_y) < view->y_min || zeltra_outline_units(dy0 - grow_y) > view->y_max;
}

zeltra_path_t* zeltra_dash_path(const zeltra_dash_t* dash, const zeltra_path_t* path)
{
    zeltra_path_t* flat = zeltra_path_create();
    if (!flat)
        return nullptr;
    zeltra_path_t* result = zeltra_path_create();
    const zeltra_path_t* dashed = result ? zeltra_dash_path_into(dash, path, flat, result, nullptr)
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
