// zeltra-scratch.cpp - the lifetime of the storage that the fills and
// strokes of a canvas keep from call to call (zeltra-private.h).
#include "zeltra-private.h"

#include <new>

namespace {

// Frees only the two arrays and leaves ref_count alone, so a trimmed path can be filled again.
void path_release(zeltra_path_t& path)
{
    path.elements.release();
    path.points.release();
}

} // namespace

zeltra_raster_scratch_t* zeltra_raster_scratch_create(void)
{
    void* block = malloc(sizeof(zeltra_raster_scratch_t));
    if (!block)
        return nullptr;
    // Value-initialised: every pointer null and every count 0.
    auto* scratch = new (block) zeltra_raster_scratch_t();
    // Value-initialisation left these counts at 0; both paths are embedded in the block and start
    // with one holder.
    scratch->flat.ref_count = 1;
    scratch->dashed.ref_count = 1;
    return scratch;
}

void zeltra_raster_scratch_destroy(zeltra_raster_scratch_t* scratch)
{
    if (!scratch)
        return;
    SW_FT_Stroker_Done(scratch->stroker);
    path_release(scratch->flat);
    path_release(scratch->dashed);
    free(scratch->product.spans);
    gray_kept_blocks_release(&scratch->cells);
    // Placement new on malloc'd memory needs this explicit destructor call before free; delete
    // would not match.
    scratch->~zeltra_raster_scratch_t(); // the outline buffers free their arrays
    free(scratch);
}

// Call it only once the results held in the scratch have been used, since it may free them:
// rendering reads the outline first, and intersection copies the product out first. Each buffer is
// judged alone, and one exactly at the limit stays.
void zeltra_raster_scratch_trim(zeltra_raster_scratch_t* scratch)
{
    if (scratch->stroker && ft_stroker_capacity(scratch->stroker) > ZELTRA_SCRATCH_KEEP) {
        SW_FT_Stroker_Done(scratch->stroker);
        scratch->stroker = nullptr;
    }
    if (uint32_t(scratch->source.heap_points()) > ZELTRA_SCRATCH_KEEP)
        scratch->source.release();
    if (uint32_t(scratch->stroke.heap_points()) > ZELTRA_SCRATCH_KEEP)
        scratch->stroke.release();
    if (uint32_t(scratch->flat.points.capacity) > ZELTRA_SCRATCH_KEEP)
        path_release(scratch->flat);
    if (uint32_t(scratch->dashed.points.capacity) > ZELTRA_SCRATCH_KEEP)
        path_release(scratch->dashed);
    // Pointer and capacity are reset together, because growth expects an array exactly when
    // capacity is nonzero. The old size may remain, as the next intersection zeroes it first.
    if (uint32_t(scratch->product.capacity) > ZELTRA_SCRATCH_KEEP) {
        free(scratch->product.spans);
        scratch->product.spans = nullptr;
        scratch->product.capacity = 0;
    }
}
