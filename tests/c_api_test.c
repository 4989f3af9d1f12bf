/* The public headers are valid C11 and the library's names unmangled. */
#include "zeltra.h"
#include "sw_ft.h"

#include <stdio.h>

/* Calls the surface, matrix, rectangle and path functions from plain C and compares the results
   with values worked out by hand. main runs its blocks in order, each with objects of its own. A
   failed comparison is printed by check and counted here without stopping the run, so the final
   count decides both the last line printed and the exit status. */
static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok) {
        printf("%s\n", what);
        ++failures;
    }
}

int main(void)
{
    zeltra_surface_t* surface = zeltra_surface_create(4, 4);
    check(surface && zeltra_surface_get_stride(surface) == 16, "surface");
    zeltra_surface_destroy(surface);

    {
        zeltra_matrix_t m;
        double x = 0, y = 0;
        zeltra_matrix_init_identity(&m);
        zeltra_matrix_translate(&m, 10, 0);
        zeltra_matrix_scale(&m, 2, 2);
        zeltra_matrix_map(&m, 1, 0, &x, &y);
        /* The later call acts on the point first: 1 is scaled to 2, then moved by 10 to 12. The
           other order would give 22. */
        check(x == 12 && y == 0, "translate then scale maps (1, 0) to (12, 0)");
        check(zeltra_matrix_invert(&m) == 1, "invert");
        zeltra_matrix_map(&m, 12, 0, &x, &y);
        check(x == 1 && y == 0, "the inverse maps (12, 0) back to (1, 0)");
    }
    {
        zeltra_rect_t a, b;
        zeltra_rect_init(&a, 0, 0, 10, 10);
        zeltra_rect_init(&b, 20, 20, 5, 5);
        zeltra_rect_intersect(&a, &b);
        /* The left edge becomes max(0, 20) = 20 and the right edge min(10, 25) = 10, so the width
           is 10 - 20 = -10. */
        check(zeltra_rect_invalid(&a) && a.w == -10, "disjoint intersection");
    }
    {
        zeltra_path_t* path = zeltra_path_create();
        zeltra_path_t* flat;
        const zeltra_point_t* points;
        double x = -1, y = -1;
        zeltra_path_add_rect(path, 0, 0, 10, 20);
        check(zeltra_path_get_element_count(path) == 6 && zeltra_path_get_point_count(path) == 6,
              "a rectangle path has six elements and six points");
        points = zeltra_path_get_points(path);
        check(points[2].x == 10 && points[2].y == 20, "rectangle corner");
        check(zeltra_path_get_elements(path)[5] == zeltra_path_element_close, "rectangle close");
        zeltra_path_add_arc(path, 0, 0, 10, 0, 1.5707963267948966, 0);
        zeltra_path_get_current_point(path, &x, &y);
        check(x > -1e-14 && x < 1e-14 && y == 10, "the quarter arc ends at (0, 10)");
        flat = zeltra_path_clone_flat(path);
        check(zeltra_path_get_element_count(flat) == 6 + 1 + 8, "flattened rectangle and arc");
        zeltra_path_destroy(flat);
        /* The count is now 2, so path has to be destroyed twice. */
        check(zeltra_path_get_reference_count(zeltra_path_reference(path)) == 2, "reference");
        zeltra_path_destroy(path);
        zeltra_path_destroy(path);
    }
    printf("%s\n", failures ? "FAILED" : "ok");
    return failures != 0;
}
