// Helpers for the rasterizer and span-list tests: hand-built outlines and
// paths, and a capture of everything the rasterizer delivers.
#ifndef ZELTRA_RASTER_HELPERS_H
#define ZELTRA_RASTER_HELPERS_H

#include "test_util.h"
#include "zeltra-private.h"

#include <math.h>

#include <ostream>

#include <string>
#include <vector>

namespace zt {

struct Span {
    int x, y, len, coverage;
    bool operator==(const Span& o) const { return x == o.x && y == o.y && len == o.len && coverage == o.coverage; }
};

inline std::ostream& operator<<(std::ostream& os, const Span& s)
{
    return os << "(" << s.x << ", " << s.y << ", " << s.len << ", " << s.coverage << ")";
}

struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

inline std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "box(" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << ")";
}

// Everything one render delivers.
struct Capture {
    std::vector<Span> spans;
    std::vector<int> batches;
    std::vector<Box> boxes;

    static void on_spans(int count, const SW_FT_Span* spans, void* user)
    {
        Capture* c = static_cast<Capture*>(user);
        c->batches.push_back(count);
        for (int i = 0; i < count; ++i)
            c->spans.push_back({spans[i].x, spans[i].y, spans[i].len, spans[i].coverage});
    }
    static void on_box(int x, int y, int w, int h, void* user)
    {
        static_cast<Capture*>(user)->boxes.push_back({x, y, w, h});
    }
};

// An outline in 26.6 units, built contour by contour.
struct Outline {
    std::vector<SW_FT_Vector> points;
    std::vector<unsigned char> tags;
    std::vector<int> ends;
    std::vector<unsigned char> open;
    int32_t flags = 0;
    SW_FT_Outline record{};

    Outline& point(long x, long y, unsigned char tag = SW_FT_CURVE_TAG_ON)
    {
        points.push_back({x, y});
        tags.push_back(tag);
        return *this;
    }
    Outline& end(bool open_contour = false)
    {
        ends.push_back(static_cast<int>(points.size()) - 1);
        open.push_back(open_contour);
        return *this;
    }
    // Axis-aligned rectangle, clockwise on screen (y down).
    Outline& rect(long x0, long y0, long x1, long y1)
    {
        return point(x0, y0).point(x1, y0).point(x1, y1).point(x0, y1).end();
    }
    Outline& rect_ccw(long x0, long y0, long x1, long y1)
    {
        return point(x0, y0).point(x0, y1).point(x1, y1).point(x1, y0).end();
    }
    const SW_FT_Outline* get()
    {
        record.contour_count = static_cast<int>(ends.size());
        record.point_count = static_cast<int>(points.size());
        record.points = points.data();
        record.tags = tags.data();
        record.contour_ends = ends.data();
        record.contour_open = open.data();
        record.flags = flags;
        return &record;
    }
    // Room for `n` points and contours, empty, for an export to fill.
    SW_FT_Outline* room(size_t n)
    {
        points.assign(n, SW_FT_Vector{0, 0});
        tags.assign(n, 0xFF);
        ends.assign(n, -7);
        open.assign(n, 0);
        get();
        record.point_count = 0;
        record.contour_count = 0;
        return &record;
    }
};

// The parameters of a render of `outline` into `capture`.
inline SW_FT_Raster_Params capture_params(const SW_FT_Outline* outline, Capture& capture, int flags,
                                          const SW_FT_BBox* clip)
{
    SW_FT_Raster_Params params{};
    params.source = outline;
    params.flags = flags;
    params.span_func = Capture::on_spans;
    params.bbox_func = Capture::on_box;
    params.user = &capture;
    if (clip) {
        params.clip_box = *clip;
        params.flags |= SW_FT_RASTER_FLAG_CLIP;
    }
    return params;
}

// Renders through a raster function table (the library's, or a test build's).
inline int render_with(const SW_FT_Raster_Funcs& funcs, const SW_FT_Outline* outline, Capture& capture,
                       int flags = 3, const SW_FT_BBox* clip = nullptr)
{
    const SW_FT_Raster_Params params = capture_params(outline, capture, flags, clip);
    return funcs.raster_render(nullptr, &params);
}

inline int render(const SW_FT_Outline* outline, Capture& capture, int flags = 3, const SW_FT_BBox* clip = nullptr)
{
    return render_with(sw_ft_grays_raster, outline, capture, flags, clip);
}

inline SW_FT_BBox bbox(long x0, long y0, long x1, long y1)
{
    SW_FT_BBox b;
    b.xMin = x0;
    b.yMin = y0;
    b.xMax = x1;
    b.yMax = y1;
    return b;
}

// Every span of a list, its fields serialised explicitly (no padding).
inline std::string spans_hash(const std::vector<Span>& spans)
{
    std::vector<uint8_t> bytes;
    for (const Span& s : spans) {
        const int v[4] = {s.x, s.y, s.len, s.coverage};
        for (int f : v)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(f) >> (8 * i)));
    }
    return sha256(bytes.data(), bytes.size());
}

inline std::vector<Span> rle_spans(const zeltra_rle_t* rle)
{
    std::vector<Span> out;
    for (int i = 0; i < rle->size; ++i)
        out.push_back({rle->spans[i].x, rle->spans[i].y, rle->spans[i].len, rle->spans[i].coverage});
    return out;
}

inline Box rle_box(const zeltra_rle_t* rle) { return {rle->bbox.x, rle->bbox.y, rle->bbox.w, rle->bbox.h}; }

// The box of a list of spans: from the smallest x to the largest x + len,
// from the first row to the last; (0, 0, 0, 0) for none.
inline Box box_of(const std::vector<Span>& spans)
{
    if (spans.empty())
        return {0, 0, 0, 0};
    int x0 = spans[0].x, x1 = spans[0].x + spans[0].len, y0 = spans[0].y, y1 = spans[0].y;
    for (const Span& s : spans) {
        x0 = s.x < x0 ? s.x : x0;
        x1 = s.x + s.len > x1 ? s.x + s.len : x1;
        y0 = s.y < y0 ? s.y : y0;
        y1 = s.y > y1 ? s.y : y1;
    }
    return {x0, y0, x1 - x0, y1 - y0 + 1};
}

// Whether spans come by row, then column, none overlapping the one before.
inline bool in_list_order(const std::vector<Span>& spans)
{
    for (size_t i = 1; i < spans.size(); ++i) {
        const Span& a = spans[i - 1];
        const Span& b = spans[i];
        if (b.y < a.y || (b.y == a.y && b.x < a.x + a.len))
            return false;
    }
    return true;
}

// A path record over vectors owned by the helper, so that conversion can
// be tested on exact element sequences (including ones the path API never
// builds).
struct RawPath {
    std::vector<zeltra_path_element_t> elements;
    std::vector<zeltra_point_t> points;
    int contours = 0;
    zeltra_point_t start{0, 0};
    zeltra_path_t record{};

    RawPath& move(double x, double y)
    {
        elements.push_back(zeltra_path_element_move_to);
        points.push_back({x, y});
        start = {x, y};
        contours++;
        return *this;
    }
    RawPath& line(double x, double y)
    {
        elements.push_back(zeltra_path_element_line_to);
        points.push_back({x, y});
        return *this;
    }
    RawPath& cubic(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        elements.push_back(zeltra_path_element_cubic_to);
        points.push_back({x1, y1});
        points.push_back({x2, y2});
        points.push_back({x3, y3});
        return *this;
    }
    RawPath& close()
    {
        elements.push_back(zeltra_path_element_close);
        points.push_back(start);
        return *this;
    }
    const zeltra_path_t* get()
    {
        record.ref_count = 1;
        record.contours = contours;
        record.start = start;
        record.elements = {elements.empty() ? nullptr : elements.data(), static_cast<int32_t>(elements.size()),
                           static_cast<int32_t>(elements.size())};
        record.points = {points.empty() ? nullptr : points.data(), static_cast<int32_t>(points.size()),
                         static_cast<int32_t>(points.size())};
        return &record;
    }
};

// Fills `path` into a fresh span list.
inline std::vector<Span> fill_spans(const zeltra_path_t* path, const zeltra_matrix_t* matrix = nullptr,
                                    const zeltra_rect_t* clip = nullptr, int rule = zeltra_fill_rule_non_zero,
                                    Box* box = nullptr)
{
    static const zeltra_matrix_t identity = {1, 0, 0, 1, 0, 0};
    zeltra_rle_t* rle = zeltra_rle_create();
    zeltra_rle_rasterize(rle, path, matrix ? matrix : &identity, clip, nullptr, rule);
    std::vector<Span> spans = rle_spans(rle);
    if (box)
        *box = rle_box(rle);
    zeltra_rle_destroy(rle);
    return spans;
}

// The same run (x, len, coverage) on every row from y0 up to y1.
inline std::vector<Span> rows_of(int x, int len, int coverage, int y0, int y1)
{
    std::vector<Span> out;
    for (int y = y0; y < y1; ++y)
        out.push_back({x, y, len, coverage});
    return out;
}

} // namespace zt

#endif
