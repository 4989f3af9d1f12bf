// zeltra-outline.cpp - the fixed-point outlines that the rasterizer and the
// stroker read: their storage, the conversion of paths into them (the one
// place where device coordinates in doubles become fixed point), and the
// exported check and control box.
#include "zeltra-private.h"

#include <math.h>

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

bool zeltra_outline_buffer_t::prepare(int64_t points, int64_t contours)
{
    const int64_t slots = points + contours;
    if (slots <= SMALL_POINTS && contours <= SMALL_CONTOURS) {
        outline.points = small_points;
        outline.tags = small_tags;
        outline.contour_ends = small_ends;
        outline.contour_open = small_open;
    } else {
        // One slot more in each array, so that none is a zero-size request.
        if (!zeltra_array_reserve(points_, point_capacity_, slots + 1) ||
            !zeltra_array_reserve(tags_, tag_capacity_, slots + 1) ||
            !zeltra_array_reserve(ends_, end_capacity_, contours + 1) ||
            !zeltra_array_reserve(open_, open_capacity_, contours + 1))
            return false;
        outline.points = points_;
        outline.tags = tags_;
        outline.contour_ends = ends_;
        outline.contour_open = open_;
    }
    outline.point_count = 0;
    outline.contour_count = 0;
    outline.flags = 0;
    return true;
}

void zeltra_outline_buffer_t::release()
{
    free(points_);
    free(tags_);
    free(ends_);
    free(open_);
    points_ = nullptr;
    tags_ = nullptr;
    ends_ = nullptr;
    open_ = nullptr;
    point_capacity_ = tag_capacity_ = end_capacity_ = open_capacity_ = 0;
    outline = SW_FT_Outline{};
}

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------

namespace {

// Points and contours an outline of a path needs room for.
struct outline_size {
    int points;
    int contours;
};

// The size of the outline of `path`, worked out once per conversion.  The
// contours are counted from the elements, not taken from the path's count:
// a caller may have changed element bytes through zeltra_path_get_elements.
outline_size outline_counts(const zeltra_path_t* path)
{
    const zeltra_path_element_t* elements = path->elements.data;
    const int element_count = elements ? path->elements.size : 0;
    int64_t c = 0;
    for (int i = 0; i < element_count; ++i)
        c += elements[i] == zeltra_path_element_move_to;
    // A path that starts drawing before any move_to has one contour more.
    if (element_count > 0 && elements[0] != zeltra_path_element_move_to)
        c += 1;
    outline_size size;
    size.contours = c > INT32_MAX ? INT32_MAX : static_cast<int>(c);
    size.points = path->points.data ? path->points.size : 0;
    return size;
}

// Writes the outline of `path` mapped through `matrix` into `outline`,
// whose arrays hold size.points + size.contours points and size.contours
// contours (size from outline_counts).  Coordinates are clamped to the
// outline range; a path with a NaN coordinate after mapping converts to an
// empty outline, so that nothing of it is drawn.
void convert_into(SW_FT_Outline* outline, const zeltra_path_t* path, const zeltra_matrix_t& m, outline_size size)
{
    const zeltra_path_element_t* elements = path->elements.data;
    const int element_count = elements ? path->elements.size : 0;
    const zeltra_point_t* path_points = path->points.data;
    const int path_point_count = size.points;
    const int64_t contours = size.contours;
    outline->point_count = 0;
    outline->contour_count = 0;
    outline->flags = 0;
    const int64_t point_capacity = static_cast<int64_t>(path_point_count) + contours;
    const int64_t contour_capacity = contours;
    if (contour_capacity > 0)
        outline->contour_open[0] = 1; // for a contour begun without a move_to

    SW_FT_Vector* points = outline->points;
    unsigned char* tags = outline->tags;
    int* ends = outline->contour_ends;
    unsigned char* open = outline->contour_open;
    int cursor = 0;
    bool has_nan = false;
    bool full = false; // the path's counts disagree with its elements

    auto store = [&](unsigned char tag) {
        const zeltra_point_t p = zeltra_outline_map(m, path_points[cursor++]);
        if (isnan(p.x) || isnan(p.y)) {
            has_nan = true;
            points[outline->point_count] = {0, 0};
        } else {
            points[outline->point_count] = {zeltra_outline_coord(p.x), zeltra_outline_coord(p.y)};
        }
        tags[outline->point_count] = tag;
        outline->point_count++;
    };
    auto end_contour = [&]() {
        if (outline->contour_count >= contour_capacity) {
            full = true;
            return;
        }
        ends[outline->contour_count] = outline->point_count - 1;
        outline->contour_count++;
    };

    for (int i = 0; i < element_count && !full; ++i) {
        const int remaining = path_point_count - cursor;
        switch (elements[i]) {
        case zeltra_path_element_move_to:
            if (remaining < 1 || outline->point_count >= point_capacity) {
                full = true;
                break;
            }
            if (outline->point_count != 0)
                end_contour();
            if (full || outline->contour_count >= contour_capacity) {
                full = true;
                break;
            }
            open[outline->contour_count] = 1;
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_line_to:
            if (remaining < 1 || outline->point_count >= point_capacity) {
                full = true;
                break;
            }
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_cubic_to:
            if (remaining < 3 || outline->point_count + 3 > point_capacity) {
                full = true;
                break;
            }
            store(SW_FT_CURVE_TAG_CUBIC);
            store(SW_FT_CURVE_TAG_CUBIC);
            store(SW_FT_CURVE_TAG_ON);
            break;
        case zeltra_path_element_close: {
            if (remaining < 1 || outline->contour_count >= contour_capacity) {
                full = true;
                break;
            }
            cursor++; // the close's own point is a copy of the start: skipped
            open[outline->contour_count] = 0;
            const int first = outline->contour_count == 0 ? 0 : ends[outline->contour_count - 1] + 1;
            if (first != outline->point_count) {
                if (outline->point_count >= point_capacity) {
                    full = true;
                    break;
                }
                points[outline->point_count] = points[first];
                tags[outline->point_count] = SW_FT_CURVE_TAG_ON;
                outline->point_count++;
            }
            break;
        }
        default:
            break;
        }
    }
    if (outline->point_count != 0)
        end_contour();
    // Points after the last contour end (a path whose counts disagree with
    // its elements) belong to no contour.
    if (outline->contour_count > 0)
        outline->point_count = ends[outline->contour_count - 1] + 1;
    else
        outline->point_count = 0;
    if (has_nan) {
        outline->point_count = 0;
        outline->contour_count = 0;
    }
}

} // namespace

SW_FT_Outline* sw_ft_outline_convert(zeltra_outline_buffer_t* buffer, const zeltra_path_t* path,
                                     const zeltra_matrix_t* matrix)
{
    static const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    const outline_size size = outline_counts(path);
    if (!buffer->prepare(size.points, size.contours))
        return nullptr;
    convert_into(&buffer->outline, path, matrix ? *matrix : identity, size);
    return &buffer->outline;
}

// ---------------------------------------------------------------------------
// Exported outline functions
// ---------------------------------------------------------------------------

int SW_FT_Outline_Check(const SW_FT_Outline* outline)
{
    return outline && zeltra_outline_well_formed(*outline) ? 0 : -1;
}

void SW_FT_Outline_Get_CBox(const SW_FT_Outline* outline, SW_FT_BBox* cbox)
{
    if (!outline || !cbox)
        return;
    if (outline->point_count <= 0 || !outline->points) {
        cbox->xMin = cbox->yMin = cbox->xMax = cbox->yMax = 0;
        return;
    }
    const SW_FT_Vector* p = outline->points;
    SW_FT_Pos x_min = p[0].x, x_max = p[0].x, y_min = p[0].y, y_max = p[0].y;
    for (int i = 1; i < outline->point_count; ++i) {
        if (p[i].x < x_min)
            x_min = p[i].x;
        if (p[i].x > x_max)
            x_max = p[i].x;
        if (p[i].y < y_min)
            y_min = p[i].y;
        if (p[i].y > y_max)
            y_max = p[i].y;
    }
    cbox->xMin = x_min;
    cbox->yMin = y_min;
    cbox->xMax = x_max;
    cbox->yMax = y_max;
}
