// zeltra-file.cpp - opening the files a caller names.
//
// File names are UTF-8 on every target.  The C runtime of Windows reads a
// narrow name in the ANSI code page, where most letters beyond ASCII have
// no code at all, so there the name is converted to UTF-16 and opened with
// the wide-character call.  Elsewhere the bytes go to the system as they are.
#include "zeltra-private.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

FILE* zeltra_file_open(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
#if defined(_WIN32)
    wchar_t wide_mode[8];
    size_t i = 0;
    for (; mode[i] && i + 1 < sizeof wide_mode / sizeof *wide_mode; ++i)
        wide_mode[i] = static_cast<unsigned char>(mode[i]); // modes are ASCII
    wide_mode[i] = 0;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0)
        return nullptr; // not UTF-8
    auto* wide = static_cast<wchar_t*>(malloc(static_cast<size_t>(length) * sizeof(wchar_t)));
    if (!wide)
        return nullptr;
    FILE* file = nullptr;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, length) == length)
        file = _wfopen(wide, wide_mode);
    free(wide);
    return file;
#else
    return fopen(name, mode);
#endif
}

unsigned char* zeltra_file_read(const char* name, int32_t* size)
{
    FILE* file = zeltra_file_open(name, "rb");
    if (!file)
        return nullptr;
    unsigned char* bytes = nullptr;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    // The size is kept as a signed 32-bit count.
    bool ok = length >= 0 && length <= INT32_MAX && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes = static_cast<unsigned char*>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
        ok = bytes && fread(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    }
    fclose(file);
    if (!ok) {
        free(bytes);
        return nullptr;
    }
    *size = static_cast<int32_t>(length);
    return bytes;
}
