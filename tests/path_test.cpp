// Paths: building, growth, copies and transforms.
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

using zt::elements;
using zt::Path;
using zt::pt;

namespace {

constexpr double K = 0.5522847498307935;



std::vector<zeltra_point_t> points(const zeltra_path_t* p)
{
    const zeltra_point_t* d = zeltra_path_get_points(p);
    return std::vector<zeltra_point_t>(d, d + zeltra_path_get_point_count(p));
}

void expect_points(const zeltra_path_t* p, const std::vector<zeltra_point_t>& expected)
{
    std::vector<zeltra_point_t> got = points(p);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(got[i].y, expected[i].y) << "point " << i;
    }
}

zeltra_point_t current(const zeltra_path_t* p)
{
    zeltra_point_t c;
    zeltra_path_get_current_point(p, &c.x, &c.y);
    return c;
}

} // namespace

TEST(Path, CreateReferenceDestroy)
{
    zeltra_path_t* p = zeltra_path_create();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ref_count, 1);
    EXPECT_EQ(p->contours, 0);
    EXPECT_EQ(p->start.x, 0);
    EXPECT_EQ(p->start.y, 0);
    EXPECT_EQ(zeltra_path_get_elements(p), nullptr);
    EXPECT_EQ(zeltra_path_get_points(p), nullptr);
    EXPECT_EQ(p->elements.capacity, 0);
    EXPECT_EQ(p->points.capacity, 0);
    EXPECT_EQ(zeltra_path_empty(p), 1);

    zt::expect_counted(p, zeltra_path_reference, zeltra_path_destroy, zeltra_path_get_reference_count);
    EXPECT_EQ(zeltra_path_get_reference_count(p), 1);
    zeltra_path_destroy(p);
}

TEST(Path, GrowthRule)
{
    Path p;
    zeltra_path_move_to(p, 0, 0);
    EXPECT_EQ(p->elements.capacity, 8);
    EXPECT_EQ(p->points.capacity, 8);
    for (int i = 1; i < 6; ++i)
        zeltra_path_line_to(p, i, i);
    // A cubic_to on six points needs nine: the point array doubles alone.
    zeltra_path_cubic_to(p, 1, 1, 2, 2, 3, 3);
    EXPECT_EQ(p->points.size, 9);
    EXPECT_EQ(p->points.capacity, 16);
    EXPECT_EQ(p->elements.capacity, 8);
    zeltra_path_line_to(p, 0, 0);
    zeltra_path_line_to(p, 0, 0);
    EXPECT_EQ(p->elements.size, 9); // the ninth element
    EXPECT_EQ(p->elements.capacity, 16);
    // A shape grows once for all its elements, to the same capacity.
    zeltra_path_add_round_rect(p, 0, 0, 10, 10, 2, 2);
    EXPECT_EQ(p->elements.size, 19);
    EXPECT_EQ(p->elements.capacity, 32);
    EXPECT_EQ(p->points.size, 29);
    EXPECT_EQ(p->points.capacity, 32);
}

TEST(Path, FailedGrowthDropsTheAppend)
{
    // An array that cannot grow further (a full 32-bit size) refuses the
    // append; the path stays consistent and keeps its storage.
    Path p;
    zeltra_path_move_to(p, 1, 2);
    zeltra_path_line_to(p, 3, 4);
    zeltra_point_t* data = p->points.data;
    const int32_t real_size = p->points.size;
    p->points.size = INT32_MAX; // pretend the point array is full
    p->points.capacity = INT32_MAX;
    zeltra_path_line_to(p, 5, 6);
    zeltra_path_cubic_to(p, 1, 1, 2, 2, 3, 3);
    zeltra_path_move_to(p, 7, 8);
    zeltra_path_add_rect(p, 0, 0, 1, 1);
    zeltra_path_close(p);
    EXPECT_EQ(p->points.data, data);
    EXPECT_EQ(p->points.size, INT32_MAX);
    EXPECT_EQ(p->elements.size, 2); // nothing appended to either array
    EXPECT_EQ(p->contours, 1);
    EXPECT_EQ(p->start.x, 1);
    EXPECT_EQ(p->start.y, 2);
    p->points.size = real_size;
    p->points.capacity = 8;
    expect_points(p, {{1, 2}, {3, 4}});
}

TEST(Path, CloseCurrentPointAndContours)
{
    Path p;
    zeltra_path_close(p);
    EXPECT_EQ(zeltra_path_get_element_count(p), 0);

    zeltra_path_line_to(p, 5, 5); // no implicit move_to
    EXPECT_EQ(elements(p), (std::vector<int>{zeltra_path_element_line_to}));
    EXPECT_EQ(p->contours, 0);
    EXPECT_EQ(current(p).x, 5);
    EXPECT_EQ(current(p).y, 5);
    zeltra_path_clear(p);

    zeltra_path_move_to(p, 1, 2);
    zeltra_path_line_to(p, 3, 4);
    zeltra_path_close(p);
    zeltra_path_close(p); // a second close appends nothing
    EXPECT_EQ(elements(p), (std::vector<int>{0, 1, 3}));
    expect_points(p, {{1, 2}, {3, 4}, {1, 2}});
    EXPECT_EQ(p->contours, 1);
    EXPECT_EQ(current(p).x, 1);
    EXPECT_EQ(current(p).y, 2);

    // Lines after a close continue the same contour from the same start.
    zeltra_path_line_to(p, 9, 9);
    zeltra_path_close(p);
    EXPECT_EQ(elements(p), (std::vector<int>{0, 1, 3, 1, 3}));
    EXPECT_EQ(points(p).back().x, 1);
    EXPECT_EQ(p->contours, 1);

    // Either output of the current point may be null; both start at 0.
    double x = -1;
    zeltra_path_get_current_point(p, &x, nullptr);
    EXPECT_EQ(x, 1);
    zeltra_path_get_current_point(p, nullptr, nullptr);
}

TEST(Path, CurvesAndRelativeForms)
{
    Path p;
    zeltra_path_quad_to(p, 3, 3, 6, 0); // from (0, 0) on an empty path
    EXPECT_EQ(elements(p), (std::vector<int>{zeltra_path_element_cubic_to}));
    expect_points(p, {{2, 2}, {4, 2}, {6, 0}});

    // The factors are the two double constants, multiplied in.
    zeltra_path_clear(p);
    zeltra_path_move_to(p, 1, 0);
    zeltra_path_quad_to(p, 0.1, 0.7, 2, 5);
    const double t = 0.3333333333333333, u = 0.6666666666666666;
    expect_points(p, {{1, 0}, {t * 1 + u * 0.1, t * 0 + u * 0.7}, {t * 2 + u * 0.1, t * 5 + u * 0.7}, {2, 5}});

    zeltra_path_clear(p);
    zeltra_path_rel_line_to(p, 1, 1);
    expect_points(p, {{1, 1}});
    // Every pair of one relative call is added to the same point.
    zeltra_path_rel_move_to(p, 1, 2);
    zeltra_path_rel_cubic_to(p, 1, 0, 2, 0, 3, 3);
    zeltra_path_rel_quad_to(p, 0, 3, 3, 3);
    zeltra_path_rel_line_to(p, -1, -1);
    EXPECT_EQ(elements(p), (std::vector<int>{1, 0, 2, 2, 1}));
    EXPECT_EQ(p->contours, 1);
    EXPECT_EQ(p->start.x, 2);
    EXPECT_EQ(p->start.y, 3);
    std::vector<zeltra_point_t> q = points(p);
    ASSERT_EQ(q.size(), 9u);
    EXPECT_EQ(q[2].x, 3); // cubic from (2, 3)
    EXPECT_EQ(q[2].y, 3);
    EXPECT_EQ(q[4].x, 5);
    EXPECT_EQ(q[4].y, 6);
    EXPECT_EQ(q[7].x, 8); // quad from (5, 6)
    EXPECT_EQ(q[7].y, 9);
    EXPECT_EQ(q[8].x, 7);
    EXPECT_EQ(q[8].y, 8);
}

TEST(Path, Rectangle)
{
    Path p;
    zeltra_path_add_rect(p, 0, 0, 10, 20);
    EXPECT_EQ(elements(p), (std::vector<int>{0, 1, 1, 1, 1, 3}));
    expect_points(p, {{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}, {0, 0}});
    EXPECT_EQ(p->contours, 1);
    // Each shape opens its own contour.
    zeltra_path_add_rect(p, 5, 5, 1, 1);
    EXPECT_EQ(p->contours, 2);
    EXPECT_EQ(p->start.x, 5);
}

TEST(Path, RoundRectangleClampsItsRadii)
{
    Path p;
    zeltra_path_add_round_rect(p, 0, 0, 40, 100, 50, 10); // rx 50 on 40 wide: 20
    EXPECT_EQ(elements(p), (std::vector<int>{0, 2, 1, 2, 1, 2, 1, 2, 1, 3}));
    const double k20 = 20 * K, k10 = 10 * K;
    expect_points(p, {{0, 10},
                      {0, 10 - k10}, {20 - k20, 0}, {20, 0},
                      {40 - 20.0, 0}, // zero-length top edge, still appended
                      {40 - 20 + k20, 0}, {40, 10 - k10}, {40, 10},
                      {40, 90},
                      {40, 90 + k10}, {40 - 20 + k20, 100}, {20, 100},
                      {20, 100},
                      {20 - k20, 100}, {0, 90 + k10}, {0, 90},
                      {0, 10},
                      {0, 10}});
    // Zero and negative radii are not clamped from below.
    zeltra_path_clear(p);
    zeltra_path_add_round_rect(p, 0, 0, 10, 10, 0, -1);
    EXPECT_EQ(zeltra_path_get_element_count(p), 10);
    EXPECT_EQ(zeltra_path_get_point_count(p), 18);
    EXPECT_EQ(points(p)[0].y, -1);
}

TEST(Path, EllipseAndCircle)
{
    Path p;
    zeltra_path_add_ellipse(p, 10, 20, 4, 2);
    EXPECT_EQ(elements(p), (std::vector<int>{0, 2, 2, 2, 2, 3}));
    const double kx = 4 * K, ky = 2 * K;
    expect_points(p, {{10, 18},
                      {10 + kx, 18}, {14, 20 - ky}, {14, 20},
                      {14, 20 + ky}, {10 + kx, 22}, {10, 22},
                      {10 - kx, 22}, {6, 20 + ky}, {6, 20},
                      {6, 20 - ky}, {10 - kx, 18}, {10, 18},
                      {10, 18}});
    Path c, e;
    zeltra_path_add_circle(c, 1, 2, 3);
    zeltra_path_add_ellipse(e, 1, 2, 3, 3);
    ASSERT_EQ(zeltra_path_get_point_count(c), 14);
    EXPECT_EQ(memcmp(zeltra_path_get_points(c), zeltra_path_get_points(e), 14 * sizeof(zeltra_point_t)), 0);
}

TEST(Path, TransformMapsPointsAndStart)
{
    Path p;
    zeltra_path_move_to(p, 1, 1);
    zeltra_path_line_to(p, 2, 3);
    zeltra_matrix_t m;
    zeltra_matrix_init_translate(&m, 10, 0);
    zeltra_path_transform(p, &m);
    zeltra_path_close(p); // returns to the translated start
    expect_points(p, {{11, 1}, {12, 3}, {11, 1}});

    // An empty path maps its start only.
    Path q;
    zeltra_path_transform(q, &m);
    EXPECT_EQ(q->start.x, 10);
    EXPECT_EQ(zeltra_path_get_point_count(q), 0);
}

TEST(Path, AddPath)
{
    Path a, b;
    zeltra_path_move_to(a, 0, 0);
    zeltra_path_line_to(a, 1, 0);
    zeltra_path_add_circle(b, 0.1, 0.7, 1.0 / 3.0);
    zeltra_path_add_rect(b, 2, 2, 1, 1);
    zeltra_path_add_path(a, b, nullptr);
    EXPECT_EQ(a->contours, 3);
    EXPECT_EQ(a->start.x, 2);
    ASSERT_EQ(zeltra_path_get_point_count(a), 2 + 20);
    EXPECT_EQ(memcmp(zeltra_path_get_points(a) + 2, zeltra_path_get_points(b), 20 * sizeof(zeltra_point_t)), 0);
    EXPECT_EQ(memcmp(zeltra_path_get_elements(a) + 2, zeltra_path_get_elements(b), 12), 0);
    // Grown once, for the combined size.
    EXPECT_EQ(a->points.capacity, 32);
    EXPECT_EQ(a->elements.capacity, 16);

    // Through a matrix; nothing is inserted between the paths.  A source
    // without a move_to continues the path's contour, whose start stays.
    Path c, d;
    zeltra_path_move_to(c, 0, 0);
    zeltra_path_line_to(d, 1, 1);
    zeltra_path_close(d);
    d->start = {5, 5};
    zeltra_matrix_t m;
    zeltra_matrix_init_scale(&m, 2, 3);
    zeltra_path_add_path(c, d, &m);
    EXPECT_EQ(elements(c), (std::vector<int>{0, 1, 3}));
    expect_points(c, {{0, 0}, {2, 3}, {0, 0}});
    EXPECT_EQ(c->start.x, 0);
    EXPECT_EQ(c->start.y, 0);
    EXPECT_EQ(c->contours, 1);
    // The source's close before its first move_to closes the path's
    // contour, and its point says so (the source's own start is no start of
    // the path).
    Path e;
    zeltra_path_move_to(e, 4, 4);
    zeltra_path_add_path(e, d, &m);
    expect_points(e, {{4, 4}, {2, 3}, {4, 4}});
    EXPECT_EQ(current(e).x, 4);
    EXPECT_EQ(current(e).y, 4);

    // A path appended to itself doubles.
    Path s;
    zeltra_path_add_rect(s, 1, 2, 3, 4);
    zeltra_path_add_path(s, s, nullptr);
    EXPECT_EQ(s->contours, 2);
    EXPECT_EQ(elements(s), (std::vector<int>{0, 1, 1, 1, 1, 3, 0, 1, 1, 1, 1, 3}));
    EXPECT_EQ(memcmp(zeltra_path_get_points(s), zeltra_path_get_points(s) + 6, 6 * sizeof(zeltra_point_t)), 0);
}

TEST(Path, ClearKeepsStorage)
{
    Path p;
    zeltra_path_add_ellipse(p, 0, 0, 1, 1);
    zeltra_point_t* data = p->points.data;
    zeltra_path_clear(p);
    EXPECT_EQ(zeltra_path_empty(p), 1);
    EXPECT_EQ(p->contours, 0);
    EXPECT_EQ(p->start.y, 0);
    EXPECT_EQ(p->points.capacity, 16);
    EXPECT_EQ(p->elements.capacity, 8);
    EXPECT_EQ(p->points.data, data);
    zeltra_point_t c = {7, 7};
    zeltra_path_get_current_point(p, &c.x, &c.y);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
}

TEST(Path, CloneHasFreshCapacities)
{
    Path p;
    for (int i = 0; i < 64; ++i)
        zeltra_path_line_to(p, i, -i);
    zeltra_path_clear(p); // capacity 64 kept
    zeltra_path_move_to(p, 0.5, 0.25);
    for (int i = 1; i < 20; ++i)
        zeltra_path_line_to(p, i, i * 0.1);
    ASSERT_EQ(p->points.capacity, 64);

    zeltra_path_t* c = zeltra_path_clone(p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ref_count, 1);
    EXPECT_EQ(c->points.size, 20);
    EXPECT_EQ(c->points.capacity, 32);
    EXPECT_EQ(c->elements.capacity, 32);
    EXPECT_EQ(c->contours, 1);
    EXPECT_EQ(c->start.x, 0.5);
    EXPECT_EQ(memcmp(c->points.data, p->points.data, 20 * sizeof(zeltra_point_t)), 0);
    EXPECT_EQ(elements(c), elements(p));
    zeltra_path_line_to(c, 99, 99); // independent of the original
    EXPECT_EQ(zeltra_path_get_point_count(p), 20);
    zeltra_path_destroy(c);

    Path e;
    zeltra_path_t* ce = zeltra_path_clone(e);
    ASSERT_NE(ce, nullptr);
    EXPECT_EQ(ce->points.data, nullptr);
    EXPECT_EQ(ce->elements.capacity, 0);
    zeltra_path_destroy(ce);
}

// Whatever is appended, a close returns to the point of its contour's
// move_to: the last one in the path, read from the elements (every
// sequence here starts with one).  Shapes, arcs, relative forms, appended
// paths (with and without a move_to of their own, through a matrix, the
// path itself) and transforms all keep the start that a close goes to.
TEST(Path, CloseReturnsToTheLastMoveTo)
{
    std::mt19937 rng(5);
    auto v = [&]() { return static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 16.0; };
    auto last_move = [](const zeltra_path_t* p, int elements) {
        const zeltra_path_element_t* e = zeltra_path_get_elements(p);
        const zeltra_point_t* q = zeltra_path_get_points(p);
        zeltra_point_t start = {0, 0};
        for (int i = 0, at = 0; i < elements; ++i) {
            if (e[i] == zeltra_path_element_move_to)
                start = q[at];
            at += e[i] == zeltra_path_element_cubic_to ? 3 : 1;
        }
        return start;
    };
    zeltra_matrix_t m;
    zeltra_matrix_init_rotate(&m, 0.3);
    zeltra_matrix_scale(&m, 1.5, -0.75);
    zeltra_matrix_translate(&m, 3.25, -7.5);
    for (int round = 0; round < 400; ++round) {
        Path p;
        zeltra_path_move_to(p, v(), v());
        for (int step = static_cast<int>(rng() % 8); step >= 0; --step) {
            switch (rng() % 14) {
            case 0: zeltra_path_move_to(p, v(), v()); break;
            case 1: zeltra_path_line_to(p, v(), v()); break;
            case 2: zeltra_path_cubic_to(p, v(), v(), v(), v(), v(), v()); break;
            case 3: zeltra_path_quad_to(p, v(), v(), v(), v()); break;
            case 4: zeltra_path_rel_move_to(p, v(), v()); break;
            case 5: zeltra_path_rel_line_to(p, v(), v()); break;
            case 6: zeltra_path_arc_to(p, v(), v(), v(), v(), fabs(v())); break;
            case 7: zeltra_path_add_arc(p, v(), v(), fabs(v()), v() / 50, v() / 50, static_cast<int>(rng() % 2)); break;
            case 8: zeltra_path_add_rect(p, v(), v(), v(), v()); break;
            case 9: zeltra_path_add_round_rect(p, v(), v(), v(), v(), fabs(v()), fabs(v())); break;
            case 10: zeltra_path_add_circle(p, v(), v(), fabs(v())); break;
            case 11: {
                Path source;
                if (rng() % 2)
                    zeltra_path_move_to(source, v(), v());
                zeltra_path_line_to(source, v(), v());
                if (rng() % 2)
                    zeltra_path_close(source);
                const bool self = rng() % 4 == 0, mapped = rng() % 2 == 0;
                zeltra_path_add_path(p, self ? static_cast<const zeltra_path_t*>(p) : source, mapped ? &m : nullptr);
                break;
            }
            case 12: zeltra_path_transform(p, &m); break;
            default: zeltra_path_close(p); break;
            }
        }
        const int before = zeltra_path_get_element_count(p);
        const zeltra_point_t start = last_move(p, before);
        zeltra_path_close(p);
        SCOPED_TRACE(round);
        EXPECT_EQ(current(p).x, start.x);
        EXPECT_EQ(current(p).y, start.y);
        // The close's own point (none when the path ended closed already).
        const int count = zeltra_path_get_point_count(p);
        EXPECT_EQ(pt(p, count - 1).x, start.x);
        EXPECT_EQ(pt(p, count - 1).y, start.y);
    }
}
