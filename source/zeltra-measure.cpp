// zeltra-measure.cpp - path measurement: the length of a path, and the point
// and direction at a distance along it.  A unit of its own beside the path
// code: it walks the flattened copy that the dasher cuts, segment by segment
// with the dasher's arithmetic, so that a dash ends where the measurement
// says it does.
#include "zeltra-private.h"

#include <math.h>

namespace {

// A flattened copy of a path in a record of the call's own.
struct flat_path {
    zeltra_path_t path = {1, 0, {0.0, 0.0}, {nullptr, 0, 0}, {nullptr, 0, 0}};

    explicit flat_path(const zeltra_path_t* source) { zeltra_path_flatten_into(source, &path); }
    flat_path(const flat_path&) = delete;
    flat_path& operator=(const flat_path&) = delete;
    ~flat_path()
    {
        path.elements.release();
        path.points.release();
    }
};

// One straight segment of a flattened path.
struct segment_t {
    zeltra_point_t p0, p1;
    double dx, dy, length;
};

// Calls visit(segment) for every line of a flattened path (move_to and
// line_to elements only) in order, until it returns true.  As in the
// dasher, a line runs from the previous point, or from the origin when the
// path begins with a line, and its length is sqrt(dx^2 + dy^2).  Returns
// where the walk starts: the point of a leading move_to, else the origin.
template <typename Visit>
zeltra_point_t walk_segments(const zeltra_path_t* flat, Visit&& visit)
{
    const int32_t size = flat->elements.size < flat->points.size ? flat->elements.size : flat->points.size;
    zeltra_point_t p0 = {0.0, 0.0};
    if (size > 0 && flat->elements.data[0] != zeltra_path_element_line_to)
        p0 = flat->points.data[0];
    const zeltra_point_t start = p0;
    for (int32_t i = 0; i < size; ++i) {
        const zeltra_point_t p1 = flat->points.data[i];
        if (flat->elements.data[i] == zeltra_path_element_line_to) {
            const double dx = p1.x - p0.x;
            const double dy = p1.y - p0.y;
            if (visit(segment_t{p0, p1, dx, dy, sqrt(dx * dx + dy * dy)}))
                break;
        }
        p0 = p1;
    }
    return start;
}

// The sum of the segment lengths, in path order (the order the dasher adds
// them up in).
double flat_length(const zeltra_path_t* flat)
{
    double total = 0.0;
    walk_segments(flat, [&](const segment_t& s) {
        total += s.length;
        return false;
    });
    return total;
}

} // namespace

double zeltra_path_get_length(const zeltra_path_t* path)
{
    if (!path)
        return 0.0;
    const flat_path flat(path);
    const double total = flat_length(&flat.path);
    return isfinite(total) ? total : 0.0;
}

void zeltra_path_get_point_at_length(const zeltra_path_t* path, double distance, double* x, double* y,
                                     double* angle)
{
    zeltra_point_t at = {0.0, 0.0};
    double direction = 0.0;
    if (path) {
        const flat_path flat(path);
        const double total = flat_length(&flat.path);
        if (isfinite(total)) {
            double d = distance > 0.0 ? distance : 0.0; // NaN too
            if (d > total)
                d = total;
            // The segment whose end lies beyond d holds it: a distance at a
            // vertex belongs to the segment leaving it, as a dash that ends
            // at a vertex is cut at the start of the next segment.  t and
            // the point are the dasher's cut, term for term.
            double before = 0.0;
            bool found = false, any = false;
            segment_t last = {};
            const zeltra_point_t start = walk_segments(&flat.path, [&](const segment_t& s) {
                if (!(s.length > 0.0))
                    return false;
                any = true;
                last = s;
                if (d - before < s.length) {
                    const double t = (d - before) / s.length;
                    at.x = s.dx * t + s.p0.x;
                    at.y = t * s.dy + s.p0.y;
                    found = true;
                    return true;
                }
                before += s.length;
                return false;
            });
            if (any) {
                if (!found) // d is the whole length: the end of the last segment
                    at = last.p1;
                direction = zeltra_atan2(last.dy, last.dx);
            } else {
                at = start;
            }
        }
    }
    if (x)
        *x = at.x;
    if (y)
        *y = at.y;
    if (angle)
        *angle = direction;
}
