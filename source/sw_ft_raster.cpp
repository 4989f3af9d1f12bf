// sw_ft_raster.cpp - the anti-aliased scanline rasterizer.
//
// Exact-area coverage: every edge of the outline is walked across a grid of
// pixel cells, and each cell it touches accumulates `cover` (how far the
// edges cross it vertically, signed by direction) and `area` (the doubled
// signed area between the edges and the cell's left side).  A sweep along
// each row then turns the running sums into spans of 8-bit coverage.
//
// Cells come from a 16 KiB pool on the stack.  The rows of the outline are
// rendered in bands that fit the pool; a band whose cells overflow is split
// in halves, and a single row that still does not fit is rendered again
// with a larger pool from the heap, so nothing is ever lost.  An outline
// whose bands overflow is decomposed once into cells from the heap instead,
// and its bands are swept from those.
//
// All internal arithmetic (cell coordinates, pen, cover, reciprocals,
// `prod`) is 64-bit on every target, so the four builds produce the same
// spans even though SW_FT_Pos is only 32 bits wide on three of them.
#include "zeltra-private.h"
#include "zeltra-cpu.h"

#include <math.h>
#if ZELTRA_SSE2
#include <emmintrin.h>
#endif

ZELTRA_VARIANT_BEGIN
namespace {

typedef int64_t TPos;   // 24.8 subpixel coordinate, or a cell column/row
typedef int64_t TArea;  // cover * 512 - area in the sweep

constexpr int PIXEL_BITS = 8;
constexpr TPos ONE_PIXEL = 1 << PIXEL_BITS;

// Outline coordinates are read clamped to the signed 32-bit range, the
// widest a 26.6 SW_FT_Pos holds on three of the four targets; this keeps
// outlines hand-built on 64-bit Linux within the 64-bit arithmetic below
// (24.8 values stay below 2^34, `prod` below 2^43).
constexpr int64_t COORD_MIN = INT32_MIN;
constexpr int64_t COORD_MAX = INT32_MAX;

// The span fields are 16-bit; every clip box is cut to this range.
constexpr TPos SPAN_MIN = -32768;
constexpr TPos SPAN_MAX = 32767;

struct gray_vector {
    TPos x;
    TPos y;
};

struct gray_cell {
    TPos x;          // column relative to min_x; -1 for everything left of it
    TPos cover;      // vertical extent of the edges in the cell, 1/256 pixel
    int32_t area;    // doubled area left of the edges (wraps, never overflows)
    gray_cell* next; // next cell of the row, larger x
};

// The cells of a band come from a pool of 16 KiB in the render call's own
// frame: small enough for the stack of any thread beside the worker (about
// 10 KiB), and together they stay in the first-level data cache.
constexpr long POOL_SIZE = 16384;
constexpr long CELL_SLOT = sizeof(gray_cell);
// Rows of a band: as many as leave eight cells a row in the pool, about
// what the edges of ordinary shapes leave in a row (64 rows where a cell
// takes 32 bytes, 85 on the 32-bit targets, where it takes 24); a band that
// needs more is split.
constexpr int32_t BAND_SIZE = static_cast<int32_t>(POOL_SIZE / (8 * CELL_SLOT));
// At most this many bands, the last one taking all the rows left: their
// ends are a local table.  39 bands of 64 rows cover 2496 rows, more than
// most surfaces have; the last band of a taller area splits like any other.
constexpr int MAX_BANDS = 39;
// Halves of bands waiting to be rendered.  A split leaves one entry, and a
// band (at most 65535 rows, the span range) reaches single rows after 16
// splits, so 17 entries would do.
constexpr int BAND_STACK_SIZE = 40;
// Spans handed to the callback at once: few calls, and 2 KiB in the worker.
constexpr int SPAN_BUFFER = 256;
// Pending halves of an arc: 32 levels of 3 points for cubics, and the start
// point; conics take 2 points a level and never nest as deep (see
// gray_conic_to).
constexpr int CURVE_LEVELS = 32;
constexpr int CURVE_STACK = CURVE_LEVELS * 3 + 1;

// Where the last cell of a row was recorded (see gray_record_cell); a few
// rows share a slot, told apart by `row`.
struct gray_row_hint {
    TPos row;
    gray_cell* last; // the cell recorded last
    gray_cell* prev; // the cell before it, null at the row's head
    int64_t cells;   // cells of the row, where the row has a slot of its own
};
// One hint a row for a band of BAND_SIZE rows on the 64-bit targets; the
// rows of taller bands share them (a power of two, for the mask).
constexpr int ROW_HINTS = 64;

// Rows reached by groups of consecutive contours (gray_find_contour_rows).
// 256 groups: a 4 KiB table in the worker, and a band then passes over an
// outline of thousands of glyphs in a few hundred tests.
constexpr int CONTOUR_GROUPS = 256;
struct gray_contour_rows {
    bool found;  // worked out for this render
    bool usable; // every contour is well formed
    int32_t per_group;
    TPos min_row[CONTOUR_GROUPS];
    TPos max_row[CONTOUR_GROUPS];
};

// The shortcuts that only save work, each giving the spans, batches, box
// and result of the work it saves: bands pass over groups of contours that
// lie wholly above or below them, lines step over runs of columns outside
// the area at once, outlines of horizontal and vertical edges get their
// cells without the edge walk, and a band that overflows its pool has the
// outline decomposed once for all the bands left.  The plain build (which
// the tests compile and compare with the library) takes none of them.
#if defined(ZELTRA_PLAIN)
constexpr bool SHORTCUTS = false;
#else
constexpr bool SHORTCUTS = true;
#endif

struct gray_span_box {
    int32_t min_x;
    int32_t min_y;
    int32_t max_x; // largest x + len
    int32_t max_y;
};

struct gray_worker;

// Cells without the pool's limit, in blocks from the heap, for a render
// that decomposes the outline once (gray_render_once).  The blocks come
// from the render's keeper of blocks, if it has one (see zeltra-private.h),
// and go back to it when the store is done; without one they are freed.
struct gray_cell_store {
    // 4096 cells a block (128 KiB with 32-byte cells): few enough blocks
    // for a render of millions of cells, while a render that only just
    // overflows the pool takes one block.
    static constexpr int BLOCK_CELLS = 4096;
    // Blocks given back to the keeper: 1 MiB with 32-byte cells.
    static constexpr int KEPT_BLOCKS = 8;
    struct block {
        block* next;
        gray_cell cells[BLOCK_CELLS];
    };
    block* blocks = nullptr;
    block* spare = nullptr; // blocks of the keeper, not in use yet
    gray_kept_blocks* keeper = nullptr;
    gray_cell** rows = nullptr;
    int64_t* counts = nullptr; // cells before each row: counts[r + 1] - counts[r] in row r

    explicit gray_cell_store(gray_kept_blocks* kept) : keeper(kept)
    {
        // The store holds the keeper's whole list while it lives.
        if (keeper) {
            spare = static_cast<block*>(keeper->head);
            keeper->head = nullptr;
        }
    }
    gray_cell_store(const gray_cell_store&) = delete;
    gray_cell_store& operator=(const gray_cell_store&) = delete;
    inline ~gray_cell_store();
    inline bool add_block(gray_worker& w);
};

inline void gray_free_blocks(gray_cell_store::block* list)
{
    while (list) {
        gray_cell_store::block* next = list->next;
        free(list);
        list = next;
    }
}

inline gray_cell_store::~gray_cell_store()
{
    // Up to KEPT_BLOCKS of the used and the untouched blocks go back.
    block* kept = nullptr;
    int count = 0;
    block* lists[2] = {blocks, spare};
    for (block* list : lists) {
        while (list) {
            block* next = list->next;
            if (keeper && count < KEPT_BLOCKS) {
                list->next = kept;
                kept = list;
                ++count;
            } else {
                free(list);
            }
            list = next;
        }
    }
    if (keeper)
        keeper->head = kept;
    free(rows);
    free(counts);
}

// Cells in a dense grid instead of row lists, for the rows of one run of
// bands: an {area, cover} pair for every column [-1, width) of every row,
// and a bit for every cell that says it was recorded.  Recording is then
// an addition at a known place, and the sweep finds a row's cells in order
// of x from its bits.  The sums are those of the lists: integers, added in
// another order.  The cover is kept modulo 2^32, which is all the coverage
// reads of it (gray_coverage takes the low 32 bits of the accumulated
// value shifted by 9; a cover of 2^32 there gives what 0 gives).  The grid
// is all zeros between renders: the sweep clears every cell it reads.
struct gray_dense_cell {
    int32_t area;
    uint32_t cover;
};

struct gray_dense {
    gray_dense_cell* cells; // rows * stride
    uint64_t* bits;         // rows * words
    int64_t stride;         // width + 1: column x at x + 1
    int64_t words;          // bit words a row
    int64_t rows;
};

// Bytes of a grid of `rows` rows of `stride` cells.
inline int64_t gray_dense_bytes(int64_t rows, int64_t stride)
{
    const int64_t words = (stride + 63) / 64;
    return rows * (stride * static_cast<int64_t>(sizeof(gray_dense_cell)) + words * 8);
}

// All the state of one render call.
struct gray_worker {
    // The current cell, relative to the area (column -1 for everything left
    // of it, row 0 the band's first), and what the edges added to it.
    TPos cell_x;
    TPos cell_y;
    // The rendered area in whole pixels: columns [min_x, max_x) and the
    // band's rows [min_y, max_y).
    TPos min_x;
    TPos max_x;
    TPos min_y;
    TPos max_y;
    TPos width;
    TPos height;
    int32_t area;
    TPos cover;
    int32_t invalid; // the current cell lies outside the band or right of the area
    // Cells of the band: slots cells[num_cells .. max_cells) are free.
    gray_cell* cells;
    int64_t max_cells;
    int64_t num_cells;
    TPos pos_x; // the pen, 24.8
    TPos pos_y;
    gray_vector curve_stack[CURVE_STACK];
    int32_t level_stack[CURVE_LEVELS];
    SW_FT_Outline outline;
    gray_span_box span_box;
    SW_FT_Span spans[SPAN_BUFFER];
    int32_t num_spans;
    SW_FT_SpanFunc span_func;
    void* span_user;
    // Set when the pool is full: from then on nothing is recorded and the
    // decomposition unwinds to its caller, which reports -4.  A plain flag
    // instead of a non-local jump behaves the same on every runtime.
    bool overflow;
    gray_cell** rows; // the first cell of each row of the band
    int64_t row_count;
    gray_row_hint hints[ROW_HINTS];
    bool clamp;          // some outline coordinate lies beyond the 32-bit range
    int32_t bands_started;
    gray_contour_rows contour_rows;
    gray_cell_store* store; // cells come from here when the pool is full; null: they overflow
    gray_kept_blocks* kept; // where a store takes its blocks from; null: from the heap
    gray_row_hint* hint_table; // `hints`, or one per row (gray_render_once)
    TPos hint_mask;
    gray_dense* dense; // cells go here when not null (gray_render_dense)
    const gray_coverage_rows* lanes; // the dense sweep's rows go here when not null

    // Ready to render `source` to the callbacks of `params`: no cell, no
    // span, no storage yet.  The area and the bands are set by the render.
    // The large arrays are left as they are: each is written before it is
    // read.
    void init(const SW_FT_Outline& source, const SW_FT_Raster_Params& params, gray_kept_blocks* kept_blocks)
    {
        cell_x = cell_y = 0;
        area = 0;
        cover = 0;
        invalid = 1;
        cells = nullptr;
        max_cells = num_cells = 0;
        pos_x = pos_y = 0;
        outline = source;
        span_box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        num_spans = 0;
        span_func = params.span_func;
        span_user = params.user;
        overflow = false;
        rows = nullptr;
        row_count = 0;
        clamp = false;
        bands_started = 0;
        contour_rows.found = contour_rows.usable = false;
        store = nullptr;
        kept = kept_blocks;
        dense = nullptr;
        lanes = nullptr;
        use_band_hints();
    }
    // The hints of the worker, which the rows of a band share.
    void use_band_hints()
    {
        hint_table = hints;
        hint_mask = ROW_HINTS - 1;
    }
};

inline bool gray_cell_store::add_block(gray_worker& w)
{
    block* b = spare;
    if (b)
        spare = b->next;
    else
        b = static_cast<block*>(malloc(sizeof(block)));
    if (!b)
        return false;
    b->next = blocks;
    blocks = b;
    w.cells = b->cells;
    w.num_cells = 0;
    w.max_cells = BLOCK_CELLS;
    return true;
}

// Wrapping addition for the 32-bit areas: ordinary shapes never come near
// the limit, and pathological ones (thousands of edges through one pixel)
// stay defined; the sum is exact whenever the true total fits 32 bits.
inline int32_t area_add(int32_t a, int64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline TPos clamp_coord(int64_t v) { return v < COORD_MIN ? COORD_MIN : v > COORD_MAX ? COORD_MAX : v; }

inline gray_vector gray_load(const SW_FT_Vector& v) { return {clamp_coord(v.x), clamp_coord(v.y)}; }

// 26.6 to 24.8; a multiplication, since shifting a negative value left is
// undefined.
inline TPos upscale(TPos v) { return v * 4; }
inline TPos trunc_pixel(TPos v) { return v >> PIXEL_BITS; }
inline TPos frac_pixel(TPos v) { return v & (ONE_PIXEL - 1); }

inline TPos abs64(TPos v) { return v < 0 ? -v : v; }

// Rounds toward minus infinity; b > 0.
inline TPos floor_div(TPos a, TPos b)
{
    TPos q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// a / b without a division, where r = (2^56 - 1) / b.
inline TPos udiv(TPos a, TPos r)
{
    return static_cast<TPos>((static_cast<uint64_t>(a) * static_cast<uint64_t>(r)) >> 56);
}

constexpr TPos RECIPROCAL_ONE = (int64_t(1) << 56) - 1;

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

void gray_record_cell(gray_worker& w)
{
    if (w.overflow)
        return;
    const TPos x = w.cell_x < w.width ? w.cell_x : w.width;
    // Edges record the cells of a row one after another, to the right or
    // to the left, and neighbouring edges of a shape meet the same cells
    // again: so the search starts from the cell recorded last in the row,
    // or the one before it, whichever is the nearest left of x (if they
    // are not the very cell), instead of at the row's head.
    gray_row_hint& hint = w.hint_table[w.cell_y & w.hint_mask];
    gray_cell* prev = nullptr;
    gray_cell** link = &w.rows[w.cell_y];
    if (hint.row == w.cell_y) {
        gray_cell* found = nullptr;
        if (hint.last->x == x)
            found = hint.last;
        else if (hint.prev && hint.prev->x == x)
            found = hint.prev;
        if (found) {
            found->area = area_add(found->area, w.area);
            found->cover += w.cover;
            return;
        }
        gray_cell* start = hint.last->x < x ? hint.last : hint.prev && hint.prev->x < x ? hint.prev : nullptr;
        if (start) {
            prev = start;
            link = &start->next;
        }
    }
    for (;;) {
        gray_cell* cell = *link;
        if (!cell || cell->x > x)
            break;
        if (cell->x == x) {
            cell->area = area_add(cell->area, w.area);
            cell->cover += w.cover;
            hint.row = w.cell_y;
            hint.last = cell;
            hint.prev = prev;
            return;
        }
        prev = cell;
        link = &cell->next;
    }
    if (w.num_cells >= w.max_cells && !(w.store && w.store->add_block(w))) {
        w.overflow = true;
        return;
    }
    gray_cell* cell = w.cells + w.num_cells++;
    cell->x = x;
    cell->area = w.area;
    cell->cover = w.cover;
    cell->next = *link;
    *link = cell;
    hint.cells = (hint.row == w.cell_y ? hint.cells : 0) + 1;
    hint.row = w.cell_y;
    hint.last = cell;
    hint.prev = prev;
}

// Records the valid cell (x, y) of the grid (rows [0, height), columns
// [-1, width)).  The grid starts all zeros, so that a recording is two
// additions and a bit set, none of which waits for the others.  The
// callers count the recordings in num_cells: at least the cells.
ZELTRA_ALWAYS_INLINE void gray_dense_record(gray_dense_cell* cells, uint64_t* bits, TPos stride, TPos words, TPos x,
                                            TPos y, int32_t area, TPos cover)
{
    const TPos c = x + 1;
    gray_dense_cell& cell = cells[y * stride + c];
    cell.area = area_add(cell.area, area);
    cell.cover += static_cast<uint32_t>(static_cast<uint64_t>(cover));
    bits[y * words + (c >> 6)] |= uint64_t(1) << (c & 63);
}

inline void gray_flush_cell(gray_worker& w)
{
    if (!w.invalid && (w.area | w.cover)) {
        if (w.dense) {
            const gray_dense& d = *w.dense;
            gray_dense_record(d.cells, d.bits, d.stride, d.words, w.cell_x, w.cell_y, w.area, w.cover);
            w.num_cells++;
        } else {
            gray_record_cell(w);
        }
    }
}

// Makes the cell of absolute pixel (ex, ey) current.
inline void gray_set_cell(gray_worker& w, TPos ex, TPos ey)
{
    ey -= w.min_y;
    if (ex > w.max_x)
        ex = w.max_x;
    ex -= w.min_x;
    if (ex < 0)
        ex = -1;
    if (ex != w.cell_x || ey != w.cell_y) {
        gray_flush_cell(w);
        w.area = 0;
        w.cover = 0;
        w.cell_x = ex;
        w.cell_y = ey;
    }
    w.invalid = static_cast<uint64_t>(ey) >= static_cast<uint64_t>(w.height) || ex >= w.width;
}

// ---------------------------------------------------------------------------
// Edges
// ---------------------------------------------------------------------------

// Lines at least this long in x or y (2^22 pixels: only hand-built outlines
// and far-away points clamped by the path conversion have them) would be
// walked cell by cell through every column they cross, millions of steps in
// every band (gray_render_long_line cuts them first).  Below it the walk's
// products stay within 64 bits, which its shortcuts need.
constexpr TPos LONG_LINE = TPos(1) << 30;

// The exit side the line walk takes from a cell, for `prod`.
enum gray_exit { gray_exit_left, gray_exit_down, gray_exit_right, gray_exit_up };
inline gray_exit gray_exit_of(TPos prod, TPos dx_one, TPos dy_one)
{
    if (prod <= 0 && prod - dx_one > 0)
        return gray_exit_left;
    if (prod - dx_one <= 0 && prod - dx_one + dy_one > 0)
        return gray_exit_down;
    if (prod - dx_one + dy_one <= 0 && prod + dy_one >= 0)
        return gray_exit_right;
    return gray_exit_up;
}

// The walk of a line, neither horizontal nor vertical, through its cells.
struct gray_line_walk {
    TPos ex1, ey1;       // the current cell, in absolute pixels
    TPos fx1, fy1;       // where the line entered it, 24.8 inside the cell
    TPos ex2, ey2;       // the cell of the line's end
    TPos dx, dy;         // the line's extent, 24.8
    TPos dx_one, dy_one; // dx and dy times ONE_PIXEL
    // The cross product of the line's direction with the vector from the
    // current cell's top-left corner to the line's start: it tells on which
    // side, and where, the line leaves the cell.
    TPos prod;
    // The reciprocals of dx and dy for udiv, worked out when first needed:
    // most edges of curves cross only a row or only a column boundary, or
    // none.
    TPos dx_r, dy_r;
    TPos rx() { return dx_r ? dx_r : (dx_r = RECIPROCAL_ONE / dx); }
    TPos ry() { return dy_r ? dy_r : (dy_r = RECIPROCAL_ONE / dy); }
};

// How many steps of the walk from the cell (ex1, ey1), outside the area's
// columns, go sideways through whole columns of the row while the cell
// stays the same clamped one (and the walk does not reach its end): 0
// unless the walk enters its column from the side it leaves towards (fx1
// is 0 going right, ONE_PIXEL going left).  Sideways steps change prod by
// dy_one each, and the prod values that take one side form an interval,
// so the run is found by one division, and checked at its last step.
TPos gray_column_run(const gray_worker& w, TPos ex1, TPos ey1, TPos ex2, TPos ey2, TPos fx1, TPos prod, TPos dx,
                     TPos dy, TPos dx_one, TPos dy_one)
{
    TPos k;
    if (dx > 0) {
        if (fx1 != 0 || gray_exit_of(prod, dx_one, dy_one) != gray_exit_right)
            return 0;
        k = dy > 0 ? (dx_one - dy_one - prod) / dy_one + 1 : (prod + dy_one) / -dy_one + 1;
        if (ex1 < w.min_x && k > w.min_x - 1 - ex1)
            k = w.min_x - 1 - ex1;
        if (ey1 == ey2 && k > ex2 - ex1)
            k = ex2 - ex1;
        if (k > 0 && gray_exit_of(prod + (k - 1) * dy_one, dx_one, dy_one) != gray_exit_right)
            return 0;
    } else {
        if (fx1 != ONE_PIXEL || gray_exit_of(prod, dx_one, dy_one) != gray_exit_left)
            return 0;
        k = dy > 0 ? (prod - dx_one - 1) / dy_one + 1 : -prod / -dy_one + 1;
        if (ex1 >= w.max_x && k > ex1 - w.max_x)
            k = ex1 - w.max_x;
        if (ey1 == ey2 && k > ex1 - ex2)
            k = ex1 - ex2;
        if (k > 0 && gray_exit_of(prod - (k - 1) * dy_one, dx_one, dy_one) != gray_exit_left)
            return 0;
    }
    return k > 0 ? k : 0;
}

// Column skipping, for a walk in a cell outside the area's columns: left
// of the area every column is the one cell -1, right of it every column is
// invalid, so a run of steps through whole columns of one row there changes
// the cell's cover by the run's height and its area by 256 times that,
// whatever the columns in between.  True when the walk took such a run.
ZELTRA_ALWAYS_INLINE bool gray_skip_columns(gray_worker& w, gray_line_walk& l)
{
    const TPos k = gray_column_run(w, l.ex1, l.ey1, l.ex2, l.ey2, l.fx1, l.prod, l.dx, l.dy, l.dx_one, l.dy_one);
    if (k <= 0)
        return false;
    TPos fy2;
    if (l.dx > 0) {
        l.prod += k * l.dy_one;
        fy2 = udiv(l.prod, l.rx());
        l.fx1 = 0;
        l.ex1 += k;
    } else {
        fy2 = udiv(-(l.prod - (k - 1) * l.dy_one), -l.rx());
        l.prod -= k * l.dy_one;
        l.fx1 = ONE_PIXEL;
        l.ex1 -= k;
    }
    w.cover += fy2 - l.fy1;
    w.area = area_add(w.area, (fy2 - l.fy1) * ONE_PIXEL);
    l.fy1 = fy2;
    gray_set_cell(w, l.ex1, l.ey1);
    return true;
}

// Band entry: rows outside the band hold no cells, so a line that starts
// above it going down, or below it going up, jumps straight to the cell
// where it enters the band, with the state the walk would have there.  prod
// of any cell follows from the start cell's, and the exit tests select
// exactly one column of the row before the band; one division finds it.
ZELTRA_ALWAYS_INLINE void gray_enter_band(gray_worker& w, gray_line_walk& l)
{
    if (l.dy > 0 && l.ey1 < w.min_y) {
        // Leaves row min_y - 1 downwards from the one column where
        // -256 dy < prod(ex, min_y) <= 0.
        const TPos c = l.prod - l.dx_one * (w.min_y - l.ey1);
        const TPos j = floor_div(-c, l.dy_one);
        l.prod = c + l.dy_one * j;
        l.fx1 = udiv(-l.prod, l.ry());
        l.fy1 = 0;
        l.ex1 += j;
        l.ey1 = w.min_y;
        gray_set_cell(w, l.ex1, l.ey1);
    } else if (l.dy < 0 && l.ey1 >= w.max_y) {
        // Leaves row max_y upwards from the one column where
        // 0 <= q < 256 |dy| (dx > 0) or 0 < q <= 256 |dy| (dx < 0),
        // q = prod(ex, max_y): a line through a corner leaves through the
        // side first.
        const TPos k = l.prod - l.dx_one * (w.max_y - l.ey1);
        const TPos d = -l.dy_one;
        const TPos j = l.dx > 0 ? floor_div(k, d) : -floor_div(-k, d) - 1;
        const TPos q = k - d * j;
        l.fx1 = udiv(q, -l.ry());
        l.prod = q + l.dx_one;
        l.fy1 = ONE_PIXEL;
        l.ex1 += j;
        l.ey1 = w.max_y - 1;
        gray_set_cell(w, l.ex1, l.ey1);
    }
}

// The current cell of the walks' loops (gray_walk_cells and
// gray_walk_vertical), with its cover and area: the worker's own, recorded
// by gray_set_cell.
struct gray_worker_cells {
    gray_worker& w;
    TPos& cover;
    int32_t& area;
    explicit gray_worker_cells(gray_worker& worker) : w(worker), cover(worker.cover), area(worker.area) {}
    void set(TPos ex, TPos ey) { gray_set_cell(w, ex, ey); }
    void to_worker() {}
    void from_worker() {}
};

// The fast path of the current cell for a dense grid: the cell, its cover
// and area in locals instead of the worker (which the grid's stores might
// alias, so that they went to memory at every step), with gray_set_cell
// and gray_flush_cell written out on them; to_worker leaves the worker as
// gray_set_cell would have left it.
struct gray_dense_cells {
    gray_worker& w;
    gray_dense_cell* const cells;
    uint64_t* const bits;
    const TPos stride, words, min_x, max_x, min_y, width, height;
    TPos cell_x, cell_y, cover;
    int32_t area, invalid;
    int64_t recorded = 0;

    explicit gray_dense_cells(gray_worker& worker)
        : w(worker), cells(worker.dense->cells), bits(worker.dense->bits), stride(worker.dense->stride),
          words(worker.dense->words), min_x(worker.min_x), max_x(worker.max_x), min_y(worker.min_y),
          width(worker.width), height(worker.height)
    {
        from_worker();
    }
    ZELTRA_ALWAYS_INLINE void set(TPos ex, TPos ey)
    {
        ey -= min_y;
        if (ex > max_x)
            ex = max_x;
        ex -= min_x;
        if (ex < 0)
            ex = -1;
        if (ex != cell_x || ey != cell_y) {
            if (!invalid && (area | cover)) {
                gray_dense_record(cells, bits, stride, words, cell_x, cell_y, area, cover);
                ++recorded;
            }
            area = 0;
            cover = 0;
            cell_x = ex;
            cell_y = ey;
        }
        invalid = static_cast<uint64_t>(ey) >= static_cast<uint64_t>(height) || ex >= width;
    }
    void to_worker()
    {
        w.cell_x = cell_x, w.cell_y = cell_y, w.cover = cover, w.area = area, w.invalid = invalid;
        w.num_cells += recorded;
        recorded = 0;
    }
    void from_worker() { cell_x = w.cell_x, cell_y = w.cell_y, cover = w.cover, area = w.area, invalid = w.invalid; }
};

// A vertical line in column ex from (ey1, fy1) to the row ey2: cover and
// area row by row, starting at the band's first row when it comes from
// above the band (its last row from below) and stopping where it leaves
// the band.  Returns the fraction at which the line enters the cell where
// it ends.
template <typename Cells>
ZELTRA_ALWAYS_INLINE TPos gray_walk_vertical(gray_worker& w, TPos ex, TPos fx, TPos ey1, TPos fy1, TPos ey2,
                                             TPos dy, Cells& k)
{
    if (dy > 0) {
        if (ey1 < w.min_y) {
            ey1 = w.min_y;
            fy1 = 0;
            k.set(ex, ey1);
        }
        while (ey1 != ey2) {
            k.cover += ONE_PIXEL - fy1;
            k.area = area_add(k.area, (ONE_PIXEL - fy1) * fx * 2);
            fy1 = 0;
            ey1++;
            if (ey1 >= w.max_y) { // the rest lies below the band
                k.set(ex, ey2);
                break;
            }
            k.set(ex, ey1);
        }
    } else {
        if (ey1 >= w.max_y) {
            ey1 = w.max_y - 1;
            fy1 = ONE_PIXEL;
            k.set(ex, ey1);
        }
        while (ey1 != ey2) {
            k.cover -= fy1;
            k.area = area_add(k.area, -fy1 * fx * 2);
            fy1 = ONE_PIXEL;
            ey1--;
            if (ey1 < w.min_y) { // the rest lies above the band
                k.set(ex, ey2);
                break;
            }
            k.set(ex, ey1);
        }
    }
    k.to_worker();
    return fy1;
}

void gray_render_line(gray_worker& w, TPos to_x, TPos to_y);
ZELTRA_ALWAYS_INLINE void gray_walk_line(gray_worker& w, TPos to_x, TPos to_y); // the hot half of gray_render_line

// The loop of gray_walk_line: cell by cell, leaving each through the side
// `prod` tells, until the cell of the line's end or the band's edge.
template <typename Cells>
ZELTRA_ALWAYS_INLINE void gray_walk_cells(gray_worker& w, gray_line_walk& l, bool skip_columns, Cells& k)
{
    const TPos ex2 = l.ex2, ey2 = l.ey2;
    while (l.ex1 != ex2 || l.ey1 != ey2) {
        if (skip_columns && (l.ex1 < w.min_x || l.ex1 >= w.max_x)) {
            k.to_worker();
            const bool skipped = gray_skip_columns(w, l);
            k.from_worker();
            if (skipped)
                continue;
        }
        TPos fx2, fy2;
        const gray_exit exit = gray_exit_of(l.prod, l.dx_one, l.dy_one);
        if (exit == gray_exit_left) {
            fx2 = 0;
            fy2 = udiv(-l.prod, -l.rx());
            l.prod -= l.dy_one;
            k.cover += fy2 - l.fy1;
            k.area = area_add(k.area, (fy2 - l.fy1) * (l.fx1 + fx2));
            l.fx1 = ONE_PIXEL;
            l.fy1 = fy2;
            l.ex1--;
        } else if (exit == gray_exit_down) {
            l.prod -= l.dx_one;
            fx2 = udiv(-l.prod, l.ry());
            fy2 = ONE_PIXEL;
            k.cover += fy2 - l.fy1;
            k.area = area_add(k.area, (fy2 - l.fy1) * (l.fx1 + fx2));
            l.fx1 = fx2;
            l.fy1 = 0;
            l.ey1++;
            if (l.ey1 >= w.max_y && l.dy > 0) { // the rest lies below the band
                k.set(ex2, ey2);
                break;
            }
        } else if (exit == gray_exit_right) {
            l.prod += l.dy_one;
            fx2 = ONE_PIXEL;
            fy2 = udiv(l.prod, l.rx());
            k.cover += fy2 - l.fy1;
            k.area = area_add(k.area, (fy2 - l.fy1) * (l.fx1 + fx2));
            l.fx1 = 0;
            l.fy1 = fy2;
            l.ex1++;
        } else {
            fx2 = udiv(l.prod, -l.ry());
            fy2 = 0;
            l.prod += l.dx_one;
            k.cover += fy2 - l.fy1;
            k.area = area_add(k.area, (fy2 - l.fy1) * (l.fx1 + fx2));
            l.fx1 = fx2;
            l.fy1 = ONE_PIXEL;
            l.ey1--;
            if (l.ey1 < w.min_y && l.dy < 0) { // the rest lies above the band
                k.set(ex2, ey2);
                break;
            }
        }
        k.set(l.ex1, l.ey1);
    }
    k.to_worker();
}

// gray_walk_cells on a dense grid for a line whose cells all lie in the
// area's columns, from a start cell in the band that is the current one
// and valid: no cell is clamped and every step enters a new valid cell, so
// each step records the cell it leaves (when it got anything) at a place
// one column or one row from the last, without gray_dense_cells::set's
// clamps and comparisons.  The pieces and the cells recorded are those of
// gray_walk_cells.
ZELTRA_ALWAYS_INLINE void gray_walk_dense_inside(const gray_worker& w, gray_line_walk& l, gray_dense_cells& k)
{
    const TPos ex2 = l.ex2, ey2 = l.ey2, dx_one = l.dx_one, dy_one = l.dy_one;
    const TPos stride = k.stride, words = k.words;
    gray_dense_cell* const grid = k.cells;
    uint64_t* const bits = k.bits;
    TPos ex = l.ex1, ey = l.ey1, fx1 = l.fx1, fy1 = l.fy1, prod = l.prod;
    TPos column = ex - k.min_x + 1; // in the grid's row, column -1 at 0
    TPos cell = (ey - k.min_y) * stride + column;
    TPos bit_row = (ey - k.min_y) * words;
    TPos cover = k.cover;
    int32_t area = k.area;
    int64_t recorded = 0;
    // The last piece of the current cell, which is then recorded.
    auto leave = [&](TPos fx2, TPos fy2) ZELTRA_INLINE_LAMBDA {
        cover += fy2 - fy1;
        area = area_add(area, (fy2 - fy1) * (fx1 + fx2));
        if (area | cover) {
            gray_dense_cell& c = grid[cell];
            c.area = area_add(c.area, area);
            c.cover += static_cast<uint32_t>(static_cast<uint64_t>(cover));
            bits[bit_row + (column >> 6)] |= uint64_t(1) << (column & 63);
            ++recorded;
        }
        area = 0;
        cover = 0;
    };
    bool left_band = false;
    while (ex != ex2 || ey != ey2) {
        const gray_exit exit = gray_exit_of(prod, dx_one, dy_one);
        if (exit == gray_exit_left) {
            const TPos fy2 = udiv(-prod, -l.rx());
            prod -= dy_one;
            leave(0, fy2);
            fx1 = ONE_PIXEL;
            fy1 = fy2;
            ex--, column--, cell--;
        } else if (exit == gray_exit_down) {
            prod -= dx_one;
            const TPos fx2 = udiv(-prod, l.ry());
            leave(fx2, ONE_PIXEL);
            fx1 = fx2;
            fy1 = 0;
            ey++;
            if (ey >= w.max_y && l.dy > 0) { // the rest lies below the band
                left_band = true;
                break;
            }
            cell += stride, bit_row += words;
        } else if (exit == gray_exit_right) {
            prod += dy_one;
            const TPos fy2 = udiv(prod, l.rx());
            leave(ONE_PIXEL, fy2);
            fx1 = 0;
            fy1 = fy2;
            ex++, column++, cell++;
        } else {
            const TPos fx2 = udiv(prod, -l.ry());
            prod += dx_one;
            leave(fx2, 0);
            fx1 = fx2;
            fy1 = ONE_PIXEL;
            ey--;
            if (ey < w.min_y && l.dy < 0) { // the rest lies above the band
                left_band = true;
                break;
            }
            cell -= stride, bit_row -= words;
        }
    }
    l.ex1 = ex, l.ey1 = ey, l.fx1 = fx1, l.fy1 = fy1, l.prod = prod;
    k.recorded += recorded;
    k.area = area;
    k.cover = cover;
    if (left_band) {
        k.set(ex2, ey2); // the cell left is recorded already: this records nothing
    } else {
        k.cell_x = ex - k.min_x;
        k.cell_y = ey - k.min_y;
    }
    k.to_worker();
}

// Moves the pen to (x, y) without recording anything: for pieces of an edge
// that record nothing anyway, and for horizontal moves, which add neither
// cover nor area.
void gray_jump(gray_worker& w, TPos x, TPos y)
{
    gray_set_cell(w, trunc_pixel(x), trunc_pixel(y));
    w.pos_x = x;
    w.pos_y = y;
}

// A long sloping edge is cut where it crosses the band's first and last
// row and the area's left and right sides.  Pieces above or below the band
// or right of the area record nothing; a piece left of the area only adds
// its vertical extent to column -1, which a vertical edge just left of the
// area does exactly; the piece inside the area is short and walked as
// usual.  The cut points are rounded to the subpixel grid, in IEEE doubles,
// so every target cuts at the same points.
void gray_render_long_line(gray_worker& w, TPos to_x, TPos to_y)
{
    // The cuts depend on the band, so the cells of a row would depend on
    // it too: a render that decomposes the outline once for several bands
    // (gray_render_once, gray_render_dense) gives up and renders band by
    // band.
    if (w.store || w.dense) {
        w.overflow = true;
        return;
    }
    const double x0 = static_cast<double>(w.pos_x), y0 = static_cast<double>(w.pos_y);
    const double dx = static_cast<double>(to_x) - x0, dy = static_cast<double>(to_y) - y0;
    const double top = static_cast<double>(w.min_y * ONE_PIXEL), bottom = static_cast<double>(w.max_y * ONE_PIXEL);
    const double left = static_cast<double>(w.min_x * ONE_PIXEL), right = static_cast<double>(w.max_x * ONE_PIXEL);
    auto clamp01 = [](double t) { return t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t; };
    auto x_at = [&](double t) { return t >= 1.0 ? to_x : static_cast<TPos>(floor(x0 + dx * t + 0.5)); };
    auto y_at = [&](double t) { return t >= 1.0 ? to_y : static_cast<TPos>(floor(y0 + dy * t + 0.5)); };

    double t0 = clamp01((top - y0) / dy), t1 = clamp01((bottom - y0) / dy);
    if (t0 > t1) {
        const double t = t0;
        t0 = t1;
        t1 = t;
    }
    double cuts[4] = {t0, 0, 0, t1};
    int n = 1;
    const double sides[2] = {(left - x0) / dx, (right - x0) / dx};
    for (double t : sides)
        if (t > t0 && t < t1)
            cuts[n++] = t;
    if (n == 3 && cuts[1] > cuts[2]) {
        const double t = cuts[1];
        cuts[1] = cuts[2];
        cuts[2] = t;
    }
    cuts[n++] = t1;

    if (t0 > 0.0)
        gray_jump(w, x_at(t0), y_at(t0)); // the part before the band's rows
    for (int i = 0; i + 1 < n; ++i) {
        const double a = cuts[i], b = cuts[i + 1];
        if (!(b > a))
            continue;
        const TPos xb = x_at(b), yb = y_at(b);
        const double middle = x0 + dx * (0.5 * (a + b));
        if (middle < left) {
            const TPos side = w.min_x * ONE_PIXEL - 1;
            gray_jump(w, side, w.pos_y);
            gray_render_line(w, side, yb);
        } else if (middle > right) {
            gray_jump(w, xb, yb);
        } else {
            gray_jump(w, x_at(a), w.pos_y);
            gray_walk_line(w, xb, yb);
        }
    }
    if (w.pos_x != to_x || w.pos_y != to_y)
        gray_jump(w, to_x, to_y); // the rest: horizontal, or past the band's rows
}

void gray_render_line(gray_worker& w, TPos to_x, TPos to_y)
{
    TPos ey1 = trunc_pixel(w.pos_y);
    TPos ey2 = trunc_pixel(to_y);
    if ((ey1 >= w.max_y && ey2 >= w.max_y) || (ey1 < w.min_y && ey2 < w.min_y)) {
        w.pos_x = to_x;
        w.pos_y = to_y;
        return;
    }
    // Most edges of curves stay in one cell: they go to the walk straight
    // away (a cell right of the area is not recorded, and the area of
    // column -1 is never read, so that is what the cases below give too).
    const TPos cx1 = trunc_pixel(w.pos_x), cx2 = trunc_pixel(to_x);
    if (cx1 == cx2 && ey1 == ey2) {
        gray_walk_line(w, to_x, to_y);
        return;
    }
    if (to_x != w.pos_x && to_y != w.pos_y) {
        // Wholly right of the area the walk records nothing; wholly left of
        // it, every cell is column -1, where only the vertical extent row by
        // row counts, exactly as for a vertical edge.  Neither is walked
        // across its columns.
        if (cx1 >= w.max_x && cx2 >= w.max_x) {
            gray_jump(w, to_x, to_y);
            return;
        }
        if (cx1 < w.min_x && cx2 < w.min_x) {
            const TPos side = w.min_x * ONE_PIXEL - 1;
            gray_jump(w, side, w.pos_y);
            gray_render_line(w, side, to_y);
            gray_jump(w, to_x, to_y);
            return;
        }
        if (abs64(to_x - w.pos_x) >= LONG_LINE || abs64(to_y - w.pos_y) >= LONG_LINE) {
            gray_render_long_line(w, to_x, to_y);
            return;
        }
    }
    gray_walk_line(w, to_x, to_y);
}

// Walks the edge from the pen to (to_x, to_y) cell by cell, recording cover
// and area; the edge touches the band's rows.
inline void gray_walk_line(gray_worker& w, TPos to_x, TPos to_y)
{
    const TPos ex2 = trunc_pixel(to_x);
    const TPos ey2 = trunc_pixel(to_y);
    const TPos ex1 = trunc_pixel(w.pos_x);
    const TPos ey1 = trunc_pixel(w.pos_y);
    TPos fx1 = frac_pixel(w.pos_x);
    TPos fy1 = frac_pixel(w.pos_y);

    const TPos dx = to_x - w.pos_x;
    const TPos dy = to_y - w.pos_y;
    if (ex1 == ex2 && ey1 == ey2) {
        // The line stays in its cell.
    } else if (dy == 0) {
        gray_set_cell(w, ex2, ey1); // a horizontal line adds nothing on its way
    } else if (dx == 0) {
        if (SHORTCUTS && w.dense) {
            gray_dense_cells cells(w);
            fy1 = gray_walk_vertical(w, ex1, fx1, ey1, fy1, ey2, dy, cells);
        } else {
            gray_worker_cells cells(w);
            fy1 = gray_walk_vertical(w, ex1, fx1, ey1, fy1, ey2, dy, cells);
        }
    } else {
        gray_line_walk l = {ex1, ey1, fx1, fy1, ex2, ey2, dx, dy, dx * ONE_PIXEL, dy * ONE_PIXEL,
                            dx * fy1 - dy * fx1, 0, 0};
        const bool short_line = abs64(dx) < LONG_LINE && abs64(dy) < LONG_LINE;
        if (short_line)
            gray_enter_band(w, l);
        const bool skip_columns = SHORTCUTS && short_line;

        if (SHORTCUTS && w.dense) {
            gray_dense_cells cells(w);
            const bool inside = short_line && (ex1 < ex2 ? ex1 : ex2) >= w.min_x && (ex1 < ex2 ? ex2 : ex1) < w.max_x &&
                                !cells.invalid && cells.cell_x == l.ex1 - w.min_x && cells.cell_y == l.ey1 - w.min_y;
            if (inside)
                gray_walk_dense_inside(w, l, cells);
            else
                gray_walk_cells(w, l, skip_columns, cells);
        } else {
            gray_worker_cells cells(w);
            gray_walk_cells(w, l, skip_columns, cells);
        }
        fx1 = l.fx1;
        fy1 = l.fy1;
    }

    // The last piece, in the cell of the line's end.
    const TPos fx2 = frac_pixel(to_x);
    const TPos fy2 = frac_pixel(to_y);
    w.cover += fy2 - fy1;
    w.area = area_add(w.area, (fy2 - fy1) * (fx1 + fx2));
    w.pos_x = to_x;
    w.pos_y = to_y;
}


// Whether a piece of curve can be passed over whole instead of split into
// lines: 1 when nothing it crosses is recorded (its points all above or all
// below the band's rows), 2 when its points all lie right of the area
// (nothing recorded either), 3 when they all lie left of it, 0 otherwise.
// A curve stays inside the hull of its points, and it is continuous, so
// left of the area its cover row by row is that of a vertical edge between
// its ends.  Far-away curves are then not split into thousands of lines
// in every band.
int gray_curve_outside(const gray_worker& w, const gray_vector* p, int n)
{
    bool above = true, below = true, right = true, left = true;
    for (int i = 0; i < n; ++i) {
        const TPos row = trunc_pixel(p[i].y), column = trunc_pixel(p[i].x);
        above = above && row < w.min_y;
        below = below && row >= w.max_y;
        right = right && column >= w.max_x;
        left = left && column < w.min_x;
    }
    return above || below ? 1 : right ? 2 : left ? 3 : 0;
}

// Whether the n points of a curve all lie in the band's rows and the
// area's columns.
inline bool gray_curve_inside(const gray_worker& w, const gray_vector* p, int n)
{
    bool inside = true;
    for (int i = 0; i < n; ++i) {
        const TPos row = trunc_pixel(p[i].y), column = trunc_pixel(p[i].x);
        inside = inside && row >= w.min_y && row < w.max_y && column >= w.min_x && column < w.max_x;
    }
    return inside;
}

void gray_pass_curve(gray_worker& w, int outside, const gray_vector& to)
{
    if (outside == 1) {
        w.pos_x = to.x;
        w.pos_y = to.y;
    } else if (outside == 2) {
        gray_jump(w, to.x, to.y);
    } else {
        const TPos side = w.min_x * ONE_PIXEL - 1;
        gray_jump(w, side, w.pos_y);
        gray_render_line(w, side, to.y);
        gray_jump(w, to.x, to.y);
    }
}

// Points arrive in 26.6, already clamped.
void gray_move_to(const gray_vector& to, gray_worker& w)
{
    gray_flush_cell(w);
    TPos x = upscale(to.x);
    TPos y = upscale(to.y);
    TPos ex = trunc_pixel(x);
    if (ex > w.max_x)
        ex = w.max_x;
    w.cell_x = ex < w.min_x ? -1 : ex - w.min_x;
    w.cell_y = trunc_pixel(y) - w.min_y;
    w.area = 0;
    w.cover = 0;
    w.invalid = 0;
    gray_set_cell(w, trunc_pixel(x), trunc_pixel(y));
    w.pos_x = x;
    w.pos_y = y;
}

void gray_line_to(const gray_vector& to, gray_worker& w) { gray_render_line(w, upscale(to.x), upscale(to.y)); }

// Conic end, control, start at arc[0..2] becomes the end half at arc[0..2]
// and the start half at arc[2..4]; one coordinate.
template <TPos gray_vector::*c>
inline void gray_split_conic_coordinate(gray_vector* arc)
{
    const TPos a = arc[0].*c + arc[1].*c;
    const TPos b = arc[1].*c + arc[2].*c;
    arc[4].*c = arc[2].*c;
    arc[3].*c = b >> 1;
    arc[2].*c = (a + b) >> 2;
    arc[1].*c = a >> 1;
}

void gray_split_conic(gray_vector* arc)
{
    gray_split_conic_coordinate<&gray_vector::x>(arc);
    gray_split_conic_coordinate<&gray_vector::y>(arc);
}

void gray_conic_to(const gray_vector& control, const gray_vector& to, gray_worker& w)
{
    gray_vector* arc = w.curve_stack;
    arc[0] = {upscale(to.x), upscale(to.y)};
    arc[1] = {upscale(control.x), upscale(control.y)};
    arc[2] = {w.pos_x, w.pos_y};

    TPos dx = abs64(arc[2].x + arc[0].x - 2 * arc[1].x);
    TPos dy = abs64(arc[2].y + arc[0].y - 2 * arc[1].y);
    TPos d = dx > dy ? dx : dy;
    TPos y_min = arc[0].y, y_max = arc[0].y;
    for (int i = 1; i < 3; ++i) {
        if (arc[i].y < y_min)
            y_min = arc[i].y;
        if (arc[i].y > y_max)
            y_max = arc[i].y;
    }
    if (d < ONE_PIXEL / 4 || trunc_pixel(y_min) >= w.max_y || trunc_pixel(y_max) < w.min_y) {
        gray_render_line(w, arc[0].x, arc[0].y);
        return;
    }

    int32_t level = 0;
    do {
        d >>= 2;
        level++;
    } while (d > ONE_PIXEL / 4);

    int32_t* levels = w.level_stack;
    int top = 0;
    levels[0] = level;
    const bool inside = gray_curve_inside(w, arc, 3); // as for cubic arcs
    do {
        level = levels[top];
        const int outside = level > 0 && !inside ? gray_curve_outside(w, arc, 3) : 0;
        if (outside) {
            gray_pass_curve(w, outside, arc[0]);
            if (w.overflow)
                return;
            top--;
            arc -= 2;
            continue;
        }
        if (level > 0) {
            gray_split_conic(arc);
            arc += 2;
            top++;
            levels[top] = levels[top - 1] = level - 1;
            continue;
        }
        gray_render_line(w, arc[0].x, arc[0].y);
        if (w.overflow)
            return;
        top--;
        arc -= 2;
    } while (top >= 0);
}

// Cubic end, control 2, control 1, start at arc[0..3] becomes the end
// half at arc[0..3] and the start half at arc[3..6]; one coordinate.
template <TPos gray_vector::*c>
inline void gray_split_cubic_coordinate(gray_vector* arc)
{
    const TPos a = arc[0].*c + arc[1].*c;
    const TPos b = arc[1].*c + arc[2].*c;
    const TPos d = arc[2].*c + arc[3].*c;
    arc[6].*c = arc[3].*c;
    arc[5].*c = d >> 1;
    arc[4].*c = (d + b) >> 2;
    arc[1].*c = a >> 1;
    arc[2].*c = (a + b) >> 2;
    arc[3].*c = (a + b + d + b) >> 3;
}

void gray_split_cubic(gray_vector* arc)
{
    gray_split_cubic_coordinate<&gray_vector::x>(arc);
    gray_split_cubic_coordinate<&gray_vector::y>(arc);
}

void gray_cubic_to(const gray_vector& control1, const gray_vector& control2, const gray_vector& to, gray_worker& w)
{
    gray_vector* arc = w.curve_stack;
    arc[0] = {upscale(to.x), upscale(to.y)};
    arc[1] = {upscale(control2.x), upscale(control2.y)};
    arc[2] = {upscale(control1.x), upscale(control1.y)};
    arc[3] = {w.pos_x, w.pos_y};

    bool all_below = true, all_above = true;
    for (int i = 0; i < 4; ++i) {
        TPos row = trunc_pixel(arc[i].y);
        all_below = all_below && row >= w.max_y;
        all_above = all_above && row < w.min_y;
    }
    if (all_below || all_above) {
        w.pos_x = arc[0].x;
        w.pos_y = arc[0].y;
        return;
    }

    // Split points stay within the hull of a piece's points: when the
    // whole curve lies inside the band and the area, no piece of it lies
    // outside, and the test per piece is left out.
    const bool inside = gray_curve_inside(w, arc, 4);
    const TPos limit = ONE_PIXEL / 2;
    for (;;) {
        if (const int outside = inside ? 0 : gray_curve_outside(w, arc, 4)) {
            gray_pass_curve(w, outside, arc[0]);
            if (arc == w.curve_stack || w.overflow)
                return;
            arc -= 3;
            continue;
        }
        // The tests shrink four times per split, so coordinates within the
        // 32-bit range never come near the end of the stack; the bound only
        // makes that certain.
        if (arc + 6 < w.curve_stack + CURVE_STACK &&
            (abs64(2 * arc[0].x - 3 * arc[1].x + arc[3].x) > limit ||
             abs64(2 * arc[0].y - 3 * arc[1].y + arc[3].y) > limit ||
             abs64(arc[0].x - 3 * arc[2].x + 2 * arc[3].x) > limit ||
             abs64(arc[0].y - 3 * arc[2].y + 2 * arc[3].y) > limit)) {
            gray_split_cubic(arc);
            arc += 3;
            continue;
        }
        gray_render_line(w, arc[0].x, arc[0].y);
        if (arc == w.curve_stack || w.overflow)
            return;
        arc -= 3;
    }
}

inline gray_vector midpoint(const gray_vector& a, const gray_vector& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// One contour, from point `first` to `last`, for the current band: 0, or
// -1 when it is malformed.  With Draw false it only checks the tags, the
// same way.  Clamp: load the points clamped to the 32-bit range (only
// outlines hand-built on 64-bit Linux reach beyond it).
template <bool Draw, bool Clamp>
int gray_contour(gray_worker& w, int first, int last)
{
    const SW_FT_Vector* points = w.outline.points;
    const unsigned char* tags = w.outline.tags;
    auto load = [points](int i) {
        return Clamp ? gray_load(points[i]) : gray_vector{points[i].x, points[i].y};
    };
    int limit = last;
    gray_vector v_start = load(first);
    gray_vector v_control;
    int point = first;
    int tag = tags[point] & 3;
    bool finished = false;

    if (tag >= SW_FT_CURVE_TAG_CUBIC)
        return -1;
    if (tag == SW_FT_CURVE_TAG_CONIC) {
        // Start at the last point if it is on the curve, else halfway
        // between the first and last control points.
        gray_vector v_last = load(last);
        if ((tags[last] & 3) == SW_FT_CURVE_TAG_ON) {
            v_start = v_last;
            limit--;
        } else {
            v_start = midpoint(v_start, v_last);
        }
        point--;
    }

    if (Draw) {
        gray_move_to(v_start, w);
        if (w.overflow)
            return 0;
    }

    while (point < limit && !finished) {
        point++;
        tag = tags[point] & 3;
        if (tag == SW_FT_CURVE_TAG_ON) {
            if (Draw)
                gray_line_to(load(point), w);
        } else if (tag == SW_FT_CURVE_TAG_CONIC) {
            v_control = load(point);
            for (;;) {
                if (point >= limit) {
                    if (Draw)
                        gray_conic_to(v_control, v_start, w);
                    finished = true;
                    break;
                }
                point++;
                tag = tags[point] & 3;
                gray_vector vec = load(point);
                if (tag == SW_FT_CURVE_TAG_ON) {
                    if (Draw)
                        gray_conic_to(v_control, vec, w);
                    break;
                }
                if (tag != SW_FT_CURVE_TAG_CONIC)
                    return -1;
                if (Draw) {
                    gray_conic_to(v_control, midpoint(v_control, vec), w);
                    if (w.overflow)
                        return 0;
                }
                v_control = vec;
            }
        } else {
            if (point + 1 > limit || (tags[point + 1] & 3) != SW_FT_CURVE_TAG_CUBIC)
                return -1;
            point += 2;
            if (Draw) {
                gray_vector vec1 = load(point - 2);
                gray_vector vec2 = load(point - 1);
                if (point <= limit)
                    gray_cubic_to(vec1, vec2, load(point), w);
                else
                    gray_cubic_to(vec1, vec2, v_start, w);
            }
            if (point > limit)
                finished = true;
        }
        if (Draw && w.overflow)
            return 0;
    }
    if (Draw && !finished)
        gray_line_to(v_start, w);
    return 0;
}

// The pixel rows that groups of consecutive contours reach, worked out
// once per render when a second band needs them.  A band skips a group
// whose points all lie above it or all below it: its lines and arcs would
// be skipped one by one anyway (arcs never leave the hull of their
// points), and they would leave no cell behind, since every contour starts
// with a move that records the cell before it.  Outlines with a malformed
// contour are decomposed in full, so that they fail where they would.
void gray_find_contour_rows(gray_worker& w)
{
    gray_contour_rows& g = w.contour_rows;
    const SW_FT_Outline& outline = w.outline;
    const int count = outline.contour_count;
    g.found = true;
    g.usable = false;
    g.per_group = (count + CONTOUR_GROUPS - 1) / CONTOUR_GROUPS;
    int first = 0;
    for (int n = 0; n < count; ++n) {
        const int last = outline.contour_ends[n];
        if (last < first || gray_contour<false, true>(w, first, last) != 0)
            return;
        TPos lo = COORD_MAX, hi = COORD_MIN;
        for (int i = first; i <= last; ++i) {
            const TPos y = w.clamp ? clamp_coord(outline.points[i].y) : outline.points[i].y;
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }
        const int k = n / g.per_group;
        if (n % g.per_group == 0) {
            g.min_row[k] = lo >> 6;
            g.max_row[k] = hi >> 6;
        } else {
            g.min_row[k] = (lo >> 6) < g.min_row[k] ? lo >> 6 : g.min_row[k];
            g.max_row[k] = (hi >> 6) > g.max_row[k] ? hi >> 6 : g.max_row[k];
        }
        first = last + 1;
    }
    g.usable = true;
}

// Decomposes the whole outline for the current band: 0, -1 for a malformed
// contour, -4 when the cell pool overflowed.
template <bool Clamp>
int gray_decompose(gray_worker& w)
{
    const SW_FT_Outline& outline = w.outline;
    const gray_contour_rows& g = w.contour_rows;
    const bool skip = SHORTCUTS && g.usable;
    int first = 0;
    for (int n = 0; n < outline.contour_count; ++n) {
        if (skip && n % g.per_group == 0) {
            const int k = n / g.per_group;
            if (g.max_row[k] < w.min_y || g.min_row[k] >= w.max_y) {
                n += g.per_group - 1;
                if (n >= outline.contour_count)
                    break;
                first = outline.contour_ends[n] + 1;
                continue;
            }
        }
        const int last = outline.contour_ends[n];
        if (last < first)
            return -1;
        if (gray_contour<true, Clamp>(w, first, last) != 0)
            return -1;
        if (w.overflow)
            return -4;
        first = last + 1;
    }
    return 0;
}

int gray_convert_glyph_inner(gray_worker& w)
{
    w.overflow = false;
    // From the second band on, groups of contours away from the band are
    // skipped.
    if (SHORTCUTS && !w.contour_rows.found && w.bands_started++ > 0)
        gray_find_contour_rows(w);
    int result = w.clamp ? gray_decompose<true>(w) : gray_decompose<false>(w);
    if (w.overflow)
        return -4;
    gray_flush_cell(w);
    return w.overflow ? -4 : result;
}

// ---------------------------------------------------------------------------
// Sweep
// ---------------------------------------------------------------------------

inline void gray_flush_spans(gray_worker& w)
{
    if (w.span_func && w.num_spans > 0)
        w.span_func(w.num_spans, w.spans, w.span_user);
    w.num_spans = 0;
}

// The coverage of the low 32 bits of a >> 9 (gray_coverage): their
// absolute value, taken unsigned so that INT32_MIN has one too, under the
// rule.
template <bool EvenOdd>
inline uint32_t gray_coverage_low(int32_t low)
{
    uint32_t v = low < 0 ? 0u - static_cast<uint32_t>(low) : static_cast<uint32_t>(low);
    if (EvenOdd) {
        v &= 511;
        if (v > 256)
            v = 512 - v;
        else if (v == 256)
            v = 255;
    } else if (v > 255) {
        v = 255;
    }
    return v;
}

// The coverage of an accumulated value `a` (256 * 512 per unit of winding)
// under the fill rule; 0 emits nothing.
template <bool EvenOdd>
inline uint32_t gray_coverage(TArea a)
{
    return gray_coverage_low<EvenOdd>(static_cast<int32_t>(static_cast<uint64_t>(a >> 9)));
}

// Appends a span to the buffer, handing the buffer to the callback first
// when it is full.
inline void gray_append_span(gray_worker& w, const SW_FT_Span& span)
{
    if (w.num_spans == SPAN_BUFFER)
        gray_flush_spans(w);
    w.spans[w.num_spans++] = span;
}

// The spans of one row, and their extent for the span box; a span that
// ends where the next one starts with the same coverage is lengthened
// instead.  The spans go to the worker's buffer, or (Buffered false) to a
// row of their own for a caller that appends them itself.  Buffered, the
// last span stays here until the next one cannot lengthen it (or the row
// is closed), which gives the buffer the spans, and the callback the
// batches, that lengthening the buffer's last span in place gives.
template <bool Buffered, int Own = 4>
struct gray_row_spans {
    gray_worker* w;
    int32_t y;
    int32_t min_x = INT32_MAX;
    int32_t max_x = INT32_MIN; // largest x + len
    bool any = false;
    int count = 0;
    SW_FT_Span own[Buffered ? 1 : Own]; // at most two per cell and one more
    // Buffered, the last span: fields of their own, which stay in registers
    // (a span written field by field and then read whole from memory
    // stalls).
    int16_t last_x = 0;
    uint16_t last_len = 0;
    uint8_t last_coverage = 0;

    gray_row_spans(gray_worker& worker, int32_t row_y) : w(&worker), y(row_y) {}

    // `len` pixels from column `x` (relative to the area's left edge) with
    // the accumulated value `a`.
    template <bool EvenOdd>
    void emit(TPos x, TArea a, TPos len)
    {
        const uint32_t v = gray_coverage<EvenOdd>(a);
        if (v == 0)
            return;
        x += w->min_x;
        if (x > SPAN_MAX)
            x = SPAN_MAX;
        const int32_t sx = static_cast<int32_t>(x), slen = static_cast<int32_t>(len);
        any = true;
        if (sx < min_x)
            min_x = sx;
        if (sx + slen > max_x)
            max_x = sx + slen;
        if (Buffered) {
            if (count > 0) {
                if (last_x + last_len == sx && last_coverage == v) {
                    last_len = static_cast<uint16_t>(last_len + slen);
                    return;
                }
                append_last();
            }
            count = 1;
            last_x = static_cast<int16_t>(sx);
            last_len = static_cast<uint16_t>(slen);
            last_coverage = static_cast<uint8_t>(v);
            return;
        }
        if (count > 0) {
            SW_FT_Span& last = own[count - 1];
            if (last.x + last.len == sx && last.coverage == v) {
                last.len = static_cast<uint16_t>(last.len + slen);
                return;
            }
        }
        own[count++] = {static_cast<int16_t>(sx), static_cast<int16_t>(y), static_cast<uint16_t>(slen),
                        static_cast<uint8_t>(v)};
    }
    void append_last()
    {
        SW_FT_Span span;
        span.x = last_x;
        span.y = static_cast<int16_t>(y);
        span.len = last_len;
        span.coverage = last_coverage;
        gray_append_span(*w, span);
    }
    void close()
    {
        if (!any)
            return;
        if (Buffered)
            append_last();
        gray_span_box& box = w->span_box;
        if (min_x < box.min_x)
            box.min_x = min_x;
        if (y < box.min_y)
            box.min_y = y;
        if (y > box.max_y)
            box.max_y = y;
        if (max_x > box.max_x)
            box.max_x = max_x;
    }
};

inline int32_t gray_row_y(const gray_worker& w, TPos r)
{
    const TPos y = r + w.min_y;
    return y > INT32_MAX ? INT32_MAX : static_cast<int32_t>(y);
}

// Pixels of a coverage lane: a row's cells and short runs are written
// there, and the lane is handed over when it is full, when a gap of more
// than LANE_GAP pixels would follow, or at the end of the row.  A run of
// LANE_RUN pixels or more goes as a span of its own: filling a long run is
// cheaper than reading its coverage.
constexpr TPos LANE_SIZE = 1024;
constexpr TPos LANE_RUN = 64;
constexpr TPos LANE_GAP = 48;
// Cells of a row at most this many columns apart are swept one by one
// with the columns between them, farther ones with a run between them.
constexpr int LANE_CLUSTER = 8;
// Bytes behind a lane's LANE_SIZE that gray_row_lanes::fill may write.
constexpr TPos LANE_SLACK = 8;

// The coverages that gray_row_spans<true> turns into spans, as lanes and
// long runs for w.lanes (gray_raster_render_rows): the same pixels, the
// same values.  The lane is the sweep's, for all of its rows.
struct gray_row_lanes {
    // Copies of what the worker holds: a byte written to the lane could be
    // any of the worker's fields to the compiler, a field of this record
    // (which stays in registers) cannot.
    uint8_t* lane; // LANE_SIZE + LANE_SLACK bytes
    TPos min_x;
    const gray_coverage_rows* lanes;
    SW_FT_SpanFunc span_func;
    void* user;
    int32_t y;
    TPos start = 0; // the lane holds pixels [start, end), none when end == start
    TPos end = 0;

    gray_row_lanes(gray_worker& w, int32_t row_y, uint8_t* lane_bytes)
        : lane(lane_bytes), min_x(w.min_x), lanes(w.lanes), span_func(w.span_func), user(w.span_user), y(row_y)
    {
    }

    template <bool EvenOdd>
    void emit(TPos x, TArea a, TPos len)
    {
        const uint32_t v = gray_coverage<EvenOdd>(a);
        if (v == 0)
            return;
        x += min_x;
        if (x > SPAN_MAX)
            x = SPAN_MAX;
        if (len >= LANE_RUN) {
            SW_FT_Span span;
            span.x = static_cast<int16_t>(x);
            span.y = static_cast<int16_t>(y);
            span.len = static_cast<uint16_t>(len);
            span.coverage = static_cast<uint8_t>(v);
            span_func(1, &span, user);
            return;
        }
        uint8_t* out = reserve(x, len);
        if (len == 1)
            *out = static_cast<uint8_t>(v);
        else
            fill(out, len, v);
    }
    // The lane's bytes for the pixels [x, x + n) (n at most LANE_SIZE),
    // which the caller writes: the lane is handed over first where they do
    // not fit it or lie too far from its end, and the pixels between its
    // end and x get 0.
    uint8_t* reserve(TPos x, TPos n)
    {
        if (end > start && (x - end > LANE_GAP || x + n - start > LANE_SIZE))
            close();
        if (end == start)
            start = end = x;
        if (x > end)
            fill(lane + (end - start), x - end, 0);
        end = x + n;
        return lane + (x - start);
    }
    // The pixels of the n cells from column x (relative to the area) on,
    // one by one, without a branch per cell: `cover` (modulo 2^32, all the
    // coverage reads of it) is the sum of the covers left of them and
    // becomes that with them.  A cell's value is the low 32 bits of
    // (cover * 512 - area) >> 9, which is cover - ceil(area / 512), and a
    // pixel of coverage 0 is written like any other (the lane's compositing
    // keeps such pixels as the spans' gaps do).  The cells are cleared.
    template <bool EvenOdd>
    void cells(TPos x, gray_dense_cell* c, TPos n, uint32_t& cover)
    {
        uint8_t* out = reserve(x + min_x, n); // the area lies inside the span range
        uint32_t sum = cover;
        TPos i = 0;
#if ZELTRA_SSE2
        // Four cells a step, in 32-bit lanes: the same sums modulo 2^32 and
        // the same coverage of each.
        const __m128i zero = _mm_setzero_si128();
        __m128i carry = _mm_set1_epi32(static_cast<int>(sum));
        for (; i + 4 <= n; i += 4) {
            const __m128 p = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)));
            const __m128 q = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i + 2), zero);
            const __m128i area = _mm_castps_si128(_mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)));
            __m128i sums = _mm_castps_si128(_mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)));
            sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 4));
            sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));
            sums = _mm_add_epi32(sums, carry);
            carry = _mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 3, 3, 3));
            // ceil(area / 512): the shift plus 1, less 1 where no bit below
            // it is set (the comparison's mask is -1 there).
            const __m128i exact = _mm_cmpeq_epi32(_mm_and_si128(area, _mm_set1_epi32(511)), zero);
            const __m128i ceil_area = _mm_add_epi32(_mm_add_epi32(_mm_srai_epi32(area, 9), _mm_set1_epi32(1)), exact);
            const __m128i low = _mm_sub_epi32(sums, ceil_area);
            const __m128i sign = _mm_srai_epi32(low, 31);
            __m128i v = _mm_sub_epi32(_mm_xor_si128(low, sign), sign); // INT32_MIN stays 2^31, as unsigned
            if (EvenOdd) {
                v = _mm_and_si128(v, _mm_set1_epi32(511));
                const __m128i above = _mm_cmpgt_epi32(v, _mm_set1_epi32(256));
                // 256 stays: the pack below saturates it to 255.
                v = _mm_or_si128(_mm_and_si128(above, _mm_sub_epi32(_mm_set1_epi32(512), v)), _mm_andnot_si128(above, v));
            } else {
                const __m128i small = _mm_cmpeq_epi32(_mm_srli_epi32(v, 8), zero);
                v = _mm_or_si128(_mm_and_si128(small, v), _mm_andnot_si128(small, _mm_set1_epi32(255)));
            }
            // 0..256 here, bytes after an unsigned saturating pack.
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero));
            memcpy(out + i, &bytes, 4);
        }
        sum = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
#endif
        for (; i < n; ++i) {
            const gray_dense_cell cell = c[i];
            c[i] = {0, 0};
            sum += cell.cover;
            const uint32_t ceil_area =
                static_cast<uint32_t>(cell.area >> 9) + static_cast<uint32_t>((cell.area & 511) != 0);
            out[i] = static_cast<uint8_t>(gray_coverage_low<EvenOdd>(static_cast<int32_t>(sum - ceil_area)));
        }
        cover = sum;
    }
    // n bytes of the lane from `out` on to v, eight at a time: up to seven
    // bytes past them are written too, which are written again before the
    // lane reaches them.
    static void fill(uint8_t* out, TPos n, uint32_t v)
    {
        const uint64_t bytes = v * 0x0101010101010101u;
        for (; n > 0; out += 8, n -= 8)
            memcpy(out, &bytes, 8);
    }
    void close()
    {
        if (end > start)
            lanes->lane(user, static_cast<int32_t>(start), y, static_cast<int32_t>(end - start), lane);
        end = start;
    }
};

// The spans of one row's cells, `c` its first.
template <bool EvenOdd, typename Row>
void gray_sweep_row(const gray_worker& w, const gray_cell* c, Row& row)
{
    // Unsigned, so that no count of edges can overflow it.
    uint64_t cover = 0;
    for (; c; c = c->next) {
        cover += static_cast<uint64_t>(c->cover);
        const TArea a = static_cast<TArea>(cover * 512 - static_cast<uint64_t>(static_cast<int64_t>(c->area)));
        if (a != 0 && c->x >= 0)
            row.template emit<EvenOdd>(c->x, a, 1);
        if (cover == 0)
            continue;
        const TArea full = static_cast<TArea>(cover * 512);
        const gray_cell* d = c->next;
        if (d) {
            if (d->x > c->x + 1)
                row.template emit<EvenOdd>(c->x + 1, full, d->x - (c->x + 1));
        } else {
            row.template emit<EvenOdd>(c->x + 1, full, w.width - (c->x + 1));
        }
    }
}

// The spans of row r of the dense grid, as gray_sweep_row gives them: its
// bits give its cells in order of x.  The cells and bits read are cleared,
// so that the grid is all zeros again afterwards.
template <bool EvenOdd, typename Row>
void gray_sweep_dense_row(const gray_worker& w, TPos r, Row& row)
{
    const gray_dense& d = *w.dense;
    uint64_t* bits = d.bits + r * d.words;
    gray_dense_cell* cells = d.cells + r * d.stride;
    // As in gray_sweep_row, the gaps between cells at the next cell.
    uint64_t cover = 0;
    TPos last = -1;
    for (int64_t k = 0; k < d.words; ++k) {
        uint64_t b = bits[k];
        if (!b)
            continue;
        bits[k] = 0;
        do {
            const int64_t c = k * 64 + __builtin_ctzll(b);
            b &= b - 1;
            const TPos x = c - 1;
            if (cover != 0 && x > last + 1)
                row.template emit<EvenOdd>(last + 1, static_cast<TArea>(cover * 512), x - (last + 1));
            const gray_dense_cell cell = cells[c];
            cells[c] = {0, 0};
            cover += cell.cover;
            const TArea a = static_cast<TArea>(cover * 512 - static_cast<uint64_t>(static_cast<int64_t>(cell.area)));
            if (a != 0 && x >= 0)
                row.template emit<EvenOdd>(x, a, 1);
            last = x;
        } while (b);
    }
    if (cover != 0)
        row.template emit<EvenOdd>(last + 1, static_cast<TArea>(cover * 512), w.width - (last + 1));
}

// Row r of the dense grid for gray_row_lanes: the coverages of
// gray_sweep_dense_row, with each group of nearby cells taken column by
// column (gray_row_lanes::cells) and the columns between groups as runs
// of constant coverage.  The cells and bits read are cleared.
template <bool EvenOdd>
void gray_sweep_dense_lanes(const gray_worker& w, TPos r, gray_row_lanes& row)
{
    const gray_dense& d = *w.dense;
    const int64_t words = d.words;
    const TPos width = w.width;
    uint64_t* bits = d.bits + r * words;
    gray_dense_cell* cells = d.cells + r * d.stride;
    uint32_t cover = 0;
    TPos next = 0; // the first column not delivered
    for (int64_t k = 0; k < words; ++k) {
        uint64_t b = bits[k];
        if (!b)
            continue;
        bits[k] = 0;
        if (k == 0 && (b & 1)) {
            // Column -1 (everything left of the area) has no pixel.
            cover += cells[0].cover;
            cells[0] = {0, 0};
            b &= b - 1;
            if (!b)
                continue;
        }
        // Groups of cells at most LANE_CLUSTER apart, each bit smeared over
        // the positions above it up to the next group's.
        uint64_t near = b | b << 1;
        near |= near << 2;
        near |= near << 4;
        static_assert(LANE_CLUSTER == 8, "the smear");
        do {
            const int lo = __builtin_ctzll(b);
            const uint64_t above = ~(near >> lo); // 0 over the group's positions
            const int run = above ? __builtin_ctzll(above) : 64 - lo;
            const uint64_t group = lo + run >= 64 ? ~uint64_t(0) : (uint64_t(1) << (lo + run)) - 1;
            const int hi = 63 - __builtin_clzll(b & group);
            b &= ~group;
            const int64_t c0 = k * 64 + lo, c1 = k * 64 + hi;
            if (cover != 0 && c0 - 1 > next)
                row.emit<EvenOdd>(next, static_cast<TArea>(static_cast<uint64_t>(cover) << 9), c0 - 1 - next);
            row.cells<EvenOdd>(c0 - 1, cells + c0, c1 - c0 + 1, cover);
            next = c1;
        } while (b);
    }
    if (cover != 0 && width > next)
        row.emit<EvenOdd>(next, static_cast<TArea>(static_cast<uint64_t>(cover) << 9), width - next);
}

// The spans of the rows [r0, r1) of the row table (Dense: of the dense
// grid), then the buffer goes to the callback.
template <bool EvenOdd, bool Dense, bool Lanes = false>
void gray_sweep_rule(gray_worker& w, TPos r0, TPos r1)
{
    w.num_spans = 0;
    uint8_t lane[Lanes ? LANE_SIZE + LANE_SLACK : 1];
    for (TPos r = r0; r < r1; ++r) {
        if constexpr (Lanes) {
            gray_row_lanes row(w, gray_row_y(w, r), lane);
            gray_sweep_dense_lanes<EvenOdd>(w, r, row);
            row.close();
        } else if constexpr (Dense) {
            gray_row_spans<true> row(w, gray_row_y(w, r));
            gray_sweep_dense_row<EvenOdd>(w, r, row);
            row.close();
        } else {
            const gray_cell* c = w.rows[r];
            if (!c)
                continue;
            gray_row_spans<true> row(w, gray_row_y(w, r));
            gray_sweep_row<EvenOdd>(w, c, row);
            row.close();
        }
    }
    gray_flush_spans(w);
}

template <bool Dense>
void gray_sweep(gray_worker& w, TPos r0, TPos r1)
{
    const bool even_odd = w.outline.flags & SW_FT_OUTLINE_EVEN_ODD_FILL;
    if (Dense && w.lanes) {
        if (even_odd)
            gray_sweep_rule<true, true, true>(w, r0, r1);
        else
            gray_sweep_rule<false, true, true>(w, r0, r1);
    } else if (even_odd) {
        gray_sweep_rule<true, Dense>(w, r0, r1);
    } else {
        gray_sweep_rule<false, Dense>(w, r0, r1);
    }
}

void gray_sweep(gray_worker& w, TPos r0, TPos r1) { gray_sweep<false>(w, r0, r1); }
void gray_sweep(gray_worker& w) { gray_sweep<false>(w, 0, w.row_count); }
void gray_sweep_dense(gray_worker& w, TPos r0, TPos r1) { gray_sweep<true>(w, r0, r1); }

// The bits set in v, in a few shifts and one multiplication (the targets'
// baseline instruction sets have no instruction for it).
inline int64_t gray_bit_count(uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int64_t>((v * 0x0101010101010101u) >> 56);
}

// The cells of the rows [r0, r1) of the dense grid.
int64_t gray_dense_count(const gray_dense& d, TPos r0, TPos r1)
{
    int64_t n = 0;
    for (const uint64_t* b = d.bits + r0 * d.words; b < d.bits + r1 * d.words; ++b)
        n += gray_bit_count(*b);
    return n;
}

// ---------------------------------------------------------------------------
// Outlines of horizontal and vertical edges
//
// Rectangles are the most common fills of all, and the stroke of one is two
// nested ones.  Such outlines get their cells without the edge walk: the
// horizontal edges add nothing to any cell, and in each row every vertical
// edge adds to the cell of its column exactly what the walk adds, cover
// +-h and area +-h * 2 * fx, for the edge's height h in the row and its
// fraction fx.  A row's cells are the sums per column (the walk records a
// cell where an edge contributes; where two edges cancel in one cell, it
// may keep or drop the empty cell, which changes no span), swept by the
// sweep's own code.  Between the rows where an edge starts or ends, every
// row has the same cells, so those rows are swept once.  Bands, their order
// and the flushes of the span buffer stay those of the walk; an outline
// whose cells could overflow a band's pool takes the walk.
// ---------------------------------------------------------------------------

// Up to 32 vertical edges: a rectangle has 2, a stroked one 4, and the
// cells of a row are sorted by insertion, which stays cheap that far.
constexpr int RECTILINEAR_EDGES = 32;

int64_t gray_pool_capacity(int64_t pool_size, int64_t rows);

struct gray_vertical_edge {
    TPos x;          // 24.8
    TPos top, bottom; // 24.8, top < bottom
    TPos sign;       // +1 when the edge runs down (towards larger y)
};

struct gray_rectilinear {
    int count;
    gray_vertical_edge edges[RECTILINEAR_EDGES];
};

// Whether every edge of the outline (of on-curve points only) is
// horizontal or vertical, with few enough vertical ones; they are
// collected.
bool gray_find_rectilinear(const gray_worker& w, gray_rectilinear* r)
{
    const SW_FT_Outline& o = w.outline;
    if (o.point_count > 4 * RECTILINEAR_EDGES)
        return false;
    r->count = 0;
    int first = 0;
    for (int n = 0; n < o.contour_count; ++n) {
        const int last = o.contour_ends[n];
        for (int i = first; i <= last; ++i) {
            if ((o.tags[i] & 3) != SW_FT_CURVE_TAG_ON)
                return false;
            const SW_FT_Vector& pa = o.points[i];
            const SW_FT_Vector& pb = o.points[i < last ? i + 1 : first];
            const gray_vector a = w.clamp ? gray_load(pa) : gray_vector{pa.x, pa.y};
            const gray_vector b = w.clamp ? gray_load(pb) : gray_vector{pb.x, pb.y};
            if (a.y == b.y)
                continue;
            if (a.x != b.x || r->count == RECTILINEAR_EDGES)
                return false;
            gray_vertical_edge& e = r->edges[r->count++];
            e.x = upscale(a.x);
            e.sign = b.y > a.y ? 1 : -1;
            e.top = upscale(a.y < b.y ? a.y : b.y);
            e.bottom = upscale(a.y < b.y ? b.y : a.y);
        }
        first = last + 1;
    }
    return true;
}

// Column of an edge at 24.8 x relative to the area, as gray_set_cell
// clamps it.
inline TPos gray_cell_column(const gray_worker& w, TPos x)
{
    TPos ex = trunc_pixel(x);
    if (ex > w.max_x)
        ex = w.max_x;
    ex -= w.min_x;
    return ex < 0 ? -1 : ex;
}

using gray_rectilinear_row = gray_row_spans<false, 2 * RECTILINEAR_EDGES + 2>;

// The spans of row r (absolute), all of whose cells come from the edges.
template <bool EvenOdd>
void gray_rectilinear_spans(gray_worker& w, const gray_rectilinear& rl, TPos r, gray_rectilinear_row& row)
{
    gray_cell cells[RECTILINEAR_EDGES];
    int n = 0;
    const TPos row_top = r * ONE_PIXEL, row_bottom = row_top + ONE_PIXEL;
    for (int i = 0; i < rl.count; ++i) {
        const gray_vertical_edge& e = rl.edges[i];
        const TPos lo = e.top > row_top ? e.top : row_top;
        const TPos hi = e.bottom < row_bottom ? e.bottom : row_bottom;
        if (hi <= lo)
            continue;
        const TPos x = gray_cell_column(w, e.x);
        if (x >= w.width)
            continue; // right of the area: never recorded
        const TPos cover = e.sign * (hi - lo);
        const int64_t area = cover * 2 * frac_pixel(e.x);
        // Insert by column, adding to a cell of the same column.
        int at = n;
        while (at > 0 && cells[at - 1].x > x)
            --at;
        if (at > 0 && cells[at - 1].x == x) {
            cells[at - 1].cover += cover;
            cells[at - 1].area = area_add(cells[at - 1].area, area);
            continue;
        }
        for (int j = n; j > at; --j)
            cells[j] = cells[j - 1];
        cells[at] = {x, cover, area_add(0, area), nullptr};
        ++n;
    }
    if (n == 0)
        return;
    for (int i = 0; i + 1 < n; ++i)
        cells[i].next = &cells[i + 1];
    cells[n - 1].next = nullptr;
    gray_sweep_row<EvenOdd>(w, cells, row);
}

// Appends the spans of `row` for each of the rows [r0, r1).  Rows differ in
// y, and a row's own spans are merged already, so nothing merges here.
template <typename Row>
void gray_append_rows(gray_worker& w, Row& row, TPos r0, TPos r1)
{
    if (!row.any || r0 >= r1)
        return;
    const int count = row.count;
    for (TPos r = r0; r < r1;) {
        // As many rows as the buffer holds whole go without a test per
        // span; a row that fills it is split across the flush as usual.
        const TPos fit = (SPAN_BUFFER - w.num_spans) / count;
        const TPos end = r1 - r < fit ? r1 : r + fit;
        SW_FT_Span* out = w.spans + w.num_spans;
        for (; r < end; ++r) {
            const int16_t y = static_cast<int16_t>(gray_row_y(w, r - w.min_y));
            for (int i = 0; i < count; ++i, ++out) {
                *out = row.own[i];
                out->y = y;
            }
        }
        w.num_spans = static_cast<int32_t>(out - w.spans);
        if (r == r1)
            break;
        const int16_t y = static_cast<int16_t>(gray_row_y(w, r - w.min_y));
        for (int i = 0; i < count; ++i) {
            if (w.num_spans == SPAN_BUFFER)
                gray_flush_spans(w);
            SW_FT_Span& span = w.spans[w.num_spans++];
            span = row.own[i];
            span.y = y;
        }
        ++r;
    }
    row.y = gray_row_y(w, r0 - w.min_y);
    row.close();
    row.y = gray_row_y(w, r1 - 1 - w.min_y);
    row.close();
}

template <bool EvenOdd>
void gray_render_rectilinear(gray_worker& w, const gray_rectilinear& rl, TPos y0, const TPos* band_ends, int bands)
{
    // The rows where an edge starts or ends a partial or a whole row:
    // between two of them every row has the same cells.
    TPos breaks[4 * RECTILINEAR_EDGES];
    int nb = 0;
    for (int i = 0; i < rl.count; ++i) {
        const gray_vertical_edge& e = rl.edges[i];
        const TPos candidates[4] = {e.top >> PIXEL_BITS, (e.top + ONE_PIXEL - 1) >> PIXEL_BITS,
                                    e.bottom >> PIXEL_BITS, (e.bottom + ONE_PIXEL - 1) >> PIXEL_BITS};
        for (TPos c : candidates) {
            int at = nb;
            while (at > 0 && breaks[at - 1] > c)
                --at;
            if (at > 0 && breaks[at - 1] == c)
                continue;
            for (int j = nb; j > at; --j)
                breaks[j] = breaks[j - 1];
            breaks[at] = c;
            ++nb;
        }
    }

    TPos r = y0;
    int next_break = 0;
    for (int k = 0; k < bands; ++k) {
        const TPos end = band_ends[k];
        w.num_spans = 0;
        w.min_y = r;
        while (r < end) {
            while (next_break < nb && breaks[next_break] <= r)
                ++next_break;
            const TPos stop_at = next_break < nb && breaks[next_break] < end ? breaks[next_break] : end;
            gray_rectilinear_row row(w, 0);
            gray_rectilinear_spans<EvenOdd>(w, rl, r, row);
            gray_append_rows(w, row, r, stop_at);
            r = stop_at;
        }
        gray_flush_spans(w);
    }
}

// Renders the rows from y0 on in `bands` bands (ending at band_ends) if the
// outline is made of horizontal and vertical edges and no band's pool
// could overflow with their cells.
bool gray_try_rectilinear(gray_worker& w, TPos y0, const TPos* band_ends, int bands)
{
    if (!SHORTCUTS)
        return false;
    gray_rectilinear rl;
    if (!gray_find_rectilinear(w, &rl) || rl.count == 0)
        return false;
    TPos start = y0;
    for (int k = 0; k < bands; ++k) {
        const int64_t rows = band_ends[k] - start;
        const int64_t capacity = gray_pool_capacity(POOL_SIZE, rows);
        if (capacity < 2 || rl.count * rows > capacity)
            return false;
        start = band_ends[k];
    }
    if (w.outline.flags & SW_FT_OUTLINE_EVEN_ODD_FILL)
        gray_render_rectilinear<true>(w, rl, y0, band_ends, bands);
    else
        gray_render_rectilinear<false>(w, rl, y0, band_ends, bands);
    return true;
}


// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

// The contour ends well formed (the counts are positive here), and the
// arrays the decomposition reads there.
bool gray_outline_valid(const SW_FT_Outline& outline)
{
    return outline.points && outline.tags && zeltra_outline_well_formed(outline);
}

inline TPos clamp_span(SW_FT_Pos v)
{
    int64_t w = v;
    return w < SPAN_MIN ? SPAN_MIN : w > SPAN_MAX ? SPAN_MAX : w;
}

void gray_report_box(const gray_worker& w, SW_FT_BboxFunc bbox_func, void* user)
{
    if (!bbox_func)
        return;
    const gray_span_box& b = w.span_box;
    if (b.min_x > b.max_x || b.min_y > b.max_y)
        bbox_func(0, 0, 0, 0, user);
    else
        bbox_func(b.min_x, b.min_y, b.max_x - b.min_x, b.max_y - b.min_y + 1, user);
}

// Cell memory of the render call: the stack pool, and a heap block for the
// rare row whose cells do not fit it.
struct gray_heap_pool {
    void* data = nullptr;
    int64_t size = 0;
    ~gray_heap_pool() { free(data); }

    bool grow()
    {
        int64_t wanted = size > 0 ? size * 2 : POOL_SIZE * 2;
        if (wanted > INT32_MAX || static_cast<uint64_t>(wanted) > SIZE_MAX)
            return false;
        free(data);
        data = malloc(static_cast<size_t>(wanted));
        size = data ? wanted : 0;
        return data != nullptr;
    }
};

// Where the cells of a band of `rows` rows start in a pool of pool_size
// bytes, after the row table rounded up to whole cell slots, and how many
// fit behind it; 0 cells when fewer than two fit.
struct gray_pool_layout {
    int64_t row_bytes;
    int64_t cells;
};

gray_pool_layout gray_layout_of(int64_t pool_size, int64_t rows)
{
    if (rows > pool_size)
        return {0, 0};
    int64_t row_bytes = rows * static_cast<int64_t>(sizeof(gray_cell*));
    row_bytes = (row_bytes + CELL_SLOT - 1) / CELL_SLOT * CELL_SLOT;
    const int64_t end = pool_size / CELL_SLOT * CELL_SLOT;
    if (row_bytes >= end || (end - row_bytes) / CELL_SLOT < 2)
        return {0, 0};
    return {row_bytes, (end - row_bytes) / CELL_SLOT};
}

// The cells a band of `rows` rows can hold in a pool of pool_size bytes (0
// when it cannot be laid out there).
int64_t gray_pool_capacity(int64_t pool_size, int64_t rows) { return gray_layout_of(pool_size, rows).cells; }

// Lays the row table and the cells of the band [b0, b1) out in the pool;
// false when fewer than two cells fit.
bool gray_layout_band(gray_worker& w, void* pool, int64_t pool_size, TPos b0, TPos b1)
{
    const int64_t rows = b1 - b0;
    const gray_pool_layout layout = gray_layout_of(pool_size, rows);
    if (layout.cells == 0)
        return false;
    w.rows = static_cast<gray_cell**>(pool);
    w.cells = reinterpret_cast<gray_cell*>(static_cast<unsigned char*>(pool) + layout.row_bytes);
    w.max_cells = layout.cells;
    for (int64_t i = 0; i < rows; ++i)
        w.rows[i] = nullptr;
    // Rows index the hints modulo ROW_HINTS: a band of fewer rows uses
    // only its own.
    const int64_t hints = rows < ROW_HINTS ? rows : ROW_HINTS;
    for (int64_t i = 0; i < hints; ++i)
        w.hints[i].row = -1;
    w.use_band_hints();
    w.num_cells = 0;
    w.invalid = 1;
    w.min_y = b0;
    w.max_y = b1;
    w.height = rows;
    w.row_count = rows;
    return true;
}

// What an attempt at a band gave.
enum gray_attempt { gray_rendered, gray_overflowed, gray_stop, gray_switch };

// The rows [b0, b1): split in halves while their cells overflow the stack
// pool, the upper half first so that spans keep their row order, and a
// single row that still overflows again on a heap pool that doubles until
// it fits.  attempt(lo, hi, pool, pool_size) renders one band or reports
// that it overflowed.  gray_rendered when the rows are done, gray_stop when
// rendering must stop (a malformed contour, or no memory for a pool);
// gray_switch passes on an attempt's request to render the rest another
// way, which only a first attempt makes.
template <typename Attempt>
gray_attempt gray_band_schedule(TPos b0, TPos b1, void* stack_pool, gray_heap_pool& heap_pool, Attempt attempt)
{
    TPos stack[BAND_STACK_SIZE][2];
    int top = 0;
    stack[0][0] = b0;
    stack[0][1] = b1;
    bool on_heap = false; // the band on top is being retried on the heap pool
    while (top >= 0) {
        const TPos lo = stack[top][0], hi = stack[top][1];
        const gray_attempt result = on_heap ? attempt(lo, hi, heap_pool.data, heap_pool.size)
                                            : attempt(lo, hi, stack_pool, POOL_SIZE);
        if (result == gray_rendered) {
            top--;
            on_heap = false;
            continue;
        }
        if (result != gray_overflowed)
            return result;
        const TPos mid = lo + ((hi - lo) >> 1);
        if (mid == lo) {
            if ((on_heap || heap_pool.size == 0) && !heap_pool.grow())
                return gray_stop;
            on_heap = true;
            continue;
        }
        if (top + 1 >= BAND_STACK_SIZE)
            return gray_stop;
        stack[top][0] = mid;
        stack[top + 1][0] = lo;
        stack[top + 1][1] = mid;
        top++;
    }
    return gray_rendered;
}

// Renders the band [b0, b1) by decomposing the outline for each attempt.
// With may_switch, a first attempt that overflows asks for gray_switch
// before anything is delivered.
gray_attempt gray_render_band(gray_worker& w, TPos b0, TPos b1, void* stack_pool, gray_heap_pool& heap_pool,
                              bool may_switch)
{
    bool first = true;
    return gray_band_schedule(b0, b1, stack_pool, heap_pool, [&](TPos lo, TPos hi, void* pool, int64_t size) {
        const bool was_first = first;
        first = false;
        if (!gray_layout_band(w, pool, size, lo, hi))
            return gray_overflowed;
        const int result = gray_convert_glyph_inner(w);
        if (result == 0) {
            if (w.num_cells > 0)
                gray_sweep(w);
            return gray_rendered;
        }
        if (result != -4)
            return gray_stop;
        return was_first && may_switch ? gray_switch : gray_overflowed;
    });
}

// Renders the bands from b_from on, of which band_ends[k .. bands) end,
// from one decomposition of the outline into unlimited cell storage: the
// cells of a row do not depend on the band that records them (edges are
// walked alike inside every band, and nothing is recorded outside it), so
// the counts per row tell which band attempts would overflow, and the
// schedule of bands, halves and flushes of the one-band-at-a-time render is
// replayed with the cells at hand.  -1 (nothing delivered) when the outline
// has a malformed contour or memory runs out; else 1, or 0 when rendering
// must stop as the band schedule decides.
int gray_render_once(gray_worker& w, TPos b_from, const TPos* band_ends, int k, int bands, void* stack_pool,
                     gray_heap_pool& heap_pool)
{
    if (!w.contour_rows.found)
        gray_find_contour_rows(w);
    if (!w.contour_rows.usable)
        return -1;
    const TPos area_end = band_ends[bands - 1];
    const int64_t rows = area_end - b_from;
    gray_cell_store store(w.kept);
    store.rows = static_cast<gray_cell**>(calloc(static_cast<size_t>(rows), sizeof(gray_cell*)));
    store.counts = static_cast<int64_t*>(malloc(static_cast<size_t>(rows + 1) * sizeof(int64_t)));
    if (!store.rows || !store.counts)
        return -1;

    w.store = &store;
    w.rows = store.rows;
    w.row_count = rows;
    w.cells = nullptr;
    w.num_cells = 0;
    w.max_cells = 0;
    // A hint for every row: no row takes another's.
    TPos hint_rows = 1;
    while (hint_rows < rows)
        hint_rows *= 2;
    gray_row_hint* hints = static_cast<gray_row_hint*>(malloc(static_cast<size_t>(hint_rows) * sizeof(gray_row_hint)));
    if (!hints)
        return -1;
    struct hint_scope {
        gray_row_hint* p;
        ~hint_scope() { free(p); }
    } hint_owner{hints};
    for (TPos i = 0; i < hint_rows; ++i)
        hints[i].row = -1;
    w.hint_table = hints;
    w.hint_mask = hint_rows - 1;
    w.invalid = 1;
    w.min_y = b_from;
    w.max_y = area_end;
    w.height = rows;
    const int result = gray_convert_glyph_inner(w);
    w.store = nullptr;
    w.use_band_hints();
    if (result != 0)
        return -1;

    // Every row has a hint of its own, which counted the row's cells (a
    // row's first cell sets its hint).
    store.counts[0] = 0;
    for (int64_t r = 0; r < rows; ++r)
        store.counts[r + 1] = store.counts[r] + (hints[r].row == r ? hints[r].cells : 0);

    TPos band_start = b_from;
    for (; k < bands; ++k) {
        const gray_attempt done = gray_band_schedule(
            band_start, band_ends[k], stack_pool, heap_pool, [&](TPos lo, TPos hi, void*, int64_t size) {
                const int64_t cells = store.counts[hi - b_from] - store.counts[lo - b_from];
                const int64_t capacity = gray_pool_capacity(size, hi - lo);
                if (capacity == 0 || cells > capacity)
                    return gray_overflowed;
                if (cells > 0)
                    gray_sweep(w, lo - b_from, hi - b_from);
                return gray_rendered;
            });
        if (done != gray_rendered)
            return 0;
        band_start = band_ends[k];
    }
    return 1;
}

template <bool Clamp>
bool gray_polygon_longer(const SW_FT_Outline& o, int64_t limit);

// A grid larger than this (a quarter of the second-level cache of most
// processors) is worth its memory only for a shape with cells in one in
// DENSE_SHARE of its places at least: the cells of a few long edges across
// it are scattered over far more memory than row lists take.
constexpr int64_t DENSE_SMALL = int64_t(1) << 17;
constexpr int64_t DENSE_SHARE = 64;

// Dense grids (gray_dense) come from the keeper of a canvas, up to this
// size, else from the stack pool: 1 MiB holds a band of 64 rows (85 on the
// 32-bit targets) of up to about 2000 (1500) columns, or every row of a
// shape 256 pixels across.  A band that does not fit renders from row
// lists.
constexpr int64_t DENSE_LIMIT = int64_t(1) << 20;

// The keeper's grid, at least `bytes` long; null when memory runs out.  A
// new one is all zeros.
void* gray_dense_block(gray_kept_blocks* kept, int64_t bytes)
{
    if (kept->dense_bytes < bytes) {
        free(kept->dense);
        int64_t size = 2 * kept->dense_bytes;
        size = size < bytes ? bytes : size > DENSE_LIMIT ? DENSE_LIMIT : size;
        kept->dense = calloc(static_cast<size_t>(size), 1);
        kept->dense_bytes = kept->dense ? size : 0;
    }
    return kept->dense;
}

// Empties the grid after a decomposition that is not swept.
void gray_dense_clear(gray_dense& d)
{
    for (int64_t i = 0; i < d.rows * d.words; ++i) {
        for (uint64_t b = d.bits[i]; b; b &= b - 1)
            d.cells[(i / d.words) * d.stride + (i % d.words) * 64 + __builtin_ctzll(b)] = {0, 0};
        d.bits[i] = 0;
    }
}

// Renders the bands from k on (the first starting at b_from), as many as
// one dense grid holds, from one decomposition of the outline: as in
// gray_render_once, the cells of a row do not depend on the band that
// records them, so the schedule of band attempts, halves and flushes of
// the row lists is replayed with the cells at hand (a band attempt
// overflows when the band has more cells than the lists' pool holds).
// Returns the bands rendered: 0 when the first does not fit a grid (or the
// outline is too sparse for a large one), or the outline has a line that
// the decomposition cuts by band, and nothing was delivered.  *stop is set when rendering must stop (a malformed contour,
// or no memory as the band schedule decides).
int gray_render_dense(gray_worker& w, TPos b_from, const TPos* band_ends, int k, int bands, void* stack_pool,
                      gray_heap_pool& heap_pool, bool* stop)
{
    const int64_t stride = w.width + 1;
    const int64_t limit = w.kept ? DENSE_LIMIT : POOL_SIZE;
    int end = k;
    while (end < bands && gray_dense_bytes(band_ends[end] - b_from, stride) <= limit)
        ++end;
    if (end == k)
        return 0;
    gray_dense d;
    d.rows = band_ends[end - 1] - b_from;
    d.stride = stride;
    d.words = (stride + 63) / 64;
    const int64_t bytes = gray_dense_bytes(d.rows, stride);
    // The outline's polygon estimates its cells (see gray_polygon_longer),
    // the run's share of them by rows.
    if (bytes > DENSE_SMALL) {
        const int64_t cells = d.rows * stride / DENSE_SHARE * ((band_ends[bands - 1] - b_from) / d.rows);
        const int64_t limit = cells * ONE_PIXEL / 4; // in 26.6 units
        if (!(w.clamp ? gray_polygon_longer<true>(w.outline, limit) : gray_polygon_longer<false>(w.outline, limit)))
            return 0;
    }
    // The keeper's grid is all zeros already; the stack pool is cleared.
    void* data = w.kept ? gray_dense_block(w.kept, bytes) : nullptr;
    if (!data && bytes <= POOL_SIZE) {
        data = stack_pool;
        memset(data, 0, static_cast<size_t>(bytes));
    }
    if (!data)
        return 0;
    d.cells = static_cast<gray_dense_cell*>(data);
    d.bits = reinterpret_cast<uint64_t*>(d.cells + d.rows * stride);

    w.dense = &d;
    w.min_y = b_from;
    w.max_y = band_ends[end - 1];
    w.height = d.rows;
    w.num_cells = 0;
    w.invalid = 1;
    const int result = gray_convert_glyph_inner(w);
    if (result != 0) {
        gray_dense_clear(d);
        w.dense = nullptr;
        *stop = result != -4;
        return 0;
    }
    TPos band_start = b_from;
    int k_done = k;
    for (; k_done < end; ++k_done) {
        const gray_attempt done = gray_band_schedule(
            band_start, band_ends[k_done], stack_pool, heap_pool, [&](TPos lo, TPos hi, void*, int64_t size) {
                const int64_t capacity = gray_pool_capacity(size, hi - lo);
                if (capacity == 0 ||
                    (w.num_cells > capacity && gray_dense_count(d, lo - b_from, hi - b_from) > capacity))
                    return gray_overflowed;
                gray_sweep_dense(w, lo - b_from, hi - b_from);
                return gray_rendered;
            });
        if (done != gray_rendered) {
            gray_dense_clear(d);
            *stop = true;
            break;
        }
        band_start = band_ends[k_done];
    }
    w.dense = nullptr;
    return k_done - k;
}

// Whether the cells of the rows [b0, b1), the first band of an area of
// `height` rows, are likely to overflow the stack pool.  An edge records at
// most one cell per row and per column it crosses, and a curve stays within
// its control polygon, so the length of the outline's polygon, |dx| + |dy|
// in pixels, estimates its cells; the first band is taken to get its share
// of them by rows.  Only speed depends on the answer.
template <bool Clamp>
bool gray_polygon_longer(const SW_FT_Outline& o, int64_t limit)
{
    auto load = [&o](int i) {
        const SW_FT_Vector& p = o.points[i];
        return Clamp ? gray_load(p) : gray_vector{p.x, p.y};
    };
    // Fewer than 2^31 terms below 2^33 each: the sum fits 64 bits
    // unsigned, checked once per contour.
    uint64_t sum = 0;
    int first = 0;
    for (int n = 0; n < o.contour_count; ++n) {
        const int last = o.contour_ends[n];
        gray_vector prev = load(last);
        for (int i = first; i <= last; ++i) {
            const gray_vector p = load(i);
            sum += static_cast<uint64_t>(abs64(p.x - prev.x) + abs64(p.y - prev.y));
            prev = p;
        }
        if (sum > static_cast<uint64_t>(limit))
            return true;
        first = last + 1;
    }
    return false;
}

bool gray_first_band_overflows(const gray_worker& w, TPos b0, TPos b1, TPos height)
{
    const int64_t rows = b1 - b0;
    const int64_t capacity = gray_pool_capacity(POOL_SIZE, rows);
    if (capacity < 2)
        return false;
    const int64_t limit = capacity * (height / rows) * ONE_PIXEL / 4; // in 26.6 units
    return w.clamp ? gray_polygon_longer<true>(w.outline, limit) : gray_polygon_longer<false>(w.outline, limit);
}

// Renders the bands from k on (the first starting at b_from, `height` rows
// in all) from row lists, band by band.
void gray_render_lists(gray_worker& w, TPos b_from, const TPos* band_ends, int k, int bands, TPos height,
                       void* stack_pool, gray_heap_pool& heap_pool)
{
    TPos band_start = b_from;
    // A band whose cells overflow the pool at the first attempt would be
    // decomposed again for every half: the rest is decomposed once.
    bool may_switch = SHORTCUTS;
    // An outline whose first band is all but sure to overflow is
    // decomposed once straight away, as it would be after the attempt.
    if (may_switch && gray_first_band_overflows(w, b_from, band_ends[k], height)) {
        if (gray_render_once(w, b_from, band_ends, k, bands, stack_pool, heap_pool) >= 0)
            return;
        may_switch = false;
    }
    for (; k < bands; ++k) {
        gray_attempt done = gray_render_band(w, band_start, band_ends[k], stack_pool, heap_pool, may_switch);
        if (done == gray_switch) {
            if (gray_render_once(w, band_start, band_ends, k, bands, stack_pool, heap_pool) >= 0)
                return;
            may_switch = false;
            done = gray_render_band(w, band_start, band_ends[k], stack_pool, heap_pool, false);
        }
        if (done != gray_rendered)
            return;
        band_start = band_ends[k];
    }
}

// The handle raster_new hands out: renders ignore it, so one constant
// object serves every caller and nothing is written.
const unsigned char gray_raster_handle = 0;

int gray_raster_new(SW_FT_Raster* raster_out)
{
    if (!raster_out)
        return -1;
    *raster_out = reinterpret_cast<SW_FT_Raster>(const_cast<unsigned char*>(&gray_raster_handle));
    return 0;
}

void gray_raster_reset(SW_FT_Raster, unsigned char*, unsigned long) {}

void gray_raster_done(SW_FT_Raster) {}

int gray_render(const SW_FT_Raster_Params* params, gray_kept_blocks* kept, const gray_coverage_rows* lanes = nullptr)
{
    if (!params || !params->source)
        return -1;
    const SW_FT_Outline& outline = *static_cast<const SW_FT_Outline*>(params->source);
    if (outline.point_count == 0 || outline.contour_count <= 0)
        return 0;
    if (!gray_outline_valid(outline))
        return -1;
    if (!(params->flags & SW_FT_RASTER_FLAG_AA))
        return -2;

    // The worker is large (span buffer, curve stack, tables); init sets
    // what is read before it is written.  The pool is raw storage.
    gray_worker w;
    w.init(outline, *params, kept);
    w.lanes = params->span_func ? lanes : nullptr; // its long runs go to the callback
    alignas(gray_cell) unsigned char stack_pool[POOL_SIZE];
    gray_heap_pool heap_pool;

    gray_vector clip_min = {SPAN_MIN, SPAN_MIN}, clip_max = {SPAN_MAX, SPAN_MAX};
    if (params->flags & SW_FT_RASTER_FLAG_CLIP) {
        const SW_FT_BBox& c = params->clip_box;
        clip_min = {clamp_span(c.xMin), clamp_span(c.yMin)};
        clip_max = {clamp_span(c.xMax), clamp_span(c.yMax)};
    }

    // Control box in whole pixels.
    TPos x_min = INT64_MAX, y_min = INT64_MAX, x_max = INT64_MIN, y_max = INT64_MIN;
    for (int i = 0; i < outline.point_count; ++i) {
        const TPos x = outline.points[i].x, y = outline.points[i].y;
        x_min = x < x_min ? x : x_min;
        x_max = x > x_max ? x : x_max;
        y_min = y < y_min ? y : y_min;
        y_max = y > y_max ? y : y_max;
    }
    // Points are clamped as they are read only if some need it.
    w.clamp = x_min < COORD_MIN || y_min < COORD_MIN || x_max > COORD_MAX || y_max > COORD_MAX;
    x_min = clamp_coord(x_min) >> 6;
    y_min = clamp_coord(y_min) >> 6;
    x_max = (clamp_coord(x_max) + 63) >> 6;
    y_max = (clamp_coord(y_max) + 63) >> 6;

    if (x_max <= clip_min.x || x_min >= clip_max.x || y_max <= clip_min.y || y_min >= clip_max.y) {
        gray_report_box(w, params->bbox_func, params->user);
        return 1;
    }
    w.min_x = x_min > clip_min.x ? x_min : clip_min.x;
    w.max_x = x_max < clip_max.x ? x_max : clip_max.x;
    const TPos area_min_y = y_min > clip_min.y ? y_min : clip_min.y;
    const TPos area_max_y = y_max < clip_max.y ? y_max : clip_max.y;
    w.width = w.max_x - w.min_x;
    const TPos height = area_max_y - area_min_y;
    // Only an inverted clip box leaves nothing here.
    if (w.width <= 0 || height <= 0) {
        gray_report_box(w, params->bbox_func, params->user);
        return 1;
    }

    TPos bands = height / BAND_SIZE;
    if (bands == 0)
        bands = 1;
    if (bands > MAX_BANDS - 1)
        bands = MAX_BANDS;
    TPos band_ends[MAX_BANDS];
    TPos band_start = area_min_y;
    for (TPos k = 0; k < bands; ++k) {
        TPos band_end = band_start + BAND_SIZE;
        if (k == bands - 1 || band_end > area_max_y)
            band_end = area_max_y;
        band_ends[k] = band_end;
        band_start = band_end;
    }
    if (!gray_try_rectilinear(w, area_min_y, band_ends, static_cast<int>(bands))) {
        int k = 0;
        band_start = area_min_y;
        bool stop = false;
        // Runs of bands that fit a dense grid, then the rest from row lists.
        while (SHORTCUTS && !stop && k < bands) {
            const int n =
                gray_render_dense(w, band_start, band_ends, k, static_cast<int>(bands), stack_pool, heap_pool, &stop);
            if (n == 0)
                break;
            k += n;
            band_start = band_ends[k - 1];
        }
        if (!stop && k < bands)
            gray_render_lists(w, band_start, band_ends, k, static_cast<int>(bands), area_max_y - band_start,
                              stack_pool, heap_pool);
    }
    gray_report_box(w, params->bbox_func, params->user);
    return 1;
}

// The function table's renders keep no blocks.
int gray_raster_render(SW_FT_Raster, const SW_FT_Raster_Params* params) { return gray_render(params, nullptr); }

} // namespace

int gray_raster_render_kept(const SW_FT_Raster_Params* params, gray_kept_blocks* kept)
{
    return gray_render(params, kept);
}

int gray_raster_render_rows(const SW_FT_Raster_Params* params, gray_kept_blocks* kept,
                            const gray_coverage_rows* rows)
{
    return gray_render(params, kept, rows);
}

void gray_kept_blocks_release(gray_kept_blocks* kept)
{
    gray_free_blocks(static_cast<gray_cell_store::block*>(kept->head));
    kept->head = nullptr;
    free(kept->dense);
    kept->dense = nullptr;
    kept->dense_bytes = 0;
}

ZELTRA_EXPORTED_OBJECT const SW_FT_Raster_Funcs sw_ft_grays_raster = {
    gray_raster_new,
    gray_raster_reset,
    gray_raster_render,
    gray_raster_done,
};

ZELTRA_VARIANT_END
