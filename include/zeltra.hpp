// zeltra.hpp - header-only C++17 wrapper over the zeltra C API.
//
// Each class owns one reference to its C object: copying takes another
// reference, moving transfers it, destruction drops it.  get() exposes the
// C handle for calls the wrapper does not forward; adopt() takes over a
// reference the caller owns, borrow() takes a new one to a borrowed handle.
// The wrapper adds no behaviour of its own and throws nothing.
#ifndef ZELTRA_HPP
#define ZELTRA_HPP

#include "zeltra.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace zeltra {

using Point = zeltra_point_t;
using Rect = zeltra_rect_t;
using Matrix = zeltra_matrix_t;
using Color = zeltra_color_t;
using GradientStop = zeltra_gradient_stop_t;
using StrokeData = zeltra_stroke_data_t;

// A point on a path and the path's direction there (radians).
struct PathPoint {
    Point point;
    double angle;
};

// One counted reference to a C object of type T.
template <typename T, T* (*Reference)(T*), void (*Destroy)(T*), typename Derived>
class Handle {
public:
    // Starts with a null ptr_, the empty state. Derived classes that default this constructor make
    // no C object until a factory, an assignment or another constructor supplies one.
    Handle() noexcept = default;
    // Copies share one C object, so a change made through one copy shows through the other.
    // Reference is called even when other is empty, so the function given as the template argument
    // has to accept null.
    Handle(const Handle& other) noexcept : ptr_(Reference(other.ptr_)) {}
    // Leaves other empty, so the count stays the same and other's destructor then calls Destroy
    // with null.
    Handle(Handle&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    // There is no null test here, so Destroy has to accept null; moved-from and default handles
    // rely on that. The destructor is not virtual, so destroy a wrapper as its own type and not
    // through a pointer to Handle.
    ~Handle() { Destroy(ptr_); }

    // Takes the new reference before dropping the old one. Assigning a handle to itself with a
    // count of 1 goes 1 to 2 and back to 1; in the other order the count would reach 0 and the
    // object would be gone before Reference saw it.
    Handle& operator=(const Handle& other) noexcept
    {
        T* held = Reference(other.ptr_); // first, so self-assignment is safe
        Destroy(ptr_);
        ptr_ = held;
        return *this;
    }
    // Drops the object held so far at once and leaves other empty. The two are not swapped, so
    // other does not keep the old object alive.
    Handle& operator=(Handle&& other) noexcept
    {
        // Without this test, moving a handle onto itself would destroy the object and then store
        // the same, now dangling, pointer again.
        if (this != &other) {
            Destroy(ptr_);
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }

    // Takes over a reference the caller owns (as returned by a C _create).
    static Derived adopt(T* owned) noexcept
    {
        // Derived has to be default constructible and must add no state that needs setting up,
        // because adopt fills in ptr_ and nothing else. A null owned pointer gives an empty
        // handle, which is how a null from a C create or load call reaches the user.
        Derived d;
        Destroy(d.ptr_); // a Path starts with an empty path of its own
        d.ptr_ = owned;
        return d;
    }
    // Takes a new reference to a borrowed handle (as returned by a C getter).
    static Derived borrow(T* borrowed) noexcept { return adopt(Reference(borrowed)); }

    // The handle keeps its reference, so the caller must not destroy the result, and must take a
    // reference of its own to hold it longer than the handle. Constness stops at the wrapper: a
    // const handle still hands out a pointer to a mutable object.
    T* get() const noexcept { return ptr_; }
    // Being explicit, it works in conditions such as if (surface) but does not let a handle turn
    // silently into a number. It tells whether there is a C object, not whether that object has
    // content: a Path with no elements still tests true.
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    // Gives up the reference without dropping it.
    T* release() noexcept { return std::exchange(ptr_, nullptr); }

protected:
    // Null means empty. The derived methods pass it to the C API as it is, without a test, so
    // check the handle first where the C function needs an object. Derived constructors may assign
    // it directly because it is still null then and there is nothing to drop.
    T* ptr_ = nullptr;
};

// Passing Surface itself as the last template argument makes adopt() and borrow() return a Surface
// instead of a bare Handle. The other wrappers follow the same pattern, and a new one needs its
// own matching reference and destroy functions.
class Surface : public Handle<zeltra_surface_t, zeltra_surface_reference, zeltra_surface_destroy, Surface> {
public:
    Surface() noexcept = default;
    // A constructor cannot return a status and this one does not throw, so a null from the C call
    // shows up as an empty Surface; test it with operator bool.
    Surface(int width, int height) noexcept { ptr_ = zeltra_surface_create(width, height); }
    static Surface for_data(unsigned char* data, int width, int height, int stride) noexcept
    {
        // The wrapper neither copies nor frees data, and there is no flag for handing over
        // ownership as in FontFace::from_memory.
        return adopt(zeltra_surface_create_for_data(data, width, height, stride));
    }
    // The pointer is writable even on a const Surface. Take the step from one row to the next from
    // stride() and do not work it out from width().
    unsigned char* data() const noexcept { return zeltra_surface_get_data(ptr_); }
    int width() const noexcept { return zeltra_surface_get_width(ptr_); }
    int height() const noexcept { return zeltra_surface_get_height(ptr_); }
    int stride() const noexcept { return zeltra_surface_get_stride(ptr_); }
    // Nothing is returned, so the caller gets no word here on whether the file was written.
    void write_to_png(const char* filename) const noexcept { zeltra_surface_write_to_png(ptr_, filename); }
    // A PNG file's image (an empty Surface when it cannot be read).
    static Surface load_from_png(const char* filename) noexcept
    {
        return adopt(zeltra_surface_load_from_png(filename));
    }
    static Surface load_from_png_data(const unsigned char* data, int size) noexcept
    {
        // As with the file loaders, a null from the C call becomes an empty Surface. The length is
        // an int, so a size_t has to be checked and narrowed by the caller.
        return adopt(zeltra_surface_load_from_png_data(data, size));
    }
    // A JPEG file's image (an empty Surface when it cannot be read).
    static Surface load_from_jpeg(const char* filename) noexcept
    {
        return adopt(zeltra_surface_load_from_jpeg(filename));
    }
    static Surface load_from_jpeg_data(const unsigned char* data, int size) noexcept
    {
        return adopt(zeltra_surface_load_from_jpeg_data(data, size));
    }
};

// Unlike the other wrappers, a default Path owns a real C object, so it can be drawn into at once.
// A moved-from Path does not: its ptr_ is null, so assign a new Path to it before building on it.
// Copying shares the C path; use clone() for one that can change on its own.
class Path : public Handle<zeltra_path_t, zeltra_path_reference, zeltra_path_destroy, Path> {
public:
    // An empty path; Path{nullptr} for no path at all.
    Path() noexcept { ptr_ = zeltra_path_create(); }
    // Leaves ptr_ null and skips zeltra_path_create. Being explicit, it keeps a bare nullptr from
    // converting to a Path in calls such as add_path(nullptr).
    explicit Path(std::nullptr_t) noexcept {}

    // The clone is a separate C object that starts with one reference, which adopt() takes over.
    // The empty path made by adopt()'s default Path is destroyed on the way, so each factory call
    // on Path costs one extra create and destroy.
    Path clone() const noexcept { return adopt(zeltra_path_clone(ptr_)); }
    Path clone_flat() const noexcept { return adopt(zeltra_path_clone_flat(ptr_)); }
    int element_count() const noexcept { return zeltra_path_get_element_count(ptr_); }
    // The array belongs to the C path and is not copied here, so do not free it. Its length comes
    // from element_count(); fetch both again after changing the path.
    const zeltra_path_element_t* elements() const noexcept { return zeltra_path_get_elements(ptr_); }
    int point_count() const noexcept { return zeltra_path_get_point_count(ptr_); }
    // Borrowed in the same way as elements(), with point_count() as its length.
    const Point* points() const noexcept { return zeltra_path_get_points(ptr_); }
    Point current_point() const noexcept
    {
        // Zeroed first, so the result is (0, 0) and not garbage if the C call writes nothing.
        Point p{};
        zeltra_path_get_current_point(ptr_, &p.x, &p.y);
        return p;
    }
    bool empty() const noexcept { return zeltra_path_empty(ptr_) != 0; }
    void clear() noexcept { zeltra_path_clear(ptr_); }
    // Changes the path in place, so copies of this handle see the new coordinates too. Call it on
    // a clone() to keep the original.
    void transform(const Matrix& m) noexcept { zeltra_path_transform(ptr_, &m); }

    void move_to(double x, double y) noexcept { zeltra_path_move_to(ptr_, x, y); }
    void line_to(double x, double y) noexcept { zeltra_path_line_to(ptr_, x, y); }
    void quad_to(double x1, double y1, double x2, double y2) noexcept { zeltra_path_quad_to(ptr_, x1, y1, x2, y2); }
    void cubic_to(double x1, double y1, double x2, double y2, double x3, double y3) noexcept
    {
        zeltra_path_cubic_to(ptr_, x1, y1, x2, y2, x3, y3);
    }
    void close() noexcept { zeltra_path_close(ptr_); }
    void rel_move_to(double dx, double dy) noexcept { zeltra_path_rel_move_to(ptr_, dx, dy); }
    void rel_line_to(double dx, double dy) noexcept { zeltra_path_rel_line_to(ptr_, dx, dy); }
    void rel_quad_to(double dx1, double dy1, double dx2, double dy2) noexcept
    {
        zeltra_path_rel_quad_to(ptr_, dx1, dy1, dx2, dy2);
    }
    void rel_cubic_to(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) noexcept
    {
        zeltra_path_rel_cubic_to(ptr_, dx1, dy1, dx2, dy2, dx3, dy3);
    }
    void add_rect(double x, double y, double w, double h) noexcept { zeltra_path_add_rect(ptr_, x, y, w, h); }
    void add_round_rect(double x, double y, double w, double h, double rx, double ry) noexcept
    {
        zeltra_path_add_round_rect(ptr_, x, y, w, h, rx, ry);
    }
    void add_ellipse(double cx, double cy, double rx, double ry) noexcept
    {
        zeltra_path_add_ellipse(ptr_, cx, cy, rx, ry);
    }
    void add_circle(double cx, double cy, double r) noexcept { zeltra_path_add_circle(ptr_, cx, cy, r); }
    void add_arc(double cx, double cy, double r, double a0, double a1, bool ccw = false) noexcept
    {
        // The C API takes flags as int, so bool is turned into 1 or 0 here and in the other calls
        // that pass one.
        zeltra_path_add_arc(ptr_, cx, cy, r, a0, a1, ccw ? 1 : 0);
    }
    void arc_to(double x1, double y1, double x2, double y2, double radius) noexcept
    {
        zeltra_path_arc_to(ptr_, x1, y1, x2, y2, radius);
    }
    void rel_arc_to(double dx1, double dy1, double dx2, double dy2, double radius) noexcept
    {
        zeltra_path_rel_arc_to(ptr_, dx1, dy1, dx2, dy2, radius);
    }
    // The matrix is a pointer and not a reference because it is optional: null is passed on to the
    // C call as no matrix.
    void add_path(const Path& source, const Matrix* matrix = nullptr) noexcept
    {
        zeltra_path_add_path(ptr_, source.get(), matrix);
    }
    // Const, and gives the outline back as a new Path, whereas Canvas::stroke_to_path() returns
    // nothing and works on the canvas.
    Path stroke_to_path(const StrokeData& stroke, const Matrix* matrix = nullptr) const noexcept
    {
        return adopt(zeltra_path_stroke_to_path(ptr_, &stroke, matrix));
    }

    double length() const noexcept { return zeltra_path_get_length(ptr_); }
    PathPoint point_at_length(double distance) const noexcept
    {
        // Zeroed so that point and angle have defined values even if the C call leaves them alone.
        PathPoint p{};
        zeltra_path_get_point_at_length(ptr_, distance, &p.point.x, &p.point.y, &p.angle);
        return p;
    }
};

// A default Gradient is empty; linear() and radial() are what create the C object. Add stops and
// set the spread after that, since those calls act on ptr_.
class Gradient : public Handle<zeltra_gradient_t, zeltra_gradient_reference, zeltra_gradient_destroy, Gradient> {
public:
    Gradient() noexcept = default;
    static Gradient linear(double x1, double y1, double x2, double y2) noexcept
    {
        return adopt(zeltra_gradient_create_linear(x1, y1, x2, y2));
    }
    static Gradient radial(double cx, double cy, double cr, double fx, double fy, double fr) noexcept
    {
        return adopt(zeltra_gradient_create_radial(cx, cy, cr, fx, fy, fr));
    }
    zeltra_gradient_type_t type() const noexcept { return zeltra_gradient_get_type(ptr_); }
    void set_spread(zeltra_spread_method_t spread) noexcept { zeltra_gradient_set_spread(ptr_, spread); }
    zeltra_spread_method_t spread() const noexcept { return zeltra_gradient_get_spread(ptr_); }
    void set_matrix(const Matrix& m) noexcept { zeltra_gradient_set_matrix(ptr_, &m); }
    Matrix matrix() const noexcept
    {
        // Not set beforehand, so the result relies on the C getter writing each field. The other
        // Matrix and Rect getters work the same way.
        Matrix m;
        zeltra_gradient_get_matrix(ptr_, &m);
        return m;
    }
    void set_opacity(double opacity) noexcept { zeltra_gradient_set_opacity(ptr_, opacity); }
    double opacity() const noexcept { return zeltra_gradient_get_opacity(ptr_); }
    // Alpha defaults to 1.0, so add_stop(0.5, 1, 0, 0) passes on 0.5 with the colour 1, 0, 0, 1.
    // The overload below takes the colour as one struct instead.
    void add_stop(double offset, double r, double g, double b, double a = 1.0) noexcept
    {
        zeltra_gradient_add_stop_rgba(ptr_, offset, r, g, b, a);
    }
    void add_stop(double offset, const Color& color) noexcept { zeltra_gradient_add_stop_color(ptr_, offset, &color); }
    void clear_stops() noexcept { zeltra_gradient_clear_stops(ptr_); }
    int stop_count() const noexcept { return zeltra_gradient_get_stop_count(ptr_); }
    // Owned by the C gradient, with stop_count() entries. Read both again after add_stop() or
    // clear_stops().
    const GradientStop* stops() const noexcept { return zeltra_gradient_get_stops(ptr_); }
};

class Texture : public Handle<zeltra_texture_t, zeltra_texture_reference, zeltra_texture_destroy, Texture> {
public:
    Texture() noexcept = default;
    // Explicit, so a Surface given where a Texture is expected, as in
    // Canvas::set_source_texture(), does not quietly create a temporary Texture.
    explicit Texture(const Surface& surface) noexcept { ptr_ = zeltra_texture_create(surface.get()); }
    void set_type(zeltra_texture_type_t type) noexcept { zeltra_texture_set_type(ptr_, type); }
    zeltra_texture_type_t type() const noexcept { return zeltra_texture_get_type(ptr_); }
    void set_matrix(const Matrix& m) noexcept { zeltra_texture_set_matrix(ptr_, &m); }
    Matrix matrix() const noexcept
    {
        Matrix m;
        zeltra_texture_get_matrix(ptr_, &m);
        return m;
    }
    void set_surface(const Surface& surface) noexcept { zeltra_texture_set_surface(ptr_, surface.get()); }
    // The C getter lends its handle, so borrow() adds a reference. If the texture held the sole
    // one, the count goes from 1 to 2, and the returned Surface stays valid after the Texture is
    // gone. Using adopt() here would drop a reference that was never taken.
    Surface surface() const noexcept { return Surface::borrow(zeltra_texture_get_surface(ptr_)); }
    void set_opacity(double opacity) noexcept { zeltra_texture_set_opacity(ptr_, opacity); }
    double opacity() const noexcept { return zeltra_texture_get_opacity(ptr_); }
    void set_filter(zeltra_texture_filter_t filter) noexcept { zeltra_texture_set_filter(ptr_, filter); }
    zeltra_texture_filter_t filter() const noexcept { return zeltra_texture_get_filter(ptr_); }
};

// Holds a colour, a gradient or a texture, and type() tells which. The static functions create
// paints; the get_ functions read back what a paint holds.
class Paint : public Handle<zeltra_paint_t, zeltra_paint_reference, zeltra_paint_destroy, Paint> {
public:
    Paint() noexcept = default;
    static Paint rgb(double r, double g, double b) noexcept { return adopt(zeltra_paint_create_rgb(r, g, b)); }
    static Paint rgba(double r, double g, double b, double a) noexcept
    {
        return adopt(zeltra_paint_create_rgba(r, g, b, a));
    }
    static Paint color(const Color& c) noexcept { return adopt(zeltra_paint_create_color(&c)); }
    static Paint linear(double x1, double y1, double x2, double y2) noexcept
    {
        return adopt(zeltra_paint_create_linear(x1, y1, x2, y2));
    }
    static Paint radial(double cx, double cy, double cr, double fx, double fy, double fr) noexcept
    {
        return adopt(zeltra_paint_create_radial(cx, cy, cr, fx, fy, fr));
    }
    // The caller's Gradient keeps its own reference: get() passes the handle without giving it up.
    // The same goes for texture() and for_surface().
    static Paint gradient(const Gradient& g) noexcept { return adopt(zeltra_paint_create_gradient(g.get())); }
    static Paint texture(const Texture& t) noexcept { return adopt(zeltra_paint_create_texture(t.get())); }
    static Paint for_surface(const Surface& s) noexcept { return adopt(zeltra_paint_create_for_surface(s.get())); }
    zeltra_paint_type_t type() const noexcept { return zeltra_paint_get_type(ptr_); }
    // Returned as the C pointer and not as a copy, unlike get_gradient() and get_texture(), so it
    // carries no reference: keep the Paint alive while using it and do not free it.
    const Color* get_color() const noexcept { return zeltra_paint_get_color(ptr_); }
    // The result refers to the same C gradient as the paint, so changing its stops or matrix
    // changes that shared object.
    Gradient get_gradient() const noexcept { return Gradient::borrow(zeltra_paint_get_gradient(ptr_)); }
    Texture get_texture() const noexcept { return Texture::borrow(zeltra_paint_get_texture(ptr_)); }
};

class FontFace : public Handle<zeltra_font_face_t, zeltra_font_face_reference, zeltra_font_face_destroy, FontFace> {
public:
    FontFace() noexcept = default;
    static FontFace from_file(const char* filename) noexcept { return adopt(zeltra_font_face_load_from_file(filename)); }
    // With owns set the bytes (from malloc) pass to the face.
    static FontFace from_memory(unsigned char* data, int size, bool owns) noexcept
    {
        // With owns false, freeing data stays the caller's job, and the wrapper makes no copy of
        // it. With owns true, do not free or reuse the buffer after the call.
        return adopt(zeltra_font_face_load_from_memory(data, size, owns ? 1 : 0));
    }
    double ascent() const noexcept { return zeltra_font_face_get_ascent(ptr_); }
    double descent() const noexcept { return zeltra_font_face_get_descent(ptr_); }
    double line_gap() const noexcept { return zeltra_font_face_get_line_gap(ptr_); }
    double leading() const noexcept { return zeltra_font_face_get_leading(ptr_); }
    // A face has no size of its own, so it has to be passed in; Font::scale() needs none because a
    // Font holds one.
    double scale(double size) const noexcept { return zeltra_font_face_get_scale(ptr_, size); }
    Rect extents() const noexcept
    {
        Rect r;
        zeltra_font_face_get_extents(ptr_, &r);
        return r;
    }
    // No size is passed here, unlike Font::char_advance(), which works through a font that has
    // one. Do not mix the two results.
    double char_advance(int codepoint) const noexcept { return zeltra_font_face_get_char_advance(ptr_, codepoint); }
};

// Joins a face with a size, and both can be replaced later. Copies share one C font, so set_size()
// through one copy changes the size for the others; load a second Font from face() to get an
// independent size.
class Font : public Handle<zeltra_font_t, zeltra_font_reference, zeltra_font_destroy, Font> {
public:
    Font() noexcept = default;
    Font(const FontFace& face, double size) noexcept { ptr_ = zeltra_font_load_from_face(face.get(), size); }
    static Font from_file(const char* filename, double size) noexcept
    {
        return adopt(zeltra_font_load_from_file(filename, size));
    }
    // Takes a reference of its own, so the face outlives the Font if the caller keeps it.
    FontFace face() const noexcept { return FontFace::borrow(zeltra_font_get_face(ptr_)); }
    void set_face(const FontFace& face) noexcept { zeltra_font_set_face(ptr_, face.get()); }
    void set_size(double size) noexcept { zeltra_font_set_size(ptr_, size); }
    double size() const noexcept { return zeltra_font_get_size(ptr_); }
    double scale() const noexcept { return zeltra_font_get_scale(ptr_); }
    void set_kerning_enabled(bool on) noexcept { zeltra_font_set_kerning_enabled(ptr_, on ? 1 : 0); }
    bool kerning_enabled() const noexcept { return zeltra_font_get_kerning_enabled(ptr_) != 0; }
    double ascent() const noexcept { return zeltra_font_get_ascent(ptr_); }
    double descent() const noexcept { return zeltra_font_get_descent(ptr_); }
    double line_gap() const noexcept { return zeltra_font_get_line_gap(ptr_); }
    double leading() const noexcept { return zeltra_font_get_leading(ptr_); }
    double char_advance(int codepoint) const noexcept { return zeltra_font_get_char_advance(ptr_, codepoint); }
    double text_advance(std::string_view utf8) const noexcept
    {
        // A string_view need not end in a zero byte, so the length is always passed along. It
        // counts bytes and not characters: "é" in UTF-8 has length 2. The cast needs a text whose
        // size fits in an int.
        return zeltra_font_get_textn_advance(ptr_, utf8.data(), static_cast<int>(utf8.size()));
    }
    Rect text_extents(std::string_view utf8) const noexcept
    {
        Rect r;
        zeltra_font_get_textn_extents(ptr_, utf8.data(), static_cast<int>(utf8.size()), &r);
        return r;
    }
    Path text_path(std::string_view utf8) const noexcept
    {
        // The C call returns a path the caller owns, hence adopt() and not borrow(); borrow()
        // would leave one reference too many and the path would never be freed.
        return Path::adopt(zeltra_font_get_textn_path(ptr_, utf8.data(), static_cast<int>(utf8.size())));
    }
    Path char_path(int codepoint) const noexcept { return Path::adopt(zeltra_font_get_char_path(ptr_, codepoint)); }
};

// The drawing state lives in the C canvas: source, line settings, matrix, clip, font and the path
// being built. Copying a Canvas therefore gives a second handle to the same state, not a second
// place to draw with settings of its own.
class Canvas : public Handle<zeltra_t, zeltra_reference, zeltra_destroy, Canvas> {
public:
    Canvas() noexcept = default;
    explicit Canvas(const Surface& surface) noexcept { ptr_ = zeltra_create(surface.get()); }

    // There is no scope guard, so each save() needs its own restore() on each way out of the
    // calling function, early returns included.
    void save() noexcept { zeltra_save(ptr_); }
    void restore() noexcept { zeltra_restore(ptr_); }

    // The set_source_ functions below reach the same setting without the caller having to build a
    // Paint first.
    void set_source(const Paint& paint) noexcept { zeltra_set_source(ptr_, paint.get()); }
    void set_source_rgb(double r, double g, double b) noexcept { zeltra_set_source_rgb(ptr_, r, g, b); }
    void set_source_rgba(double r, double g, double b, double a) noexcept { zeltra_set_source_rgba(ptr_, r, g, b, a); }
    void set_source_color(const Color& c) noexcept { zeltra_set_source_color(ptr_, &c); }
    void set_source_surface(const Surface& s, double x, double y) noexcept
    {
        zeltra_set_source_surface(ptr_, s.get(), x, y);
    }
    void set_source_gradient(const Gradient& g) noexcept { zeltra_set_source_gradient(ptr_, g.get()); }
    void set_source_texture(const Texture& t) noexcept { zeltra_set_source_texture(ptr_, t.get()); }
    // Adds a reference, so the Paint can be kept and set again later, even after another source
    // has been chosen.
    Paint get_source() const noexcept { return Paint::borrow(zeltra_get_source(ptr_)); }

    void set_operator(zeltra_operator_t op) noexcept { zeltra_set_operator(ptr_, op); }
    zeltra_operator_t get_operator() const noexcept { return zeltra_get_operator(ptr_); }
    void set_opacity(double opacity) noexcept { zeltra_set_opacity(ptr_, opacity); }
    double get_opacity() const noexcept { return zeltra_get_opacity(ptr_); }
    void set_fill_rule(zeltra_fill_rule_t rule) noexcept { zeltra_set_fill_rule(ptr_, rule); }
    zeltra_fill_rule_t get_fill_rule() const noexcept { return zeltra_get_fill_rule(ptr_); }
    void set_line_width(double width) noexcept { zeltra_set_line_width(ptr_, width); }
    double get_line_width() const noexcept { return zeltra_get_line_width(ptr_); }
    void set_line_cap(zeltra_line_cap_t cap) noexcept { zeltra_set_line_cap(ptr_, cap); }
    zeltra_line_cap_t get_line_cap() const noexcept { return zeltra_get_line_cap(ptr_); }
    void set_line_join(zeltra_line_join_t join) noexcept { zeltra_set_line_join(ptr_, join); }
    zeltra_line_join_t get_line_join() const noexcept { return zeltra_get_line_join(ptr_); }
    void set_miter_limit(double limit) noexcept { zeltra_set_miter_limit(ptr_, limit); }
    double get_miter_limit() const noexcept { return zeltra_get_miter_limit(ptr_); }
    // The wrapper cannot check count against the array, so data must hold at least that many
    // values. The template below takes the count from the array type.
    void set_dash(double offset, const double* data, int count) noexcept { zeltra_set_dash(ptr_, offset, data, count); }
    // N is deduced from the argument: with double d[] = {4, 2}, set_dash(0, d) passes a count of
    // 2. It needs a true array; once that has decayed to a pointer, use the overload with a count.
    template <std::size_t N>
    void set_dash(double offset, const double (&data)[N]) noexcept
    {
        zeltra_set_dash(ptr_, offset, data, static_cast<int>(N));
    }
    double get_dash_offset() const noexcept { return zeltra_get_dash_offset(ptr_); }
    // Borrowed from the canvas, with get_dash_count() entries. To restore a pattern after setting
    // another, copy the values out first.
    const double* get_dash_data() const noexcept { return zeltra_get_dash_data(ptr_); }
    int get_dash_count() const noexcept { return zeltra_get_dash_count(ptr_); }

    void translate(double x, double y) noexcept { zeltra_translate(ptr_, x, y); }
    void scale(double x, double y) noexcept { zeltra_scale(ptr_, x, y); }
    void rotate(double radians) noexcept { zeltra_rotate(ptr_, radians); }
    void transform(const Matrix& m) noexcept { zeltra_transform(ptr_, &m); }
    void set_matrix(const Matrix& m) noexcept { zeltra_set_matrix(ptr_, &m); }
    void identity_matrix() noexcept { zeltra_identity_matrix(ptr_); }
    Matrix get_matrix() const noexcept
    {
        Matrix m;
        zeltra_get_matrix(ptr_, &m);
        return m;
    }

    // These calls build the canvas's own path, so no Path object is needed. Path offers matching
    // functions for shapes to be kept and reused through add_path().
    void move_to(double x, double y) noexcept { zeltra_move_to(ptr_, x, y); }
    void line_to(double x, double y) noexcept { zeltra_line_to(ptr_, x, y); }
    void quad_to(double x1, double y1, double x2, double y2) noexcept { zeltra_quad_to(ptr_, x1, y1, x2, y2); }
    void cubic_to(double x1, double y1, double x2, double y2, double x3, double y3) noexcept
    {
        zeltra_cubic_to(ptr_, x1, y1, x2, y2, x3, y3);
    }
    void rel_move_to(double dx, double dy) noexcept { zeltra_rel_move_to(ptr_, dx, dy); }
    void rel_line_to(double dx, double dy) noexcept { zeltra_rel_line_to(ptr_, dx, dy); }
    void rel_quad_to(double dx1, double dy1, double dx2, double dy2) noexcept
    {
        zeltra_rel_quad_to(ptr_, dx1, dy1, dx2, dy2);
    }
    void rel_cubic_to(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) noexcept
    {
        zeltra_rel_cubic_to(ptr_, dx1, dy1, dx2, dy2, dx3, dy3);
    }
    void rect(double x, double y, double w, double h) noexcept { zeltra_rect(ptr_, x, y, w, h); }
    void round_rect(double x, double y, double w, double h, double rx, double ry) noexcept
    {
        zeltra_round_rect(ptr_, x, y, w, h, rx, ry);
    }
    void ellipse(double cx, double cy, double rx, double ry) noexcept { zeltra_ellipse(ptr_, cx, cy, rx, ry); }
    void circle(double cx, double cy, double r) noexcept { zeltra_circle(ptr_, cx, cy, r); }
    void arc(double cx, double cy, double r, double a0, double a1, bool ccw = false) noexcept
    {
        zeltra_arc(ptr_, cx, cy, r, a0, a1, ccw ? 1 : 0);
    }
    // Takes no matrix, unlike Path::add_path(). To place a shape with one, add it to another Path
    // with the matrix first, or change the canvas matrix.
    void add_path(const Path& path) noexcept { zeltra_add_path(ptr_, path.get()); }
    void new_path() noexcept { zeltra_new_path(ptr_); }
    void close_path() noexcept { zeltra_close_path(ptr_); }
    Point get_current_point() const noexcept
    {
        Point p{};
        zeltra_get_current_point(ptr_, &p.x, &p.y);
        return p;
    }
    // The canvas's own path, borrowed: valid while the canvas lives.
    zeltra_path_t* get_path() const noexcept { return zeltra_get_path(ptr_); }

    void fill() noexcept { zeltra_fill(ptr_); }
    void fill_preserve() noexcept { zeltra_fill_preserve(ptr_); }
    void stroke() noexcept { zeltra_stroke(ptr_); }
    void stroke_preserve() noexcept { zeltra_stroke_preserve(ptr_); }
    void clip() noexcept { zeltra_clip(ptr_); }
    void clip_preserve() noexcept { zeltra_clip_preserve(ptr_); }
    void reset_clip() noexcept { zeltra_reset_clip(ptr_); }
    void paint() noexcept { zeltra_paint(ptr_); }
    // The extents and in_ functions are not const although they return a result, so they cannot be
    // called through a const Canvas&, while get_matrix() and the other get_ functions can.
    Rect fill_extents() noexcept
    {
        Rect r;
        zeltra_fill_extents(ptr_, &r);
        return r;
    }
    Rect stroke_extents() noexcept
    {
        Rect r;
        zeltra_stroke_extents(ptr_, &r);
        return r;
    }
    Rect clip_extents() noexcept
    {
        Rect r;
        zeltra_clip_extents(ptr_, &r);
        return r;
    }
    void stroke_to_path() noexcept { zeltra_stroke_to_path(ptr_); }

    bool in_fill(double x, double y) noexcept { return zeltra_in_fill(ptr_, x, y) != 0; }
    bool in_stroke(double x, double y) noexcept { return zeltra_in_stroke(ptr_, x, y) != 0; }
    bool in_clip(double x, double y) noexcept { return zeltra_in_clip(ptr_, x, y) != 0; }

    void set_font(const Font& font) noexcept { zeltra_set_font(ptr_, font.get()); }
    // The Font refers to the same C object as the canvas's font, so set_size() on it acts on that
    // shared font.
    Font get_font() const noexcept { return Font::borrow(zeltra_get_font(ptr_)); }
    void set_font_size(double size) noexcept { zeltra_set_font_size(ptr_, size); }
    double get_font_size() const noexcept { return zeltra_get_font_size(ptr_); }
    void set_font_kerning(bool on) noexcept { zeltra_set_font_kerning(ptr_, on ? 1 : 0); }
    bool get_font_kerning() const noexcept { return zeltra_get_font_kerning(ptr_) != 0; }
    // The trailing underscore is needed because char is a keyword.
    void char_(int codepoint, double x, double y) noexcept { zeltra_char(ptr_, codepoint, x, y); }
    void text(std::string_view utf8, double x, double y) noexcept
    {
        // Passes the length in bytes, as Font::text_advance() does, so part of a longer string can
        // be drawn without copying it.
        zeltra_textn(ptr_, utf8.data(), static_cast<int>(utf8.size()), x, y);
    }
};

} // namespace zeltra

#endif // ZELTRA_HPP
