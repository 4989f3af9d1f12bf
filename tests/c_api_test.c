/* The public headers are valid C11 and the library's names unmangled. */
#include "zeltra.h"
#include "sw_ft.h"

#include <stdio.h>

int main(void)
{
    int failures = 0;
    zeltra_surface_t* surface = zeltra_surface_create(4, 4);

    if (!surface || zeltra_surface_get_stride(surface) != 16) {
        printf("surface\n");
        ++failures;
    }
    zeltra_surface_destroy(surface);
    printf("%s\n", failures ? "FAILED" : "ok");
    return failures != 0;
}
