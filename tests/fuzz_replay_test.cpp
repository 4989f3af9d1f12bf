// The fuzz harnesses' seed corpora and every input a fuzzer once crashed
// on, replayed on every target (the fuzzers themselves run on Linux
// x86-64 only).
#include "test_util.h"
#include "zeltra-private.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#define ZELTRA_FUZZ_NO_MAIN
// A macro reaches only the text after it, so both definitions must stay above the harness sources,
// which are compiled into this test as plain includes.
#define ZELTRA_FUZZ_FONT ZELTRA_TEST_FONTS "/truetype/dejavu/DejaVuSans.ttf"
#include "../fuzz/canvas.cpp"
#include "../fuzz/font.cpp"
#include "../fuzz/image.cpp"
#include "../fuzz/raster.cpp"
#include "../fuzz/svg.cpp"

namespace {

namespace fs = std::filesystem;

// fuzz/ beside tests/ (the test data folder is tests/data).
std::string fuzz_path(const std::string& name)
{
    // ZELTRA_TEST_DATA has to end in "/data" with no trailing slash, because five characters are
    // cut by length alone: /src/tests/data with "corpus/font" gives
    // /src/tests/../fuzz/corpus/font.
    std::string tests = ZELTRA_TEST_DATA;
    tests.resize(tests.size() - std::string("/data").size());
    return tests + "/../fuzz/" + name;
}

std::vector<std::string> inputs(const std::string& harness)
{
    std::vector<std::string> files;
    for (const char* folder : {"corpus/", "regressions/"}) {
        std::error_code error;
        // With the error code passed, a folder that can't be opened yields no entries instead of
        // throwing, so a harness may lack a regressions folder. The minimum count in replay
        // catches a corpus that has gone missing.
        for (const auto& entry : fs::directory_iterator(fuzz_path(folder + harness), error))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting makes each run replay the inputs in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> read_all(const std::string& name)
{
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // can't be opened reads as an empty vector.
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a harness over each of its inputs (at least `at_least` of them),
// which must all return 0; `also` sees the bytes of each.
void replay(const std::string& harness, size_t at_least, int (*run)(const uint8_t*, size_t),
            const std::function<void(const std::vector<uint8_t>&)>& also = nullptr)
{
    const std::vector<std::string> files = inputs(harness);
    // The minimum covers corpus and regressions together. A failed assertion returns from replay
    // only, so the calling test carries on with its next statement.
    ASSERT_GE(files.size(), at_least);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = read_all(file);
        EXPECT_EQ(run(bytes.data(), bytes.size()), 0);
        if (also)
            also(bytes);
    }
}

} // namespace

TEST(FuzzReplay, Font)
{
    replay("font", 9, zeltra_fuzz_font);
    // The real and hand-built seeds are fonts the library opens.
    for (const char* seed : {"dejavu-latin.ttf", "dejavu-av.ttf", "cantarell.otf", "microhei.ttf", "dejavu-pair.ttc",
                             "built-composite-kern.ttf", "built-format12.ttf", "built-cff.otf", "built-cid.otf"}) {
        SCOPED_TRACE(seed);
        zeltra_font_data_t* data = zeltra_font_data_load_from_file(fuzz_path(std::string("corpus/font/") + seed).c_str());
        ASSERT_NE(data, nullptr);
        const int faces = zeltra_font_data_face_count(data);
        EXPECT_GE(faces, 1);
        const unsigned char* b = data->data;
        for (int i = 0; i < faces; ++i) {
            // A collection starts with a 12-byte header followed by one big-endian 32-bit offset
            // per face, so face 1 has its offset at byte 16. A single font starts at 0.
            const int offset = faces > 1 ? int(font_harness::be32(b + 12 + 4 * i)) : 0;
            zeltra_font_face_t* face = zeltra_font_face_load_from_data(data, offset);
            ASSERT_NE(face, nullptr) << i;
            zeltra_path_t* path = zeltra_font_face_get_char_path(face, 'A');
            EXPECT_GT(zeltra_path_get_element_count(path), 0);
            zeltra_path_destroy(path);
            zeltra_font_face_destroy(face);
        }
        zeltra_font_data_destroy(data);
    }
}

TEST(FuzzReplay, Raster)
{
    replay("raster", 7, zeltra_fuzz_raster);
}

TEST(FuzzReplay, Canvas)
{
    replay("canvas", 12, zeltra_fuzz_canvas);
}

TEST(FuzzReplay, Svg)
{
    replay("svg", 40, zeltra_fuzz_svg);
}

TEST(FuzzReplay, Image)
{
    int decoded = 0;
    replay("image", 9, zeltra_fuzz_image, [&](const std::vector<uint8_t>& bytes) {
        // Both decoders try every input whatever its name says, so a null result is normal here
        // and simply isn't counted.
        for (auto load : {zeltra_surface_load_from_png_data, zeltra_surface_load_from_jpeg_data}) {
            zeltra_surface_t* s = load(bytes.data(), static_cast<int>(bytes.size()));
            decoded += s != nullptr;
            zeltra_surface_destroy(s);
        }
    });
    // This counts successful decodes rather than files, so seeds that stop decoding fail the test
    // even though the harness still returns 0 for them.
    EXPECT_GE(decoded, 20) << "the seeds are images the library reads";
}
