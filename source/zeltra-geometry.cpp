// zeltra-geometry.cpp - points, rectangles, matrices, paths, arcs and curve
// flattening.
#include "zeltra-private.h"
#include "zeltra-cpu.h"

#include <math.h>
#if ZELTRA_SSE2
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Portable trigonometry (see zeltra-private.h for why).  Only IEEE basic
// operations are used, so every target rounds identically.
// ---------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kThreeQuarterPi = 2.356194490192345;
constexpr double kSixthPi = 0.5235987755982989;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kTanTwelfthPi = 0.2679491924311227;

// pi/2 split into two 32-bit pieces and a remainder: k * piece is exact for
// |k| < 2^20, which keeps the reduction exact to about 1e-25 there.
constexpr double kHalfPi1 = 1.5707963267341256;
constexpr double kHalfPi2 = 6.077100506303966e-11;
constexpr double kHalfPi3 = 2.0222662487959506e-21;

// Taylor coefficients; on |r| <= pi/4 the truncation error is below 1e-19.
inline double sin_kernel(double r)
{
    double z = r * r;
    double p = 8.22063524662433e-18;
    p = p * z - 2.8114572543455206e-15;
    p = p * z + 7.647163731819816e-13;
    p = p * z - 1.6059043836821613e-10;
    p = p * z + 2.505210838544172e-08;
    p = p * z - 2.7557319223985893e-06;
    p = p * z + 0.0001984126984126984;
    p = p * z - 0.008333333333333333;
    p = p * z + 0.16666666666666666;
    return r - r * z * p;
}

inline double cos_kernel(double r)
{
    double z = r * r;
    double p = 1.5619206968586225e-16;
    p = p * z - 4.779477332387385e-14;
    p = p * z + 1.1470745597729725e-11;
    p = p * z - 2.08767569878681e-09;
    p = p * z + 2.755731922398589e-07;
    p = p * z - 2.48015873015873e-05;
    p = p * z + 0.001388888888888889;
    p = p * z - 0.041666666666666664;
    // p holds -(1/4! - z/6! + ...), so cos r = 1 - z/2 + z^2/4! - ...
    return 1.0 - (0.5 * z + z * z * p);
}

// atan on [-tan(pi/12), tan(pi/12)] by its series, 14 terms.
inline double atan_kernel(double u)
{
    constexpr double c[] = {0.3333333333333333,  0.2,
                            0.14285714285714285, 0.1111111111111111,
                            0.09090909090909091, 0.07692307692307693,
                            0.06666666666666667, 0.058823529411764705,
                            0.05263157894736842, 0.047619047619047616,
                            0.043478260869565216, 0.04,
                            0.037037037037037035};
    double z = u * u;
    // p = 1/3 - z/5 + z^2/7 - ... - z^13/29 by Horner's rule.
    double p = 0.034482758620689655;
    for (int i = 12; i >= 0; --i)
        p = c[i] - z * p;
    return u - u * z * p;
}

// atan of a non-negative finite t.
double atan_positive(double t)
{
    bool inverted = t > 1.0;
    if (inverted)
        t = 1.0 / t;
    double a;
    if (t > kTanTwelfthPi)
        a = kSixthPi + atan_kernel((t * kSqrt3 - 1.0) / (t + kSqrt3));
    else
        a = atan_kernel(t);
    return inverted ? kHalfPi - a : a;
}

// Brings a large finite x into [-2pi, 2pi].  Subtracting 2pi * 2^e (its
// exact 32-bit piece) while r >= 2pi * 2^e is exact by Sterbenz's lemma, and
// the count n of whole turns is exact below 2^53.  The remainder is rounded
// to a double near 2pi before the quadrant reduction, so the error is
// absolute: about 1e-15 up to 1e9, 1e-11 at 1e15 (results near a zero of
// sine or cosine lose their relative accuracy).  Beyond 2^53 the rest of the
// turn is not corrected and the result is merely defined.
double reduce_large(double x)
{
    constexpr double kTurn1 = 4.0 * kHalfPi1;
    double r = fabs(x);
    double n = 0.0;
    int exponent_r, exponent_turn;
    frexp(r, &exponent_r);
    frexp(kTurn1, &exponent_turn);
    for (int e = exponent_r - exponent_turn; e >= 0; --e) {
        double d = ldexp(kTurn1, e);
        if (r >= d) {
            r -= d;
            n += ldexp(1.0, e);
        }
    }
    if (n < 9007199254740992.0)
        r = (r - n * (4.0 * kHalfPi2)) - n * (4.0 * kHalfPi3);
    return x < 0.0 ? -r : r;
}

} // namespace

void zeltra_sincos(double x, double* s, double* c)
{
    if (!isfinite(x)) {
        *s = *c = x - x; // NaN
        return;
    }
    if (fabs(x) > 1.0e6)
        x = reduce_large(x);
    double r = x;
    int64_t quadrant = 0;
    if (fabs(x) > kQuarterPi) {
        double k = floor(x * kTwoOverPi + 0.5);
        r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
        // Beyond 2^62 the quadrant is meaningless; keep it defined.
        quadrant = fabs(k) < 4.0e18 ? static_cast<int64_t>(k) : 0;
    }
    double sr = sin_kernel(r);
    double cr = cos_kernel(r);
    switch (quadrant & 3) {
    case 0: *s = sr; *c = cr; break;
    case 1: *s = cr; *c = -sr; break;
    case 2: *s = -sr; *c = -cr; break;
    default: *s = -cr; *c = sr; break;
    }
}

double zeltra_tan(double x)
{
    double s, c;
    zeltra_sincos(x, &s, &c);
    return s / c;
}

double zeltra_atan2(double y, double x)
{
    if (isnan(x) || isnan(y))
        return x + y;
    if (y == 0.0) {
        if (x > 0.0 || (x == 0.0 && !signbit(x)))
            return y;
        return copysign(kPi, y);
    }
    if (x == 0.0)
        return copysign(kHalfPi, y);
    if (isinf(x)) {
        if (isinf(y))
            return copysign(x > 0.0 ? kQuarterPi : kThreeQuarterPi, y);
        return x > 0.0 ? copysign(0.0, y) : copysign(kPi, y);
    }
    if (isinf(y))
        return copysign(kHalfPi, y);
    double a = atan_positive(fabs(y) / fabs(x));
    if (x < 0.0)
        a = kPi - a;
    return copysign(a, y);
}

// ---------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------

namespace {

inline double min2(double a, double b) { return b < a ? b : a; }
inline double max2(double a, double b) { return b > a ? b : a; }

} // namespace

void zeltra_rect_init(zeltra_rect_t* rect, double x, double y, double w, double h)
{
    rect->x = x;
    rect->y = y;
    rect->w = w;
    rect->h = h;
}

void zeltra_rect_init_empty(zeltra_rect_t* rect) { zeltra_rect_init(rect, 0.0, 0.0, 0.0, 0.0); }

void zeltra_rect_init_invalid(zeltra_rect_t* rect) { zeltra_rect_init(rect, 0.0, 0.0, -1.0, -1.0); }

int zeltra_rect_empty(const zeltra_rect_t* rect) { return rect->w <= 0.0 || rect->h <= 0.0; }

int zeltra_rect_invalid(const zeltra_rect_t* rect) { return rect->w < 0.0 || rect->h < 0.0; }

void zeltra_rect_unite(zeltra_rect_t* rect, const zeltra_rect_t* source)
{
    if (zeltra_rect_invalid(source))
        return;
    if (zeltra_rect_invalid(rect)) {
        *rect = *source;
        return;
    }
    double left = min2(rect->x, source->x);
    double top = min2(rect->y, source->y);
    double right = max2(rect->x + rect->w, source->x + source->w);
    double bottom = max2(rect->y + rect->h, source->y + source->h);
    zeltra_rect_init(rect, left, top, right - left, bottom - top);
}

void zeltra_rect_intersect(zeltra_rect_t* rect, const zeltra_rect_t* source)
{
    if (zeltra_rect_invalid(source))
        return;
    if (zeltra_rect_invalid(rect)) {
        *rect = *source;
        return;
    }
    // No clamping: disjoint rectangles leave a negative extent (invalid),
    // touching ones a zero extent (empty).
    double left = max2(rect->x, source->x);
    double top = max2(rect->y, source->y);
    double right = min2(rect->x + rect->w, source->x + source->w);
    double bottom = min2(rect->y + rect->h, source->y + source->h);
    zeltra_rect_init(rect, left, top, right - left, bottom - top);
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

void zeltra_matrix_init(zeltra_matrix_t* matrix, double m00, double m10, double m01, double m11, double m02,
                        double m12)
{
    matrix->m00 = m00;
    matrix->m10 = m10;
    matrix->m01 = m01;
    matrix->m11 = m11;
    matrix->m02 = m02;
    matrix->m12 = m12;
}

void zeltra_matrix_init_identity(zeltra_matrix_t* matrix)
{
    zeltra_matrix_init(matrix, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

void zeltra_matrix_init_translate(zeltra_matrix_t* matrix, double x, double y)
{
    zeltra_matrix_init(matrix, 1.0, 0.0, 0.0, 1.0, x, y);
}

void zeltra_matrix_init_scale(zeltra_matrix_t* matrix, double x, double y)
{
    zeltra_matrix_init(matrix, x, 0.0, 0.0, y, 0.0, 0.0);
}

void zeltra_matrix_init_shear(zeltra_matrix_t* matrix, double x, double y)
{
    zeltra_matrix_init(matrix, 1.0, zeltra_tan(y), zeltra_tan(x), 1.0, 0.0, 0.0);
}

void zeltra_matrix_init_rotate(zeltra_matrix_t* matrix, double radians)
{
    double s, c;
    zeltra_sincos(radians, &s, &c);
    zeltra_matrix_init(matrix, c, s, -s, c, 0.0, 0.0);
}

void zeltra_matrix_init_rotate_translate(zeltra_matrix_t* matrix, double radians, double x, double y)
{
    double s, c;
    zeltra_sincos(radians, &s, &c);
    double t = 1.0 - c;
    zeltra_matrix_init(matrix, c, s, -s, c, x * t + y * s, y * t - x * s);
}

void zeltra_matrix_multiply(zeltra_matrix_t* matrix, const zeltra_matrix_t* a, const zeltra_matrix_t* b)
{
    // Read everything first: matrix may be a or b.
    const zeltra_matrix_t A = *a;
    const zeltra_matrix_t B = *b;
    zeltra_matrix_init(matrix,
                       A.m00 * B.m00 + A.m10 * B.m01,
                       A.m00 * B.m10 + A.m10 * B.m11,
                       A.m01 * B.m00 + A.m11 * B.m01,
                       A.m01 * B.m10 + A.m11 * B.m11,
                       (A.m02 * B.m00 + A.m12 * B.m01) + B.m02,
                       (A.m02 * B.m10 + A.m12 * B.m11) + B.m12);
}

// The relative forms put the elementary operation before the matrix, so it
// acts in the matrix's input (user) space.
void zeltra_matrix_translate(zeltra_matrix_t* matrix, double x, double y)
{
    zeltra_matrix_t e;
    zeltra_matrix_init_translate(&e, x, y);
    zeltra_matrix_multiply(matrix, &e, matrix);
}

void zeltra_matrix_scale(zeltra_matrix_t* matrix, double x, double y)
{
    zeltra_matrix_t e;
    zeltra_matrix_init_scale(&e, x, y);
    zeltra_matrix_multiply(matrix, &e, matrix);
}

void zeltra_matrix_shear(zeltra_matrix_t* matrix, double x, double y)
{
    zeltra_matrix_t e;
    zeltra_matrix_init_shear(&e, x, y);
    zeltra_matrix_multiply(matrix, &e, matrix);
}

void zeltra_matrix_rotate(zeltra_matrix_t* matrix, double radians)
{
    zeltra_matrix_t e;
    zeltra_matrix_init_rotate(&e, radians);
    zeltra_matrix_multiply(matrix, &e, matrix);
}

void zeltra_matrix_rotate_translate(zeltra_matrix_t* matrix, double radians, double x, double y)
{
    zeltra_matrix_t e;
    zeltra_matrix_init_rotate_translate(&e, radians, x, y);
    zeltra_matrix_multiply(matrix, &e, matrix);
}

int zeltra_matrix_invert(zeltra_matrix_t* matrix)
{
    const zeltra_matrix_t m = *matrix;
    double det = m.m00 * m.m11 - m.m10 * m.m01;
    // Only an exact zero is refused; a NaN determinant is inverted as is.
    if (det == 0.0)
        return 0;
    double inv = 1.0 / det;
    zeltra_matrix_init(matrix, m.m11 * inv, -m.m10 * inv, -m.m01 * inv, m.m00 * inv,
                       (m.m01 * m.m12 - m.m11 * m.m02) * inv, (m.m10 * m.m02 - m.m00 * m.m12) * inv);
    return 1;
}

void zeltra_matrix_map(const zeltra_matrix_t* matrix, double x, double y, double* xout, double* yout)
{
    double nx = matrix->m00 * x + matrix->m01 * y + matrix->m02;
    double ny = matrix->m10 * x + matrix->m11 * y + matrix->m12;
    *xout = nx;
    *yout = ny;
}

void zeltra_matrix_map_point(const zeltra_matrix_t* matrix, const zeltra_point_t* src, zeltra_point_t* dst)
{
    zeltra_matrix_map(matrix, src->x, src->y, &dst->x, &dst->y);
}

void zeltra_matrix_map_rect(const zeltra_matrix_t* matrix, const zeltra_rect_t* src, zeltra_rect_t* dst)
{
    const double x = src->x, y = src->y, r = src->x + src->w, b = src->y + src->h;
    zeltra_point_t c[4] = {{x, y}, {r, y}, {r, b}, {x, b}};
    for (zeltra_point_t& p : c)
        zeltra_matrix_map_point(matrix, &p, &p);
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = min2(x0, c[i].x);
        x1 = max2(x1, c[i].x);
        y0 = min2(y0, c[i].y);
        y1 = max2(y1, c[i].y);
    }
    zeltra_rect_init(dst, x0, y0, x1 - x0, y1 - y0);
}

// ---------------------------------------------------------------------------
// Paths
//
// Every append grows both arrays before it writes anything, so a failed
// reallocation drops the whole append and elements and points never
// disagree.  Shapes reserve room for all their elements first, so they are
// appended whole or not at all; the capacities come out the same as growing
// element by element.
// ---------------------------------------------------------------------------

namespace {

constexpr double kCircleK = 0.5522847498307935;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kThird = 0.3333333333333333;
constexpr double kTwoThirds = 0.6666666666666666;

inline bool path_reserve(zeltra_path_t* path, int64_t elements, int64_t points)
{
    return path->elements.grow(elements) && path->points.grow(points);
}

bool path_append(zeltra_path_t* path, zeltra_path_element_t element, const zeltra_point_t* points, int count)
{
    if (!path_reserve(path, 1, count))
        return false;
    path->elements.data[path->elements.size++] = element;
    memcpy(path->points.data + path->points.size, points, static_cast<size_t>(count) * sizeof(zeltra_point_t));
    path->points.size += count;
    return true;
}

inline zeltra_point_t current_point(const zeltra_path_t* path)
{
    if (path->points.size > 0)
        return path->points.data[path->points.size - 1];
    return {0.0, 0.0};
}

void move_to(zeltra_path_t* path, double x, double y)
{
    zeltra_point_t p = {x, y};
    if (!path_append(path, zeltra_path_element_move_to, &p, 1))
        return;
    path->contours++;
    path->start = p;
}

void line_to(zeltra_path_t* path, double x, double y)
{
    zeltra_point_t p = {x, y};
    path_append(path, zeltra_path_element_line_to, &p, 1);
}

void cubic_to(zeltra_path_t* path, double x1, double y1, double x2, double y2, double x3, double y3)
{
    zeltra_point_t p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    path_append(path, zeltra_path_element_cubic_to, p, 3);
}

void quad_to(zeltra_path_t* path, double x1, double y1, double x2, double y2)
{
    zeltra_point_t p0 = current_point(path);
    cubic_to(path,
             kThird * p0.x + kTwoThirds * x1, kThird * p0.y + kTwoThirds * y1,
             kThird * x2 + kTwoThirds * x1, kThird * y2 + kTwoThirds * y1,
             x2, y2);
}

void close_path(zeltra_path_t* path)
{
    int32_t n = path->elements.size;
    if (n == 0 || path->elements.data[n - 1] == zeltra_path_element_close)
        return;
    zeltra_point_t p = path->start;
    path_append(path, zeltra_path_element_close, &p, 1);
}

} // namespace

zeltra_path_t* zeltra_path_create(void)
{
    auto* path = static_cast<zeltra_path_t*>(malloc(sizeof(zeltra_path_t)));
    if (!path)
        return nullptr;
    path->ref_count = 1;
    path->contours = 0;
    path->start = {0.0, 0.0};
    path->elements = {nullptr, 0, 0};
    path->points = {nullptr, 0, 0};
    return path;
}

zeltra_path_t* zeltra_path_reference(zeltra_path_t* path)
{
    return zeltra_object_reference(path);
}

void zeltra_path_destroy(zeltra_path_t* path)
{
    if (!zeltra_object_release(path))
        return;
    path->elements.release();
    path->points.release();
    free(path);
}

int zeltra_path_get_reference_count(const zeltra_path_t* path) { return zeltra_object_reference_count(path); }

int zeltra_path_get_element_count(const zeltra_path_t* path) { return path->elements.size; }

const zeltra_path_element_t* zeltra_path_get_elements(const zeltra_path_t* path) { return path->elements.data; }

int zeltra_path_get_point_count(const zeltra_path_t* path) { return path->points.size; }

const zeltra_point_t* zeltra_path_get_points(const zeltra_path_t* path) { return path->points.data; }

void zeltra_path_get_current_point(const zeltra_path_t* path, double* x, double* y)
{
    zeltra_point_t p = current_point(path);
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
}

int zeltra_path_empty(const zeltra_path_t* path) { return path->elements.size == 0; }

void zeltra_path_clear(zeltra_path_t* path)
{
    path->elements.clear();
    path->points.clear();
    path->contours = 0;
    path->start = {0.0, 0.0};
}

zeltra_path_t* zeltra_path_clone(const zeltra_path_t* path)
{
    zeltra_path_t* copy = zeltra_path_create();
    if (!copy)
        return nullptr;
    // Reserving from capacity 0 gives the growth rule's fresh capacities.
    if (!path_reserve(copy, path->elements.size, path->points.size)) {
        zeltra_path_destroy(copy);
        return nullptr;
    }
    if (path->elements.size > 0)
        memcpy(copy->elements.data, path->elements.data, static_cast<size_t>(path->elements.size));
    if (path->points.size > 0)
        memcpy(copy->points.data, path->points.data,
               static_cast<size_t>(path->points.size) * sizeof(zeltra_point_t));
    copy->elements.size = path->elements.size;
    copy->points.size = path->points.size;
    copy->contours = path->contours;
    copy->start = path->start;
    return copy;
}

void zeltra_path_transform(zeltra_path_t* path, const zeltra_matrix_t* matrix)
{
    zeltra_point_t* p = path->points.data;
    for (int32_t i = 0, n = path->points.size; i < n; ++i)
        zeltra_matrix_map_point(matrix, &p[i], &p[i]);
    zeltra_matrix_map_point(matrix, &path->start, &path->start);
}

void zeltra_path_move_to(zeltra_path_t* path, double x, double y) { move_to(path, x, y); }

void zeltra_path_line_to(zeltra_path_t* path, double x, double y) { line_to(path, x, y); }

void zeltra_path_quad_to(zeltra_path_t* path, double x1, double y1, double x2, double y2)
{
    quad_to(path, x1, y1, x2, y2);
}

void zeltra_path_cubic_to(zeltra_path_t* path, double x1, double y1, double x2, double y2, double x3, double y3)
{
    cubic_to(path, x1, y1, x2, y2, x3, y3);
}

void zeltra_path_close(zeltra_path_t* path) { close_path(path); }

void zeltra_path_rel_move_to(zeltra_path_t* path, double dx, double dy)
{
    zeltra_point_t p = current_point(path);
    move_to(path, p.x + dx, p.y + dy);
}

void zeltra_path_rel_line_to(zeltra_path_t* path, double dx, double dy)
{
    zeltra_point_t p = current_point(path);
    line_to(path, p.x + dx, p.y + dy);
}

void zeltra_path_rel_quad_to(zeltra_path_t* path, double dx1, double dy1, double dx2, double dy2)
{
    zeltra_point_t p = current_point(path);
    quad_to(path, p.x + dx1, p.y + dy1, p.x + dx2, p.y + dy2);
}

void zeltra_path_rel_cubic_to(zeltra_path_t* path, double dx1, double dy1, double dx2, double dy2, double dx3,
                              double dy3)
{
    zeltra_point_t p = current_point(path);
    cubic_to(path, p.x + dx1, p.y + dy1, p.x + dx2, p.y + dy2, p.x + dx3, p.y + dy3);
}

void zeltra_path_add_rect(zeltra_path_t* path, double x, double y, double w, double h)
{
    if (!path_reserve(path, 6, 6))
        return;
    move_to(path, x, y);
    line_to(path, x + w, y);
    line_to(path, x + w, y + h);
    line_to(path, x, y + h);
    line_to(path, x, y);
    close_path(path);
}

void zeltra_path_add_round_rect(zeltra_path_t* path, double x, double y, double w, double h, double rx, double ry)
{
    // Radii are only clamped from above; zero or negative ones give
    // degenerate corner curves, still appended.
    rx = rx < w * 0.5 ? rx : w * 0.5;
    ry = ry < h * 0.5 ? ry : h * 0.5;
    const double kx = rx * kCircleK, ky = ry * kCircleK;
    const double right = x + w, bottom = y + h;
    if (!path_reserve(path, 10, 18))
        return;
    move_to(path, x, y + ry);
    cubic_to(path, x, y + ry - ky, x + rx - kx, y, x + rx, y);
    line_to(path, right - rx, y);
    cubic_to(path, right - rx + kx, y, right, y + ry - ky, right, y + ry);
    line_to(path, right, bottom - ry);
    cubic_to(path, right, bottom - ry + ky, right - rx + kx, bottom, right - rx, bottom);
    line_to(path, x + rx, bottom);
    cubic_to(path, x + rx - kx, bottom, x, bottom - ry + ky, x, bottom - ry);
    line_to(path, x, y + ry);
    close_path(path);
}

void zeltra_path_add_ellipse(zeltra_path_t* path, double cx, double cy, double rx, double ry)
{
    const double kx = rx * kCircleK, ky = ry * kCircleK;
    if (!path_reserve(path, 6, 14))
        return;
    move_to(path, cx, cy - ry);
    cubic_to(path, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cubic_to(path, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubic_to(path, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubic_to(path, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    close_path(path);
}

void zeltra_path_add_circle(zeltra_path_t* path, double cx, double cy, double r)
{
    zeltra_path_add_ellipse(path, cx, cy, r, r);
}

void zeltra_path_add_path(zeltra_path_t* path, const zeltra_path_t* source, const zeltra_matrix_t* matrix)
{
    // Counts are read first: source may be path itself.
    const int32_t elements = source->elements.size;
    const int32_t points = source->points.size;
    const int32_t contours = source->contours;
    zeltra_point_t start = source->start;
    if (!path_reserve(path, elements, points))
        return;
    const zeltra_point_t* src = source->points.data;
    zeltra_point_t* dst = path->points.data + path->points.size;
    if (matrix) {
        for (int32_t i = 0; i < points; ++i)
            zeltra_matrix_map_point(matrix, &src[i], &dst[i]);
        zeltra_matrix_map_point(matrix, &start, &start);
    } else if (points > 0) {
        memcpy(dst, src, static_cast<size_t>(points) * sizeof(zeltra_point_t));
    }
    if (elements > 0)
        memcpy(path->elements.data + path->elements.size, source->elements.data, static_cast<size_t>(elements));
    // Elements before the source's first move_to continue the path's last
    // contour: a close among them returns to that contour's start, which
    // its point holds as every close's does (the source's start belongs to
    // no contour of the path).
    const zeltra_path_element_t* e = path->elements.data + path->elements.size;
    for (int32_t i = 0, at = 0; i < elements && at < points && e[i] != zeltra_path_element_move_to; ++i) {
        if (e[i] == zeltra_path_element_close)
            dst[at] = path->start;
        at += e[i] == zeltra_path_element_cubic_to ? 3 : e[i] <= zeltra_path_element_close ? 1 : 0;
    }
    path->points.size += points;
    path->elements.size += elements;
    // A source without a move_to (an empty glyph, say) continues the
    // path's contour, which keeps its own start for a later close.
    if (contours > 0)
        path->start = start;
    path->contours += contours;
}

// ---------------------------------------------------------------------------
// Arcs
// ---------------------------------------------------------------------------

namespace {

// At most four cubic segments: the start point and three points each.
struct arc_t {
    zeltra_point_t points[13];
    int segments;
};

// Cubic segments of at most a quarter turn approximating the arc of the
// circle (cx, cy, r) from a0 to a1.  The angle is accumulated segment by
// segment, not recomputed from a0.
void arc_build(arc_t* arc, double cx, double cy, double r, double a0, double a1, int ccw)
{
    double da = a1 - a0;
    int n;
    double step, k;
    if (fabs(da) > kTwoPi) {
        // More than a full turn: one full circle towards increasing angles.
        n = 4;
        step = kHalfPi;
        k = kCircleK;
    } else {
        if (da != 0.0 && ((da < 0.0 && ccw == 0) || (da > 0.0 && ccw == 1)))
            da += ccw == 0 ? kTwoPi : -kTwoPi;
        // |da| <= 2pi here, so at most four segments; a NaN sweep gives none
        // (and never reaches the integer conversion).
        double segments = ceil(fabs(da) / kHalfPi);
        n = segments >= 1.0 ? (segments < 4.0 ? static_cast<int>(segments) : 4) : 0;
        step = n > 0 ? da / n : 0.0;
        k = step / kHalfPi * kCircleK;
    }
    double s, c;
    zeltra_sincos(a0, &s, &c);
    zeltra_point_t p = {r * c + cx, r * s + cy};
    arc->points[0] = p;
    arc->segments = n;
    const double kr = k * r;
    double angle = a0;
    zeltra_point_t* out = arc->points + 1;
    for (int i = 0; i < n; ++i) {
        zeltra_point_t c1 = {p.x + (-s) * kr, p.y + c * kr};
        angle = angle + step;
        zeltra_sincos(angle, &s, &c);
        zeltra_point_t e = {r * c + cx, r * s + cy};
        zeltra_point_t c2 = {e.x + s * kr, e.y - c * kr};
        *out++ = c1;
        *out++ = c2;
        *out++ = e;
        p = e;
    }
}

// Appends the arc's start point (after `lead` when given) and its cubics, as
// one unit: either all of it fits or none is appended.
void arc_append(zeltra_path_t* path, const arc_t* arc, const zeltra_point_t* lead)
{
    const int n = arc->segments;
    const int extra = lead ? 1 : 0;
    if (!path_reserve(path, 1 + extra + n, 1 + extra + 3 * n))
        return;
    if (lead)
        line_to(path, lead->x, lead->y);
    const zeltra_point_t& p = arc->points[0];
    // An arc continues the current contour with a straight connection.
    if (path->points.size == 0)
        move_to(path, p.x, p.y);
    else
        line_to(path, p.x, p.y);
    for (int i = 0; i < n; ++i)
        path_append(path, zeltra_path_element_cubic_to, arc->points + 1 + 3 * i, 3);
}

inline bool finite_point(const zeltra_point_t& p) { return isfinite(p.x) && isfinite(p.y); }

} // namespace

void zeltra_path_add_arc(zeltra_path_t* path, double cx, double cy, double r, double a0, double a1, int ccw)
{
    arc_t arc;
    arc_build(&arc, cx, cy, r, a0, a1, ccw);
    arc_append(path, &arc, nullptr);
}

void zeltra_path_arc_to(zeltra_path_t* path, double x1, double y1, double x2, double y2, double radius)
{
    const zeltra_point_t p0 = current_point(path);
    const double x0 = p0.x, y0 = p0.y;
    if ((x0 == x1 && y0 == y1) || (x1 == x2 && y1 == y2) || radius == 0.0) {
        line_to(path, x1, y1);
        return;
    }
    const double cross = (y2 - y1) * (x1 - x0) + (x2 - x1) * (y0 - y1);
    if (cross == 0.0) {
        line_to(path, x1, y1);
        return;
    }
    const double a2 = (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1);
    const double b2 = (y1 - y2) * (y1 - y2) + (x1 - x2) * (x1 - x2);
    const double c2 = (x0 - x2) * (x0 - x2) + (y0 - y2) * (y0 - y2);
    const double cosx = (a2 + b2 - c2) / (2.0 * sqrt(a2 * b2));
    // Nearly collinear points can push cosx past +-1 through rounding (or
    // the squares can overflow or underflow): no corner to round then.
    const double sin2 = 1.0 - cosx * cosx;
    if (!(sin2 > 0.0) || !isfinite(sin2)) {
        line_to(path, x1, y1);
        return;
    }
    const double sinx = sqrt(sin2);
    const double tan_half = (1.0 - cosx) / sinx;
    if (!(tan_half > 0.0) || !isfinite(tan_half)) {
        line_to(path, x1, y1);
        return;
    }
    const double d = radius / tan_half;
    const double la = sqrt(a2), lb = sqrt(b2);
    const double ux = (x1 - x0) / la, uy = (y1 - y0) / la;
    const double vx = (x1 - x2) / lb, vy = (y1 - y2) / lb;
    const zeltra_point_t t1 = {x1 - d * ux, y1 - d * uy};
    const zeltra_point_t t2 = {x1 - d * vx, y1 - d * vy};
    const int ccw = cross < 0.0 ? 1 : 0;
    const double sigma = cross < 0.0 ? 1.0 : -1.0;
    // The centre lies `radius` from t1, perpendicular to the incoming side,
    // towards the inside of the corner.
    const double cx = t1.x + sigma * radius * uy;
    const double cy = t1.y - sigma * radius * ux;
    const double a0 = zeltra_atan2(t1.y - cy, t1.x - cx);
    const double a1 = zeltra_atan2(t2.y - cy, t2.x - cx);
    arc_t arc;
    arc_build(&arc, cx, cy, radius, a0, a1, ccw);
    // A corner so sharp or a radius so large that the arc leaves the range
    // of doubles is treated like a collinear one.
    bool finite = finite_point(t1);
    for (int i = 0; i < 1 + 3 * arc.segments; ++i)
        finite = finite && finite_point(arc.points[i]);
    if (!finite) {
        line_to(path, x1, y1);
        return;
    }
    arc_append(path, &arc, &t1);
}

void zeltra_path_rel_arc_to(zeltra_path_t* path, double dx1, double dy1, double dx2, double dy2, double radius)
{
    zeltra_point_t p = current_point(path);
    zeltra_path_arc_to(path, p.x + dx1, p.y + dy1, p.x + dx2, p.y + dy2, radius);
}

// ---------------------------------------------------------------------------
// Curve flattening
// ---------------------------------------------------------------------------

namespace {

// A point as one value, so that the flattener computes x and y together:
// two lanes of SSE2 where the unit has it, two doubles otherwise.  Both
// round every lane exactly as the scalar expression on it would.
#if ZELTRA_SSE2
struct xy_t {
    __m128d v;
};
ZELTRA_ALWAYS_INLINE xy_t load_xy(const zeltra_point_t& p) { return {_mm_loadu_pd(&p.x)}; }
ZELTRA_ALWAYS_INLINE void store_xy(zeltra_point_t& p, xy_t a) { _mm_storeu_pd(&p.x, a.v); }
ZELTRA_ALWAYS_INLINE xy_t operator+(xy_t a, xy_t b) { return {_mm_add_pd(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE xy_t operator-(xy_t a, xy_t b) { return {_mm_sub_pd(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE xy_t operator*(xy_t a, xy_t b) { return {_mm_mul_pd(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE xy_t half(xy_t a) { return {_mm_mul_pd(a.v, _mm_set1_pd(0.5))}; }
ZELTRA_ALWAYS_INLINE xy_t abs_xy(xy_t a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
ZELTRA_ALWAYS_INLINE double x_of(xy_t a) { return _mm_cvtsd_f64(a.v); }
ZELTRA_ALWAYS_INLINE double y_of(xy_t a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)); }
// (a.x, b.x) and (a.y, b.y).
ZELTRA_ALWAYS_INLINE xy_t x_pair(xy_t a, xy_t b) { return {_mm_unpacklo_pd(a.v, b.v)}; }
ZELTRA_ALWAYS_INLINE xy_t y_pair(xy_t a, xy_t b) { return {_mm_unpackhi_pd(a.v, b.v)}; }
#else
struct xy_t {
    double x, y;
};
inline xy_t load_xy(const zeltra_point_t& p) { return {p.x, p.y}; }
inline void store_xy(zeltra_point_t& p, xy_t a) { p = {a.x, a.y}; }
inline xy_t operator+(xy_t a, xy_t b) { return {a.x + b.x, a.y + b.y}; }
inline xy_t operator-(xy_t a, xy_t b) { return {a.x - b.x, a.y - b.y}; }
inline xy_t operator*(xy_t a, xy_t b) { return {a.x * b.x, a.y * b.y}; }
inline xy_t half(xy_t a) { return {a.x * 0.5, a.y * 0.5}; }
inline xy_t abs_xy(xy_t a) { return {fabs(a.x), fabs(a.y)}; }
inline double x_of(xy_t a) { return a.x; }
inline double y_of(xy_t a) { return a.y; }
inline xy_t x_pair(xy_t a, xy_t b) { return {a.x, b.x}; }
inline xy_t y_pair(xy_t a, xy_t b) { return {a.y, b.y}; }
#endif

struct cubic_piece_t {
    xy_t p0, p1, p2, p3;
};

// line_to without the call when both arrays have room.
ZELTRA_ALWAYS_INLINE void line_to_fast(zeltra_path_t* path, xy_t p)
{
    if (path->elements.size < path->elements.capacity && path->points.size < path->points.capacity) {
        path->elements.data[path->elements.size++] = zeltra_path_element_line_to;
        store_xy(path->points.data[path->points.size++], p);
        return;
    }
    line_to(path, x_of(p), y_of(p));
}

// Where a flattening goes: into the copy, or only counted.  The count
// answers whether a copy would reach the point limit without the copy's
// memory (tens of megabytes for curves that do).
struct flat_copy_t {
    static constexpr bool kStopsAtLimit = false;
    zeltra_path_t* copy;
    int64_t size() const { return copy->points.size; }
    zeltra_point_t current() const { return current_point(copy); }
    void move(zeltra_point_t p) { move_to(copy, p.x, p.y); }
    void line(zeltra_point_t p) { line_to(copy, p.x, p.y); }
    void piece_end(xy_t p) { line_to_fast(copy, p); }
    void curve_end(zeltra_point_t) {}
};

struct flat_count_t {
    // Once the limit is reached the answer is known.
    static constexpr bool kStopsAtLimit = true;
    int64_t points = 0;
    zeltra_point_t last = {0.0, 0.0};
    int64_t size() const { return points; }
    zeltra_point_t current() const { return last; }
    void move(zeltra_point_t p) { line(p); }
    void line(zeltra_point_t p)
    {
        ++points;
        last = p;
    }
    void piece_end(xy_t) { ++points; }
    // The last piece of a curve ends on the curve's end point, bit for bit.
    void curve_end(zeltra_point_t p) { last = p; }
};

// Whether a piece is flat enough to be drawn as its chord.  The distances
// are those of the scalar expressions, term for term and in their order,
// since every flattened point (and so every dash position) depends on them.
ZELTRA_ALWAYS_INLINE bool piece_is_flat(const cubic_piece_t& q)
{
    const xy_t d = q.p3 - q.p0;
    const xy_t ad = abs_xy(d);
    const double sum = x_of(ad) + y_of(ad);
    // A piece with a NaN or infinite coordinate never tests flat and would
    // be halved into 2^31 lines: it is emitted as one.
    if (!isfinite(sum))
        return true;
    const xy_t e1 = q.p0 - q.p1, e2 = q.p0 - q.p2;
    if (sum > 1.0) {
        // |e.y dx - e.x dy| for both control points.
        const xy_t cross = abs_xy(y_pair(e1, e2) * x_pair(d, d) - x_pair(e1, e2) * y_pair(d, d));
        const double m = x_of(cross) + y_of(cross);
        return 0.25 * sum > m || isnan(m);
    }
    const xy_t a1 = abs_xy(e1), a2 = abs_xy(e2);
    return x_of(a1) + y_of(a1) + x_of(a2) + y_of(a2) < 0.25;
}

// Appends line_to elements approximating the cubic p0 p1 p2 p3 (p0 is the
// current point and is not appended) by halving it until every piece is flat,
// on a fixed stack: no recursion, no allocation.  The piece at hand stays in
// registers: a split goes on with its first half and stacks the second, so
// the lines come out in order.  Both halves are tested as soon as they
// exist, which lets the two tests run side by side rather than one after
// the other.  Once the path holds ZELTRA_FLAT_POINT_LIMIT points, pieces
// are no longer halved: each is its chord, and *complete turns false.
template <class Out>
void flatten(Out& out, zeltra_point_t p0, zeltra_point_t p1, zeltra_point_t p2, zeltra_point_t p3, bool* complete)
{
    // A halving divides a piece's distance from flat by about four: 31
    // levels (2^31 lines) flatten curves of about 10^18 units, and a piece
    // at the deepest level is taken as flat.  A piece's level is the number
    // of second halves waiting when it is reached.
    constexpr int kDepth = 32;
    struct waiting_piece_t {
        cubic_piece_t piece;
        bool flat;
    };
    waiting_piece_t stack[kDepth - 1];
    int waiting = 0;
    cubic_piece_t q = {load_xy(p0), load_xy(p1), load_xy(p2), load_xy(p3)};
    bool flat = piece_is_flat(q);
    for (;;) {
        if (!flat && out.size() >= ZELTRA_FLAT_POINT_LIMIT) {
            *complete = false;
            if (Out::kStopsAtLimit)
                return;
            flat = true;
        }
        if (!flat) {
            const xy_t m01 = half(q.p1 + q.p0);
            const xy_t m12 = half(q.p1 + q.p2);
            const xy_t m23 = half(q.p3 + q.p2);
            const xy_t m012 = half(m01 + m12);
            const xy_t m123 = half(m23 + m12);
            const xy_t mid = half(m012 + m123);
            const cubic_piece_t first = {q.p0, m01, m012, mid};
            const cubic_piece_t second = {mid, m123, m23, q.p3};
            // The second half is reached at this piece's level, the first
            // one level deeper.
            stack[waiting] = {second, piece_is_flat(second)};
            ++waiting;
            q = first;
            flat = piece_is_flat(first) || waiting == kDepth - 1;
            continue;
        }
        out.piece_end(q.p3);
        if (waiting == 0)
            return;
        --waiting;
        q = stack[waiting].piece;
        flat = stack[waiting].flat;
    }
}

} // namespace

zeltra_path_t* zeltra_path_clone_flat(const zeltra_path_t* path)
{
    bool complete = true;
    return zeltra_path_flatten(path, &complete);
}

zeltra_path_t* zeltra_path_flatten(const zeltra_path_t* path, bool* complete)
{
    zeltra_path_t* copy = zeltra_path_create();
    if (!copy) {
        *complete = true;
        return nullptr;
    }
    *complete = zeltra_path_flatten_into(path, copy);
    return copy;
}

namespace {

// The elements of `path` flattened into `out`; false when the point limit
// stopped the halving.  A close becomes an explicit line back to the
// contour's start (the point it carries).
template <class Out>
bool flatten_elements(const zeltra_path_t* path, Out& out)
{
    bool complete = true;
    const zeltra_point_t* p = path->points.data;
    const zeltra_point_t* const end = p + path->points.size;
    for (int32_t i = 0; i < path->elements.size; ++i) {
        switch (path->elements.data[i]) {
        case zeltra_path_element_move_to:
            if (end - p < 1)
                return complete;
            out.move(*p);
            p += 1;
            break;
        case zeltra_path_element_line_to:
        case zeltra_path_element_close:
            if (end - p < 1)
                return complete;
            out.line(*p);
            p += 1;
            break;
        case zeltra_path_element_cubic_to:
            if (end - p < 3)
                return complete;
            flatten(out, out.current(), p[0], p[1], p[2], &complete);
            if (Out::kStopsAtLimit && !complete)
                return false;
            out.curve_end(p[2]);
            p += 3;
            break;
        default:
            break;
        }
    }
    return complete;
}

} // namespace

bool zeltra_path_flatten_into(const zeltra_path_t* path, zeltra_path_t* copy)
{
    zeltra_path_clear(copy);
    // Sized for the source, so a path without curves needs no further
    // growth; flattening adds storage as it goes.
    copy->elements.reserve(path->elements.size);
    copy->points.reserve(path->points.size);
    flat_copy_t out = {copy};
    return flatten_elements(path, out);
}

bool zeltra_path_flattening_stops_early(const zeltra_path_t* path)
{
    // Halving a cubic divides its second differences by four, and a piece
    // is about flat once they are near a quarter unit, so a curve becomes
    // about 2 sqrt(D) lines, D its larger second difference.  Counting costs
    // about what flattening does: it is only worth it near the limit.
    double lines = 0.0;
    const zeltra_point_t* p = path->points.data;
    const zeltra_point_t* const end = p + path->points.size;
    for (int32_t i = 0; i < path->elements.size; ++i) {
        const int32_t element = path->elements.data[i];
        if (element == zeltra_path_element_cubic_to) {
            if (end - p < 3)
                break;
            const zeltra_point_t p0 = p == path->points.data ? zeltra_point_t{0.0, 0.0} : p[-1];
            const double d1 = fabs(p0.x - 2.0 * p[0].x + p[1].x) + fabs(p0.y - 2.0 * p[0].y + p[1].y);
            const double d2 = fabs(p[0].x - 2.0 * p[1].x + p[2].x) + fabs(p[0].y - 2.0 * p[1].y + p[2].y);
            const double d = d1 > d2 ? d1 : d2;
            if (d < 1e300) // NaN and infinities make short work of a curve
                lines += 2.0 * sqrt(d);
            p += 3;
        } else if (element == zeltra_path_element_move_to || element == zeltra_path_element_line_to ||
                   element == zeltra_path_element_close) {
            p += 1;
        }
    }
    if (!(lines >= ZELTRA_FLAT_POINT_LIMIT / 2))
        return false;
    flat_count_t count;
    return !flatten_elements(path, count);
}
