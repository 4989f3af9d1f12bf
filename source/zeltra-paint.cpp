// zeltra-paint.cpp - colours, gradients, textures and the paints that wrap
// them.
#include "zeltra-private.h"

namespace {

// Returns raw memory from malloc, or nullptr when that fails. Nothing is initialised, so the
// creating function must set each field before the object can be read or destroyed.
template <typename T>
T* allocate()
{
    return static_cast<T*>(malloc(sizeof(T)));
}

// Set here rather than through the matrix functions so that the paint
// objects stand on their own.
void set_identity(zeltra_matrix_t* m)
{
    m->m00 = 1.0;
    m->m10 = 0.0;
    m->m01 = 0.0;
    m->m11 = 1.0;
    m->m02 = 0.0;
    m->m12 = 0.0;
}

// Shared by the linear and radial constructors. The parameter is a reference to an array of
// exactly six doubles, so a shorter or longer braced list cannot slip past the memcpy below.
zeltra_gradient_t* gradient_create(zeltra_gradient_type_t type, const double (&values)[6])
{
    auto* gradient = allocate<zeltra_gradient_t>();
    if (!gradient)
        return nullptr;
    // The one reference belongs to the caller, who gives it up through zeltra_gradient_destroy.
    gradient->ref_count = 1;
    gradient->type = type;
    gradient->spread = zeltra_spread_method_pad;
    set_identity(&gradient->matrix);
    memcpy(gradient->values, values, sizeof(gradient->values));
    gradient->opacity = 1.0;
    // The empty array has to be written out: malloc leaves garbage here, and adding a stop or
    // destroying the gradient reads these fields.
    gradient->stops = zeltra_array_t<zeltra_gradient_stop_t>{nullptr, 0, 0};
    return gradient;
}

// Makes only the shell of a paint. The caller must then fill the member that goes with type
// (color, gradient or texture), because zeltra_paint_destroy picks what to free by type alone.
zeltra_paint_t* paint_create(zeltra_paint_type_t type)
{
    auto* paint = allocate<zeltra_paint_t>();
    if (!paint)
        return nullptr;
    paint->ref_count = 1;
    paint->type = type;
    paint->color = nullptr;
    return paint;
}

} // namespace

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

void zeltra_color_init_rgb(zeltra_color_t* color, double r, double g, double b)
{
    zeltra_color_init_rgba(color, r, g, b, 1.0);
}

// The other colour initialisers end up here. The channels go through zeltra_clamp01 one by one and
// are stored as given, not multiplied by alpha.
void zeltra_color_init_rgba(zeltra_color_t* color, double r, double g, double b, double a)
{
    color->r = zeltra_clamp01(r);
    color->g = zeltra_clamp01(g);
    color->b = zeltra_clamp01(b);
    color->a = zeltra_clamp01(a);
}

void zeltra_color_init_rgb8(zeltra_color_t* color, int r, int g, int b)
{
    zeltra_color_init_rgba8(color, r, g, b, 255);
}

// Keeps the low eight bits of each argument, so values outside 0..255 wrap instead of saturating:
// 256 gives 0 and -1 gives 255. The division by 255.0 maps 255 to exactly 1.0 and 51 to 0.2.
void zeltra_color_init_rgba8(zeltra_color_t* color, int r, int g, int b, int a)
{
    zeltra_color_init_rgba(color, (r & 0xFF) / 255.0, (g & 0xFF) / 255.0, (b & 0xFF) / 255.0,
                           (a & 0xFF) / 255.0);
}

// ---------------------------------------------------------------------------
// Gradients
// ---------------------------------------------------------------------------

zeltra_gradient_t* zeltra_gradient_create_linear(double x1, double y1, double x2, double y2)
{
    // A linear gradient uses the first four slots; the last two are zeroed so that no slot is left
    // undefined.
    return gradient_create(zeltra_gradient_type_linear, {x1, y1, x2, y2, 0.0, 0.0});
}

zeltra_gradient_t* zeltra_gradient_create_radial(double cx, double cy, double cr, double fx, double fy, double fr)
{
    return gradient_create(zeltra_gradient_type_radial, {cx, cy, cr, fx, fy, fr});
}

zeltra_gradient_t* zeltra_gradient_reference(zeltra_gradient_t* gradient)
{
    return zeltra_object_reference(gradient);
}

// Drops one reference. Only when zeltra_object_release reports that the object is to go are the
// stops released, and they go before the struct because their array is reached through it.
void zeltra_gradient_destroy(zeltra_gradient_t* gradient)
{
    if (!zeltra_object_release(gradient))
        return;
    gradient->stops.release();
    free(gradient);
}

int zeltra_gradient_get_reference_count(const zeltra_gradient_t* gradient)
{
    return zeltra_object_reference_count(gradient);
}

zeltra_gradient_type_t zeltra_gradient_get_type(const zeltra_gradient_t* gradient) { return gradient->type; }

void zeltra_gradient_set_spread(zeltra_gradient_t* gradient, zeltra_spread_method_t spread)
{
    gradient->spread = spread;
}

zeltra_spread_method_t zeltra_gradient_get_spread(const zeltra_gradient_t* gradient) { return gradient->spread; }

// Copies the matrix, so the caller may change or discard its own afterwards. The pointer must not
// be null.
void zeltra_gradient_set_matrix(zeltra_gradient_t* gradient, const zeltra_matrix_t* matrix)
{
    gradient->matrix = *matrix;
}

void zeltra_gradient_get_matrix(const zeltra_gradient_t* gradient, zeltra_matrix_t* matrix)
{
    *matrix = gradient->matrix;
}

void zeltra_gradient_set_opacity(zeltra_gradient_t* gradient, double opacity)
{
    gradient->opacity = zeltra_clamp01(opacity);
}

double zeltra_gradient_get_opacity(const zeltra_gradient_t* gradient) { return gradient->opacity; }

// Writes the first four slots and leaves the last two alone. The type is not consulted, and the
// slots are shared between the types: in a radial gradient slots 2 and 3 hold cr and fx.
void zeltra_gradient_set_values_linear(zeltra_gradient_t* gradient, double x1, double y1, double x2, double y2)
{
    gradient->values[0] = x1;
    gradient->values[1] = y1;
    gradient->values[2] = x2;
    gradient->values[3] = y2;
}

// A null output pointer is skipped, so a caller can ask for just the values it needs.
void zeltra_gradient_get_values_linear(const zeltra_gradient_t* gradient, double* x1, double* y1, double* x2,
                                       double* y2)
{
    double* out[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = gradient->values[i];
}

void zeltra_gradient_set_values_radial(zeltra_gradient_t* gradient, double cx, double cy, double cr, double fx,
                                       double fy, double fr)
{
    const double values[6] = {cx, cy, cr, fx, fy, fr};
    memcpy(gradient->values, values, sizeof(values));
}

void zeltra_gradient_get_values_radial(const zeltra_gradient_t* gradient, double* cx, double* cy, double* cr,
                                       double* fx, double* fy, double* fr)
{
    double* out[6] = {cx, cy, cr, fx, fy, fr};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = gradient->values[i];
}

void zeltra_gradient_add_stop_rgb(zeltra_gradient_t* gradient, double offset, double r, double g, double b)
{
    zeltra_gradient_add_stop_rgba(gradient, offset, r, g, b, 1.0);
}

// Stops stay sorted by offset; a stop goes after every stop of equal offset,
// so two stops at one place make a hard edge in the order they were added.
void zeltra_gradient_add_stop_rgba(zeltra_gradient_t* gradient, double offset, double r, double g, double b,
                                   double a)
{
    // Clamped before the search, so that the position is found with the same value that is stored.
    offset = zeltra_clamp01(offset);
    auto& stops = gradient->stops;
    // Room is made before anything moves. If that fails the function returns without a report and
    // the stops stay as they were; a caller can tell only from the stop count.
    if (!stops.grow(1))
        return;
    // Finds the first stop with a greater offset. With stops at 0, 0.5, 0.5 and 1, a new 0.5
    // passes three of them and at becomes 3, so it lands just before the stop at 1.
    int32_t at = 0;
    while (at < stops.size && !(stops.data[at].offset > offset))
        ++at;
    // Opens a gap at the insertion point. The ranges overlap, hence memmove; size is still the old
    // count here, so appending moves zero bytes. In the example above one stop moves.
    memmove(stops.data + at + 1, stops.data + at, static_cast<size_t>(stops.size - at) * sizeof(*stops.data));
    zeltra_gradient_stop_t* stop = stops.data + at;
    stop->offset = offset;
    zeltra_color_init_rgba(&stop->color, r, g, b, a);
    ++stops.size;
}

void zeltra_gradient_add_stop_color(zeltra_gradient_t* gradient, double offset, const zeltra_color_t* color)
{
    zeltra_gradient_add_stop_rgba(gradient, offset, color->r, color->g, color->b, color->a);
}

// The offset and channels are passed on by value before the array grows, so stop may point into
// this gradient's own stops.
void zeltra_gradient_add_stop(zeltra_gradient_t* gradient, const zeltra_gradient_stop_t* stop)
{
    zeltra_gradient_add_stop_color(gradient, stop->offset, &stop->color);
}

void zeltra_gradient_clear_stops(zeltra_gradient_t* gradient) { gradient->stops.clear(); }

int zeltra_gradient_get_stop_count(const zeltra_gradient_t* gradient) { return gradient->stops.size; }

// Gives the gradient's own array, in offset order. Adding a stop shifts entries and may move the
// storage, so fetch the pointer again after a change.
const zeltra_gradient_stop_t* zeltra_gradient_get_stops(const zeltra_gradient_t* gradient)
{
    return gradient->stops.data;
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

zeltra_texture_t* zeltra_texture_create(zeltra_surface_t* surface)
{
    auto* texture = allocate<zeltra_texture_t>();
    if (!texture)
        return nullptr;
    texture->ref_count = 1;
    texture->type = zeltra_texture_type_plain;
    // The texture holds a reference of its own, dropped in zeltra_texture_destroy; the caller
    // keeps the one it had.
    texture->surface = zeltra_surface_reference(surface);
    set_identity(&texture->matrix);
    texture->opacity = 1.0;
    texture->filter = zeltra_texture_filter_nearest;
    return texture;
}

zeltra_texture_t* zeltra_texture_reference(zeltra_texture_t* texture)
{
    return zeltra_object_reference(texture);
}

void zeltra_texture_destroy(zeltra_texture_t* texture)
{
    if (!zeltra_object_release(texture))
        return;
    zeltra_surface_destroy(texture->surface);
    free(texture);
}

int zeltra_texture_get_reference_count(const zeltra_texture_t* texture)
{
    return zeltra_object_reference_count(texture);
}

void zeltra_texture_set_type(zeltra_texture_t* texture, zeltra_texture_type_t type) { texture->type = type; }

zeltra_texture_type_t zeltra_texture_get_type(const zeltra_texture_t* texture) { return texture->type; }

void zeltra_texture_set_matrix(zeltra_texture_t* texture, const zeltra_matrix_t* matrix)
{
    texture->matrix = *matrix;
}

void zeltra_texture_get_matrix(const zeltra_texture_t* texture, zeltra_matrix_t* matrix)
{
    *matrix = texture->matrix;
}

void zeltra_texture_set_surface(zeltra_texture_t* texture, zeltra_surface_t* surface)
{
    // Reference first: the new surface may be the one held now.
    zeltra_surface_reference(surface);
    zeltra_surface_destroy(texture->surface);
    texture->surface = surface;
}

// No reference is added. A caller that wants the surface to outlast its place in the texture must
// take one itself.
zeltra_surface_t* zeltra_texture_get_surface(const zeltra_texture_t* texture) { return texture->surface; }

void zeltra_texture_set_opacity(zeltra_texture_t* texture, double opacity)
{
    texture->opacity = zeltra_clamp01(opacity);
}

double zeltra_texture_get_opacity(const zeltra_texture_t* texture) { return texture->opacity; }

void zeltra_texture_set_filter(zeltra_texture_t* texture, zeltra_texture_filter_t filter) { texture->filter = filter; }

zeltra_texture_filter_t zeltra_texture_get_filter(const zeltra_texture_t* texture) { return texture->filter; }

// ---------------------------------------------------------------------------
// Paints
// ---------------------------------------------------------------------------

zeltra_paint_t* zeltra_paint_create_rgb(double r, double g, double b)
{
    return zeltra_paint_create_rgba(r, g, b, 1.0);
}

// Allocates the colour first, so the only thing to undo when the paint cannot be made is that one
// block. The paint then owns the colour, which has no reference count.
zeltra_paint_t* zeltra_paint_create_rgba(double r, double g, double b, double a)
{
    auto* color = allocate<zeltra_color_t>();
    if (!color)
        return nullptr;
    zeltra_paint_t* paint = paint_create(zeltra_paint_type_color);
    if (!paint) {
        free(color);
        return nullptr;
    }
    zeltra_color_init_rgba(color, r, g, b, a);
    paint->color = color;
    return paint;
}

zeltra_paint_t* zeltra_paint_create_color(const zeltra_color_t* color)
{
    return zeltra_paint_create_rgba(color->r, color->g, color->b, color->a);
}

// The gradient starts with one reference, the paint adds a second, and the destroy call drops the
// first, leaving the paint as sole owner. If no paint could be made, the same call frees the
// gradient and nullptr is returned.
zeltra_paint_t* zeltra_paint_create_linear(double x1, double y1, double x2, double y2)
{
    zeltra_gradient_t* gradient = zeltra_gradient_create_linear(x1, y1, x2, y2);
    if (!gradient)
        return nullptr;
    zeltra_paint_t* paint = zeltra_paint_create_gradient(gradient);
    zeltra_gradient_destroy(gradient);
    return paint;
}

zeltra_paint_t* zeltra_paint_create_radial(double cx, double cy, double cr, double fx, double fy, double fr)
{
    zeltra_gradient_t* gradient = zeltra_gradient_create_radial(cx, cy, cr, fx, fy, fr);
    if (!gradient)
        return nullptr;
    zeltra_paint_t* paint = zeltra_paint_create_gradient(gradient);
    zeltra_gradient_destroy(gradient);
    return paint;
}

// Shares the gradient instead of copying it: later changes to its stops, matrix or opacity show
// through each paint that holds it.
zeltra_paint_t* zeltra_paint_create_gradient(zeltra_gradient_t* gradient)
{
    zeltra_paint_t* paint = paint_create(zeltra_paint_type_gradient);
    if (paint)
        paint->gradient = zeltra_gradient_reference(gradient);
    return paint;
}

zeltra_paint_t* zeltra_paint_create_texture(zeltra_texture_t* texture)
{
    zeltra_paint_t* paint = paint_create(zeltra_paint_type_texture);
    if (paint)
        paint->texture = zeltra_texture_reference(texture);
    return paint;
}

// Same handover as for the gradients, with a temporary texture that keeps the defaults of
// zeltra_texture_create: plain, nearest filter, identity matrix, full opacity.
zeltra_paint_t* zeltra_paint_create_for_surface(zeltra_surface_t* surface)
{
    zeltra_texture_t* texture = zeltra_texture_create(surface);
    if (!texture)
        return nullptr;
    zeltra_paint_t* paint = zeltra_paint_create_texture(texture);
    zeltra_texture_destroy(texture);
    return paint;
}

zeltra_paint_t* zeltra_paint_reference(zeltra_paint_t* paint)
{
    return zeltra_object_reference(paint);
}

// The type decides which member is read. A colour is freed outright since no one shares it, while
// a gradient or texture only loses this paint's reference and may live on. The last branch takes
// every type that is neither colour nor gradient.
void zeltra_paint_destroy(zeltra_paint_t* paint)
{
    if (!zeltra_object_release(paint))
        return;
    if (paint->type == zeltra_paint_type_color)
        free(paint->color);
    else if (paint->type == zeltra_paint_type_gradient)
        zeltra_gradient_destroy(paint->gradient);
    else
        zeltra_texture_destroy(paint->texture);
    free(paint);
}

int zeltra_paint_get_reference_count(const zeltra_paint_t* paint) { return zeltra_object_reference_count(paint); }

zeltra_paint_type_t zeltra_paint_get_type(const zeltra_paint_t* paint) { return paint->type; }

// Returns nullptr for a paint of another type. The colour stays owned by the paint and dies with
// it.
const zeltra_color_t* zeltra_paint_get_color(const zeltra_paint_t* paint)
{
    return paint->type == zeltra_paint_type_color ? paint->color : nullptr;
}

// The result is borrowed, with no reference added, and is the shared object itself, so changing it
// changes the paint.
zeltra_gradient_t* zeltra_paint_get_gradient(const zeltra_paint_t* paint)
{
    return paint->type == zeltra_paint_type_gradient ? paint->gradient : nullptr;
}

zeltra_texture_t* zeltra_paint_get_texture(const zeltra_paint_t* paint)
{
    return paint->type == zeltra_paint_type_texture ? paint->texture : nullptr;
}
