// zeltra.cpp - surfaces and PNG output, the graphics state and its stack, and
// the canvas: path building, fill, stroke, clip, paint and text.
#include "zeltra-private.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO // files are opened by zeltra_file_open
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------

namespace {

// Receives the encoded PNG and writes it to the named file, which is
// created only once the image is complete.
void write_png_file(void* name, void* bytes, int size)
{
    // The encoder passes its context pointer through untouched, and zeltra_surface_write_to_png
    // puts the file name there, so it is cast back before opening.
    FILE* file = zeltra_file_open(static_cast<const char*>(name), "wb");
    if (!file)
        return;
    fwrite(bytes, 1, static_cast<size_t>(size), file);
    fclose(file);
}

// Whether `height` rows of `stride` bytes (both >= 0) fit what a surface
// may hold: a stride and a byte size of at most 2^31 - 1 (signed 32-bit),
// so that no offset into its pixels overflows.
bool surface_size_fits(int64_t stride, int64_t height)
{
    // Dividing avoids forming the product. Height 0 is tested first because it cannot be a
    // divisor. With a stride of 40000, 53687 rows fit (2^31 - 1 over 53687 is 40000), while 53688
    // rows give 39999 and are refused.
    return stride <= INT32_MAX && (height == 0 || stride <= INT32_MAX / height);
}

} // namespace

// Creates a surface that owns zeroed pixels, four bytes each and with no padding between rows.
// Null comes back for a negative or too large size and when memory runs out; otherwise the caller
// holds the one reference.
zeltra_surface_t* zeltra_surface_create(int width, int height)
{
    // The signs are checked first because surface_size_fits expects values of at least 0. The
    // width is widened before the multiplication: 600,000,000 pixels need 2,400,000,000 bytes a
    // row, which an int cannot hold.
    if (width < 0 || height < 0 || !surface_size_fits(int64_t(width) * 4, height))
        return nullptr;
    const int64_t bytes = int64_t(width) * 4 * height;
    auto* surface = static_cast<zeltra_surface_t*>(malloc(sizeof(zeltra_surface_t)));
    if (!surface)
        return nullptr;
    surface->ref_count = 1;
    // Tells zeltra_surface_destroy to free the pixels along with the struct.
    surface->owns_data = 1;
    // calloc(0) may return null or a unique pointer; ask for at least one
    // byte so that a zero-sized surface is told apart from a failure.
    surface->data = static_cast<unsigned char*>(calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1));
    if (!surface->data) {
        free(surface);
        return nullptr;
    }
    surface->width = width;
    surface->height = height;
    // This int product cannot overflow, since the size check above held the same value to 2^31 -
    // 1.
    surface->stride = width * 4;
    return surface;
}

// Wraps pixels that the caller keeps owning: they are neither copied nor freed here, so they must
// stay valid as long as the surface is used. The stride may exceed four bytes a pixel, which
// leaves padding at the end of each row.
zeltra_surface_t* zeltra_surface_create_for_data(unsigned char* data, int width, int height, int stride)
{
    // Everything that reads or writes the pixels trusts these numbers.
    if (width < 0 || height < 0 || stride < int64_t(width) * 4 || !surface_size_fits(stride, height))
        return nullptr;
    // Null data is accepted only where there is no pixel to reach, that is, when the width or the
    // height is 0.
    if (!data && width > 0 && height > 0)
        return nullptr;
    auto* surface = static_cast<zeltra_surface_t*>(malloc(sizeof(zeltra_surface_t)));
    if (!surface)
        return nullptr;
    surface->ref_count = 1;
    surface->data = data;
    surface->owns_data = 0;
    surface->width = width;
    surface->height = height;
    surface->stride = stride;
    return surface;
}

zeltra_surface_t* zeltra_surface_reference(zeltra_surface_t* surface)
{
    return zeltra_object_reference(surface);
}

void zeltra_surface_destroy(zeltra_surface_t* surface)
{
    // Everything below runs for the last reference only; earlier calls just give one up.
    if (!zeltra_object_release(surface))
        return;
    // The pixels go before the struct, which holds the only pointer to them. A buffer from
    // zeltra_surface_create_for_data is left to its owner.
    if (surface->owns_data)
        free(surface->data);
    free(surface);
}

int zeltra_surface_get_reference_count(const zeltra_surface_t* surface)
{
    return zeltra_object_reference_count(surface);
}

unsigned char* zeltra_surface_get_data(const zeltra_surface_t* surface) { return surface->data; }
int zeltra_surface_get_width(const zeltra_surface_t* surface) { return surface->width; }
int zeltra_surface_get_height(const zeltra_surface_t* surface) { return surface->height; }
int zeltra_surface_get_stride(const zeltra_surface_t* surface) { return surface->stride; }

// Converts the premultiplied pixels to straight-alpha RGBA bytes in a temporary buffer, encodes
// that in memory and lets write_png_file store the result. The surface itself is not changed.
void zeltra_surface_write_to_png(const zeltra_surface_t* surface, const char* filename)
{
    const int width = surface->width;
    const int height = surface->height;
    const int stride = surface->stride;
    int64_t bytes = static_cast<int64_t>(height) * stride;
    if (width < 0 || height < 0 || stride < 0 || bytes > INT32_MAX)
        return;
    // The zero fill matters: the loop skips fully transparent pixels, which therefore come out as
    // 0, 0, 0, 0. Asking for at least one byte makes null mean failure, even for an empty image.
    auto* buffer = static_cast<unsigned char*>(calloc(bytes > 0 ? static_cast<size_t>(bytes) : 1, 1));
    if (!buffer)
        return; // nothing is written rather than a wrong image
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the stride, not the width, in both buffers, so padded surfaces read
        // correctly. The offset is computed in size_t.
        const auto* row = reinterpret_cast<const uint32_t*>(surface->data + static_cast<size_t>(y) * stride);
        unsigned char* out = buffer + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // A pixel is one 32-bit word with alpha in the top byte, then red, green and blue.
            // Shifts take it apart by value, whatever the byte order of the machine.
            uint32_t pixel = row[x];
            uint32_t a = pixel >> 24;
            // Besides leaving the zeroed bytes alone, this keeps the divisions by alpha below from
            // dividing by zero.
            if (a == 0)
                continue;
            // Un-premultiply; a colour above its alpha is not a valid pixel
            // and is clamped rather than wrapped.
            uint32_t r = ((pixel >> 16) & 0xFF) * 255 / a;
            // The division truncates: a stored 64 under alpha 128 gives 64 * 255 / 128 = 127.
            uint32_t g = ((pixel >> 8) & 0xFF) * 255 / a;
            uint32_t b = (pixel & 0xFF) * 255 / a;
            // PNG wants the bytes in the order red, green, blue, alpha. A stored 200 under alpha
            // 100 would give 510 and is held to 255.
            out[4 * x + 0] = static_cast<unsigned char>(r < 255 ? r : 255);
            out[4 * x + 1] = static_cast<unsigned char>(g < 255 ? g : 255);
            out[4 * x + 2] = static_cast<unsigned char>(b < 255 ? b : 255);
            out[4 * x + 3] = static_cast<unsigned char>(a);
        }
    }
    // The buffer has the surface's stride, so the encoder is given it to step over any padding.
    // The name loses its const only to travel as a void pointer; write_png_file does not modify
    // it.
    stbi_write_png_to_func(write_png_file, const_cast<char*>(filename), width, height, 4, buffer, stride);
    free(buffer);
}

// ---------------------------------------------------------------------------
// Graphics states
// ---------------------------------------------------------------------------

zeltra_state_t* zeltra_state_create(void)
{
    // The zeroed struct already says no clip region, no font, no dash and no next state, each as a
    // null pointer. Only the values whose default is not zero are set below.
    auto* state = static_cast<zeltra_state_t*>(calloc(1, sizeof(zeltra_state_t)));
    if (!state)
        return nullptr;
    // The state owns this reference to a black paint and gives it up in zeltra_state_destroy or
    // when another source is set.
    state->paint = zeltra_paint_create_rgb(0, 0, 0);
    zeltra_matrix_init_identity(&state->matrix);
    state->winding = zeltra_fill_rule_non_zero;
    state->stroke.width = 1;
    state->stroke.miter_limit = 4;
    state->stroke.cap = zeltra_line_cap_butt;
    state->stroke.join = zeltra_line_join_miter;
    state->op = zeltra_operator_src_over;
    state->opacity = 1;
    return state;
}

// Makes an independent state for zeltra_save. The clip region and the dash are duplicated, while
// the font and the paint gain a reference.
zeltra_state_t* zeltra_state_clone(const zeltra_state_t* state)
{
    if (!state)
        return nullptr;
    auto* copy = static_cast<zeltra_state_t*>(malloc(sizeof(zeltra_state_t)));
    if (!copy)
        return nullptr;
    *copy = *state;
    // The struct assignment has just copied the original's pointers. All of the owned ones must be
    // replaced before any early exit, or destroying the copy would release what the original still
    // holds.
    copy->clip = zeltra_rle_clone(state->clip);
    copy->font = zeltra_font_reference(state->font);
    copy->paint = zeltra_paint_reference(state->paint);
    copy->stroke.dash = zeltra_dash_clone(state->stroke.dash);
    // The copy belongs to no stack until zeltra_save links it.
    copy->next = nullptr;
    // A copy that lost its clip region would draw unclipped: no copy then.
    if ((state->clip && !copy->clip) || (state->stroke.dash && !copy->stroke.dash)) {
        // By now each owned field is the copy's own or null, so the ordinary destroy cleans up a
        // partial copy.
        zeltra_state_destroy(copy);
        return nullptr;
    }
    return copy;
}

// Frees this one state and what it holds. It does not follow next, so walking the stack is left to
// zeltra_destroy and unlinking to zeltra_restore.
void zeltra_state_destroy(zeltra_state_t* state)
{
    if (!state)
        return;
    zeltra_rle_destroy(state->clip);
    zeltra_dash_destroy(state->stroke.dash);
    zeltra_font_destroy(state->font);
    zeltra_paint_destroy(state->paint);
    free(state);
}

// ---------------------------------------------------------------------------
// Canvas lifetime and the state stack
// ---------------------------------------------------------------------------

zeltra_t* zeltra_create(zeltra_surface_t* surface)
{
    if (!surface)
        return nullptr;
    auto* canvas = static_cast<zeltra_t*>(calloc(1, sizeof(zeltra_t)));
    if (!canvas)
        return nullptr;
    // All three parts are attempted before any is checked, so one cleanup block serves whichever
    // of them failed.
    canvas->state = zeltra_state_create();
    canvas->path = zeltra_path_create();
    canvas->rle = zeltra_rle_create();
    if (!canvas->state || !canvas->path || !canvas->rle) {
        zeltra_state_destroy(canvas->state);
        zeltra_path_destroy(canvas->path);
        zeltra_rle_destroy(canvas->rle);
        free(canvas);
        return nullptr;
    }
    canvas->ref_count = 1;
    // The surface is referenced only after everything that can fail, so the failure path above has
    // no reference to give back. From here on the caller may drop its own.
    canvas->surface = zeltra_surface_reference(surface);
    // The surface's size is copied once, at creation; raster_clip and the extents of an unclipped
    // canvas work from this copy.
    zeltra_rect_init(&canvas->clip_rect, 0, 0, surface->width, surface->height);
    return canvas;
}

zeltra_t* zeltra_reference(zeltra_t* canvas)
{
    return zeltra_object_reference(canvas);
}

void zeltra_destroy(zeltra_t* canvas)
{
    if (!zeltra_object_release(canvas))
        return;
    // States left over from saves without a restore are still linked here, so the whole stack is
    // walked. The link is read before the state that holds it is freed.
    for (zeltra_state_t* state = canvas->state; state;) {
        zeltra_state_t* next = state->next;
        zeltra_state_destroy(state);
        state = next;
    }
    zeltra_surface_destroy(canvas->surface);
    zeltra_path_destroy(canvas->path);
    zeltra_rle_destroy(canvas->rle);
    // This list and the raster scratch are made on first use, so either may still be null here.
    zeltra_rle_destroy(canvas->bounds_rle);
    zeltra_raster_scratch_destroy(canvas->raster_scratch);
    free(canvas);
}

int zeltra_get_reference_count(const zeltra_t* canvas) { return zeltra_object_reference_count(canvas); }

// Pushes a copy on top of the current state, so that later changes go to the copy and
// zeltra_restore finds the old values. The current path belongs to the canvas, not the state, and
// is neither saved nor restored. Without memory the stack stays as it is.
void zeltra_save(zeltra_t* canvas)
{
    zeltra_state_t* copy = zeltra_state_clone(canvas->state);
    if (!copy)
        return;
    copy->next = canvas->state;
    canvas->state = copy;
}

void zeltra_restore(zeltra_t* canvas)
{
    // The bottom state stays: a restore without a save does nothing.
    zeltra_state_t* old = canvas->state;
    if (!old->next)
        return;
    // The state below becomes current before the old one is freed, so the canvas never points at a
    // freed state.
    canvas->state = old->next;
    zeltra_state_destroy(old);
}

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

void zeltra_set_source(zeltra_t* canvas, zeltra_paint_t* paint)
{
    // The new paint is referenced before the old one is released. In the other order, setting the
    // paint the state already holds could free it when that was its last reference.
    zeltra_paint_reference(paint);
    zeltra_paint_destroy(canvas->state->paint);
    canvas->state->paint = paint;
}

namespace {

// Stores a paint the caller just created and drops the creating reference.
void set_new_source(zeltra_t* canvas, zeltra_paint_t* paint)
{
    // The count of a new paint goes from 1 to 2 when the state takes it and back to 1 below, which
    // leaves the state as its only holder.
    zeltra_set_source(canvas, paint);
    zeltra_paint_destroy(paint);
}

} // namespace

void zeltra_set_source_rgba(zeltra_t* canvas, double r, double g, double b, double a)
{
    // A colour paint that only this state holds is given the new colour in
    // place: no one else can see it, and drawing code often sets a colour
    // per shape.
    zeltra_paint_t* current = canvas->state->paint;
    // A count of 1 proves the paint is unshared. After zeltra_save two states hold the same paint,
    // so the test fails and a new paint is made; recolouring in place would change the saved state
    // too.
    if (current && current->ref_count == 1 && current->type == zeltra_paint_type_color && current->color) {
        zeltra_color_init_rgba(current->color, r, g, b, a);
        return;
    }
    set_new_source(canvas, zeltra_paint_create_rgba(r, g, b, a));
}

void zeltra_set_source_rgb(zeltra_t* canvas, double r, double g, double b)
{
    zeltra_set_source_rgba(canvas, r, g, b, 1);
}

void zeltra_set_source_color(zeltra_t* canvas, const zeltra_color_t* color)
{
    zeltra_set_source_rgba(canvas, color->r, color->g, color->b, color->a);
}

void zeltra_set_source_surface(zeltra_t* canvas, zeltra_surface_t* surface, double x, double y)
{
    zeltra_paint_t* paint = zeltra_paint_create_for_surface(surface);
    // The offset goes into the texture's own matrix, not the canvas's. The step is skipped when no
    // paint was made or it has no texture.
    if (zeltra_texture_t* texture = paint ? zeltra_paint_get_texture(paint) : nullptr) {
        zeltra_matrix_t matrix;
        zeltra_matrix_init_translate(&matrix, x, y);
        zeltra_texture_set_matrix(texture, &matrix);
    }
    set_new_source(canvas, paint);
}

void zeltra_set_source_gradient(zeltra_t* canvas, zeltra_gradient_t* gradient)
{
    set_new_source(canvas, zeltra_paint_create_gradient(gradient));
}

void zeltra_set_source_texture(zeltra_t* canvas, zeltra_texture_t* texture)
{
    set_new_source(canvas, zeltra_paint_create_texture(texture));
}

// The paint is lent without a new reference. A caller that keeps it must take one, which also
// stops zeltra_set_source_rgba from recolouring it in place.
zeltra_paint_t* zeltra_get_source(const zeltra_t* canvas) { return canvas->state->paint; }

// ---------------------------------------------------------------------------
// State values
// ---------------------------------------------------------------------------

void zeltra_set_operator(zeltra_t* canvas, zeltra_operator_t op) { canvas->state->op = op; }
zeltra_operator_t zeltra_get_operator(const zeltra_t* canvas) { return canvas->state->op; }

void zeltra_set_opacity(zeltra_t* canvas, double opacity) { canvas->state->opacity = zeltra_clamp01(opacity); }
double zeltra_get_opacity(const zeltra_t* canvas) { return canvas->state->opacity; }

void zeltra_set_fill_rule(zeltra_t* canvas, zeltra_fill_rule_t rule) { canvas->state->winding = rule; }
zeltra_fill_rule_t zeltra_get_fill_rule(const zeltra_t* canvas) { return canvas->state->winding; }

// The width is stored as given and judged only when a stroke outline is made: stroke_radius yields
// no stroke for NaN, a negative width or a pen radius below 1/64 pixel.
void zeltra_set_line_width(zeltra_t* canvas, double width) { canvas->state->stroke.width = width; }
double zeltra_get_line_width(const zeltra_t* canvas) { return canvas->state->stroke.width; }

void zeltra_set_line_cap(zeltra_t* canvas, zeltra_line_cap_t cap) { canvas->state->stroke.cap = cap; }
zeltra_line_cap_t zeltra_get_line_cap(const zeltra_t* canvas) { return canvas->state->stroke.cap; }

void zeltra_set_line_join(zeltra_t* canvas, zeltra_line_join_t join) { canvas->state->stroke.join = join; }
zeltra_line_join_t zeltra_get_line_join(const zeltra_t* canvas) { return canvas->state->stroke.join; }

// Stored unchecked; stroke_miter_limit later raises NaN and values below 1 to 1 and caps large
// ones.
void zeltra_set_miter_limit(zeltra_t* canvas, double limit) { canvas->state->stroke.miter_limit = limit; }
double zeltra_get_miter_limit(const zeltra_t* canvas) { return canvas->state->stroke.miter_limit; }

void zeltra_set_dash(zeltra_t* canvas, double offset, const double* data, int count)
{
    zeltra_stroke_data_t& stroke = canvas->state->stroke;
    // The old pattern is dropped whatever comes next. If the new dash is null,
    // zeltra_rle_stroke_outline strokes the path undashed.
    zeltra_dash_destroy(stroke.dash);
    stroke.dash = zeltra_dash_create(offset, data, count);
}

double zeltra_get_dash_offset(const zeltra_t* canvas)
{
    const zeltra_dash_t* dash = canvas->state->stroke.dash;
    return dash ? dash->offset : 0;
}

// The array belongs to the state's dash: it is valid until the dash is replaced or the state
// destroyed. Null means no dash is set.
const double* zeltra_get_dash_data(const zeltra_t* canvas)
{
    const zeltra_dash_t* dash = canvas->state->stroke.dash;
    return dash ? dash->data : nullptr;
}

int zeltra_get_dash_count(const zeltra_t* canvas)
{
    const zeltra_dash_t* dash = canvas->state->stroke.dash;
    return dash ? dash->count : 0;
}

// ---------------------------------------------------------------------------
// Transformation: each operation acts in user space, before the matrix.
// ---------------------------------------------------------------------------

void zeltra_translate(zeltra_t* canvas, double x, double y) { zeltra_matrix_translate(&canvas->state->matrix, x, y); }
// Since each operation acts before the matrix already there, the last one called is applied to
// points first: translating by (10, 0) and then scaling by 2 sends (1, 1) to (12, 2).
void zeltra_scale(zeltra_t* canvas, double x, double y) { zeltra_matrix_scale(&canvas->state->matrix, x, y); }
void zeltra_rotate(zeltra_t* canvas, double radians) { zeltra_matrix_rotate(&canvas->state->matrix, radians); }

void zeltra_transform(zeltra_t* canvas, const zeltra_matrix_t* matrix)
{
    // The operand order puts the given matrix before the current one, and swapping the two would
    // apply it in device space. The result overwrites an operand, so the multiplication must
    // tolerate that.
    zeltra_matrix_multiply(&canvas->state->matrix, matrix, &canvas->state->matrix);
}

void zeltra_set_matrix(zeltra_t* canvas, const zeltra_matrix_t* matrix) { canvas->state->matrix = *matrix; }
void zeltra_identity_matrix(zeltra_t* canvas) { zeltra_matrix_init_identity(&canvas->state->matrix); }
void zeltra_get_matrix(const zeltra_t* canvas, zeltra_matrix_t* matrix) { *matrix = canvas->state->matrix; }

// ---------------------------------------------------------------------------
// The current path, in user coordinates
// ---------------------------------------------------------------------------

void zeltra_move_to(zeltra_t* canvas, double x, double y) { zeltra_path_move_to(canvas->path, x, y); }
// Points are stored without the matrix, which is applied when the path is drawn, measured or hit
// tested. Changing the matrix between building and filling therefore moves points that were
// already added.
void zeltra_line_to(zeltra_t* canvas, double x, double y) { zeltra_path_line_to(canvas->path, x, y); }

void zeltra_quad_to(zeltra_t* canvas, double x1, double y1, double x2, double y2)
{
    zeltra_path_quad_to(canvas->path, x1, y1, x2, y2);
}

void zeltra_cubic_to(zeltra_t* canvas, double x1, double y1, double x2, double y2, double x3, double y3)
{
    zeltra_path_cubic_to(canvas->path, x1, y1, x2, y2, x3, y3);
}

void zeltra_rel_move_to(zeltra_t* canvas, double dx, double dy) { zeltra_path_rel_move_to(canvas->path, dx, dy); }
void zeltra_rel_line_to(zeltra_t* canvas, double dx, double dy) { zeltra_path_rel_line_to(canvas->path, dx, dy); }

void zeltra_rel_quad_to(zeltra_t* canvas, double dx1, double dy1, double dx2, double dy2)
{
    zeltra_path_rel_quad_to(canvas->path, dx1, dy1, dx2, dy2);
}

void zeltra_rel_cubic_to(zeltra_t* canvas, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    zeltra_path_rel_cubic_to(canvas->path, dx1, dy1, dx2, dy2, dx3, dy3);
}

void zeltra_rect(zeltra_t* canvas, double x, double y, double w, double h)
{
    zeltra_path_add_rect(canvas->path, x, y, w, h);
}

void zeltra_round_rect(zeltra_t* canvas, double x, double y, double w, double h, double rx, double ry)
{
    zeltra_path_add_round_rect(canvas->path, x, y, w, h, rx, ry);
}

void zeltra_ellipse(zeltra_t* canvas, double cx, double cy, double rx, double ry)
{
    zeltra_path_add_ellipse(canvas->path, cx, cy, rx, ry);
}

// The circle is round in user space only; a matrix with unequal scales draws it as an ellipse.
void zeltra_circle(zeltra_t* canvas, double cx, double cy, double r) { zeltra_ellipse(canvas, cx, cy, r, r); }

void zeltra_arc(zeltra_t* canvas, double cx, double cy, double r, double a0, double a1, int ccw)
{
    zeltra_path_add_arc(canvas->path, cx, cy, r, a0, a1, ccw);
}

void zeltra_add_path(zeltra_t* canvas, const zeltra_path_t* path) { zeltra_path_add_path(canvas->path, path, nullptr); }
void zeltra_new_path(zeltra_t* canvas) { zeltra_path_clear(canvas->path); }
void zeltra_close_path(zeltra_t* canvas) { zeltra_path_close(canvas->path); }

void zeltra_get_current_point(const zeltra_t* canvas, double* x, double* y)
{
    zeltra_path_get_current_point(canvas->path, x, y);
}

// This is the canvas's live path, not a copy: edits show in the next drawing, and zeltra_fill,
// zeltra_stroke and zeltra_clip empty it.
zeltra_path_t* zeltra_get_path(const zeltra_t* canvas) { return canvas->path; }

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

namespace {

// The clip box handed to the rasterizer: the surface, cut to what the span
// records can address (16-bit columns and rows), so that no span of the
// canvas ever lies outside its surface.
zeltra_rect_t raster_clip(const zeltra_t* canvas)
{
    // The largest signed 16-bit value: a surface 40000 pixels wide is drawn on in its first 32767
    // columns only.
    constexpr double kSpanLimit = 32767;
    const zeltra_rect_t& r = canvas->clip_rect;
    zeltra_rect_t clip;
    zeltra_rect_init(&clip, 0, 0, r.w < 0 ? 0 : r.w < kSpanLimit ? r.w : kSpanLimit,
                     r.h < 0 ? 0 : r.h < kSpanLimit ? r.h : kSpanLimit);
    return clip;
}

// The canvas's rasterization storage, made on the first use (null when
// memory runs out: each call then brings its own).
zeltra_raster_scratch_t* raster_scratch(zeltra_t* canvas)
{
    // A failed creation leaves the field null, so the next call tries again.
    if (!canvas->raster_scratch)
        canvas->raster_scratch = zeltra_raster_scratch_create();
    return canvas->raster_scratch;
}

// Appends the coverage of the current path, cut to the surface, to rle;
// stroke null fills with the state's rule.  A surface without pixels has
// no coverage.
void rasterize_path(zeltra_t* canvas, zeltra_rle_t* rle, const zeltra_stroke_data_t* stroke)
{
    const zeltra_state_t* state = canvas->state;
    const zeltra_rect_t clip = raster_clip(canvas);
    if (clip.w <= 0 || clip.h <= 0)
        return;
    // A stroke passes 0 instead of the state's fill rule, which applies to fills only.
    zeltra_rle_rasterize_with(rle, canvas->path, &state->matrix, &clip, stroke, stroke ? 0 : state->winding,
                              raster_scratch(canvas));
}

// The fast path of draw_path for a canvas without a clip region whose
// paint is a solid colour under source or source-over: the rasterizer's
// coverage goes straight to the pixels, with no span list in between.
// False when the drawing takes the span list's route.
bool draw_path_direct(zeltra_t* canvas, const zeltra_stroke_data_t* stroke)
{
    zeltra_solid_rows rows;
    // The clip region is tested first, so the rows are not set up for a drawing that cannot use
    // them. A false return here has touched no pixel, and draw_path can still take the other
    // route.
    if (canvas->state->clip || !zeltra_solid_rows_init(&rows, canvas))
        return false;
    const zeltra_rect_t clip = raster_clip(canvas);
    // This route writes to the pixels directly, and the clip comes from the size copied at
    // creation, so it is compared with the surface's present size.
    if (clip.w > canvas->surface->width || clip.h > canvas->surface->height)
        return false;
    // An empty clip still returns true: there is nothing to draw, and the span route would add
    // nothing.
    if (clip.w > 0 && clip.h > 0)
        zeltra_rle_rasterize_rows(canvas->path, &canvas->state->matrix, clip, stroke,
                                  stroke ? 0 : canvas->state->winding, raster_scratch(canvas),
                                  zeltra_solid_rows_spans, &rows.rows, &rows);
    return true;
}

// Rasterizes the current path into the scratch list, narrowed by the clip
// region, and blends it.
void draw_path(zeltra_t* canvas, const zeltra_stroke_data_t* stroke)
{
    // Cleared before the direct route is tried, so after either route the list holds nothing from
    // an earlier call.
    zeltra_rle_clear(canvas->rle);
    if (draw_path_direct(canvas, stroke))
        return;
    rasterize_path(canvas, canvas->rle, stroke);
    // The path was rasterized against the surface alone, so the state's clip region has to be
    // applied before blending.
    zeltra_rle_intersect_with(canvas->rle, canvas->state->clip, canvas->raster_scratch);
    zeltra_blend(canvas, canvas->rle);
}

// Box of the path's coverage in device pixels, without any clip.
void path_extents(zeltra_t* canvas, const zeltra_stroke_data_t* stroke, zeltra_rect_t* extents)
{
    zeltra_state_t* state = canvas->state;
    zeltra_rle_clear(canvas->rle);
    // With null for the clip box, parts of the path outside the surface count too, and the state's
    // clip region is not consulted. The spans stay in the scratch list afterwards.
    zeltra_rle_rasterize_with(canvas->rle, canvas->path, &state->matrix, nullptr, stroke,
                              stroke ? 0 : state->winding, raster_scratch(canvas));
    const zeltra_rle_t* rle = canvas->rle;
    zeltra_rect_init(extents, rle->bbox.x, rle->bbox.y, rle->bbox.w, rle->bbox.h);
}

} // namespace

// Keeps the path, so a stroke or a clip can follow on the same shape.
void zeltra_fill_preserve(zeltra_t* canvas) { draw_path(canvas, nullptr); }

void zeltra_fill(zeltra_t* canvas)
{
    zeltra_fill_preserve(canvas);
    zeltra_new_path(canvas);
}

void zeltra_stroke_preserve(zeltra_t* canvas) { draw_path(canvas, &canvas->state->stroke); }

void zeltra_stroke(zeltra_t* canvas)
{
    zeltra_stroke_preserve(canvas);
    zeltra_new_path(canvas);
}

// Narrows the clip region by the path filled with the state's rule. Repeated calls can only shrink
// it; zeltra_reset_clip or zeltra_restore brings a wider one back.
void zeltra_clip_preserve(zeltra_t* canvas)
{
    zeltra_state_t* state = canvas->state;
    if (!state->clip) {
        // The first clip is the path's coverage itself.
        state->clip = zeltra_rle_create();
        // A path that covers nothing leaves a region without spans, which is not the same as null:
        // the empty region hides all drawing, while null means unclipped.
        if (state->clip)
            rasterize_path(canvas, state->clip, nullptr);
        return;
    }
    zeltra_rle_clear(canvas->rle);
    rasterize_path(canvas, canvas->rle, nullptr);
    // The region is changed in place. Saved states are unaffected, because zeltra_state_clone gave
    // each its own copy.
    zeltra_rle_intersect_with(state->clip, canvas->rle, canvas->raster_scratch);
}

void zeltra_clip(zeltra_t* canvas)
{
    zeltra_clip_preserve(canvas);
    zeltra_new_path(canvas);
}

// Drops the current state's whole region, including what it inherited through zeltra_save; the
// saved states keep theirs.
void zeltra_reset_clip(zeltra_t* canvas)
{
    zeltra_rle_destroy(canvas->state->clip);
    canvas->state->clip = nullptr;
}

// Blends the source over the clip region or, without one, over the whole surface. The current path
// is neither used nor changed.
void zeltra_paint(zeltra_t* canvas)
{
    if (canvas->state->clip) {
        zeltra_blend(canvas, canvas->state->clip);
        return;
    }
    // The span list of the full surface depends on neither the matrix nor the path, so it is built
    // once and kept until the canvas is destroyed.
    if (!canvas->bounds_rle) {
        zeltra_rle_t* bounds = zeltra_rle_create();
        zeltra_path_t* path = zeltra_path_create();
        if (!bounds || !path) {
            zeltra_rle_destroy(bounds);
            zeltra_path_destroy(path);
            return;
        }
        const zeltra_rect_t clip = raster_clip(canvas);
        // The rectangle is in device pixels already, so the state's matrix must not be applied to
        // it.
        zeltra_matrix_t identity;
        zeltra_matrix_init_identity(&identity);
        zeltra_path_add_rect(path, clip.x, clip.y, clip.w, clip.h);
        if (clip.w > 0 && clip.h > 0)
            zeltra_rle_rasterize(bounds, path, &identity, &clip, nullptr, zeltra_fill_rule_non_zero);
        zeltra_path_destroy(path);
        // Stored only when complete; the canvas owns it from here. For a surface without pixels it
        // is an empty list.
        canvas->bounds_rle = bounds;
    }
    zeltra_blend(canvas, canvas->bounds_rle);
}

void zeltra_fill_extents(zeltra_t* canvas, zeltra_rect_t* extents) { path_extents(canvas, nullptr, extents); }

void zeltra_stroke_extents(zeltra_t* canvas, zeltra_rect_t* extents)
{
    path_extents(canvas, &canvas->state->stroke, extents);
}

// The box is in device pixels and is not mapped back through the matrix.
void zeltra_clip_extents(zeltra_t* canvas, zeltra_rect_t* extents)
{
    const zeltra_rle_t* clip = canvas->state->clip;
    if (!clip) {
        *extents = canvas->clip_rect;
        return;
    }
    zeltra_rect_init(extents, clip->bbox.x, clip->bbox.y, clip->bbox.w, clip->bbox.h);
}

void zeltra_stroke_to_path(zeltra_t* canvas)
{
    if (!canvas)
        return;
    // The same path is input and output, which works because zeltra_rle_stroke_to_path empties the
    // output only after the outline is made. The result is in user space, so filling it under the
    // same matrix follows the stroke. A matrix without an inverse leaves the path empty.
    zeltra_rle_stroke_to_path(canvas->path, canvas->path, &canvas->state->matrix, &canvas->state->stroke,
                              raster_scratch(canvas));
}

// ---------------------------------------------------------------------------
// Hit testing: the coverage that a fill, a stroke or the clip region gives
// the point's pixel, found without drawing and without the scratch list
// (which keeps what an extents call left in it).
// ---------------------------------------------------------------------------

namespace {

// A pixel is hit when it is at least half covered.
constexpr int kHitCoverage = 128;

// Takes a point in user space and tests the pixel it falls in. The clip region and the surface's
// bounds play no part, so a point outside either can still hit.
int hit_path(zeltra_t* canvas, const zeltra_stroke_data_t* stroke, double x, double y)
{
    const zeltra_state_t* state = canvas->state;
    int32_t px, py;
    // A point that has no pixel under the matrix counts as a miss.
    if (!zeltra_user_to_pixel(&state->matrix, x, y, &px, &py))
        return 0;
    const int coverage = zeltra_rle_coverage_at(canvas->path, &state->matrix, stroke, stroke ? 0 : state->winding,
                                                px, py, raster_scratch(canvas));
    return coverage >= kHitCoverage;
}

} // namespace

int zeltra_in_fill(zeltra_t* canvas, double x, double y) { return canvas ? hit_path(canvas, nullptr, x, y) : 0; }

int zeltra_in_stroke(zeltra_t* canvas, double x, double y)
{
    return canvas ? hit_path(canvas, &canvas->state->stroke, x, y) : 0;
}

int zeltra_in_clip(zeltra_t* canvas, double x, double y)
{
    if (!canvas)
        return 0;
    int32_t px, py;
    if (!zeltra_user_to_pixel(&canvas->state->matrix, x, y, &px, &py))
        return 0;
    // A region can cover edge pixels partly, so the same threshold applies as for paths: coverage
    // 128 is inside, 127 is outside.
    if (const zeltra_rle_t* clip = canvas->state->clip)
        return zeltra_rle_coverage_of(clip, px, py) >= kHitCoverage;
    // No clip region: the surface, as zeltra_paint covers it.
    const zeltra_rect_t bounds = raster_clip(canvas);
    // The far edges are excluded: a surface 100 pixels wide holds columns 0 to 99.
    return px >= bounds.x && px < bounds.x + bounds.w && py >= bounds.y && py < bounds.y + bounds.h;
}

// ---------------------------------------------------------------------------
// Text: glyph outlines are added to the current path.
// ---------------------------------------------------------------------------

void zeltra_set_font(zeltra_t* canvas, zeltra_font_t* font)
{
    // Referenced before the old font is released, for the same reason as in zeltra_set_source:
    // both may be the same font.
    zeltra_font_reference(font);
    zeltra_font_destroy(canvas->state->font);
    canvas->state->font = font;
}

zeltra_font_t* zeltra_get_font(const zeltra_t* canvas) { return canvas->state->font; }

void zeltra_set_font_size(zeltra_t* canvas, double size)
{
    // The size is handed to the font, not kept in the state, so without a font the call has no
    // effect and a font set later does not receive it.
    if (canvas->state->font)
        zeltra_font_set_size(canvas->state->font, size);
}

double zeltra_get_font_size(const zeltra_t* canvas)
{
    return canvas->state->font ? zeltra_font_get_size(canvas->state->font) : 0;
}

void zeltra_set_font_kerning(zeltra_t* canvas, int on)
{
    if (canvas->state->font)
        zeltra_font_set_kerning_enabled(canvas->state->font, on);
}

int zeltra_get_font_kerning(const zeltra_t* canvas)
{
    return canvas->state->font ? zeltra_font_get_kerning_enabled(canvas->state->font) : 0;
}

namespace {

// Appends glyphs (a new path, consumed here) at the pen origin (x, y).
void add_glyphs(zeltra_t* canvas, zeltra_path_t* glyphs, double x, double y)
{
    if (!glyphs)
        return;
    zeltra_matrix_t origin;
    // The translation is in user space and places the glyphs at the pen; the canvas matrix still
    // applies when the path is drawn.
    zeltra_matrix_init_translate(&origin, x, y);
    zeltra_path_add_path(canvas->path, glyphs, &origin);
    zeltra_path_destroy(glyphs);
}

} // namespace

// Only extends the current path; nothing shows until it is filled or stroked. Without a font the
// call does nothing.
void zeltra_char(zeltra_t* canvas, int codepoint, double x, double y)
{
    if (canvas->state->font)
        add_glyphs(canvas, zeltra_font_get_char_path(canvas->state->font, codepoint), x, y);
}

void zeltra_textn(zeltra_t* canvas, const char* utf8, int length, double x, double y)
{
    if (canvas->state->font && utf8)
        add_glyphs(canvas, zeltra_font_get_textn_path(canvas->state->font, utf8, length), x, y);
}

void zeltra_text(zeltra_t* canvas, const char* utf8, double x, double y)
{
    // Needed before strlen, which must not be given null; zeltra_textn makes its own test for
    // direct callers.
    if (!utf8)
        return;
    const size_t length = strlen(utf8);
    // strlen counts bytes, not characters. A length too large for an int is cut to 2^31 - 1, since
    // a plain cast could turn it negative.
    zeltra_textn(canvas, utf8, length < INT32_MAX ? static_cast<int>(length) : INT32_MAX, x, y);
}
