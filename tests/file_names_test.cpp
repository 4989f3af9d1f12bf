// File names are UTF-8 on every target, Windows included, where the
// narrow C calls would read them in the ANSI code page.  The files are
// made and read back here through std::filesystem, which uses the
// system's own wide names there.
#include "test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// été-Łódź-日本: letters of the ANSI code page, letters beyond it, and
// characters of more than two UTF-8 bytes.
const char kName[] = "\xC3\xA9t\xC3\xA9-\xC5\x81\xC3\xB3" "d\xC5\xBA-\xE6\x97\xA5\xE6\x9C\xAC";

std::vector<unsigned char> read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FileNames, ImageAndFontFilesOpenByTheirUtf8Names)
{
    zeltra_surface_t* surface = zeltra_surface_create(3, 2);
    zt::set_pixel(surface, 1, 1, 0x80402000u);
    const std::string plain = zt::out_path("utf8-reference.png");
    const std::string named = zt::out_path("utf8-") + kName + ".png";
    std::error_code error;
    fs::remove(fs::u8path(named), error);
    zeltra_surface_write_to_png(surface, plain.c_str());
    zeltra_surface_write_to_png(surface, named.c_str());
    zeltra_surface_destroy(surface);
    const std::vector<unsigned char> png = zt::read_file(plain);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(read_bytes(fs::u8path(named)), png);
    // Read back by the same name: the premultiplied pixel comes back whole.
    zeltra_surface_t* loaded = zeltra_surface_load_from_png(named.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(zeltra_surface_get_width(loaded), 3);
    EXPECT_EQ(zt::pixel(loaded, 1, 1), 0x80402000u);
    zeltra_surface_destroy(loaded);
    // A JPEG file copied to such a name.
    const std::string jpeg = zt::out_path("utf8-") + kName + ".jpg";
    fs::remove(fs::u8path(jpeg), error);
    ASSERT_TRUE(fs::copy_file(fs::u8path(std::string(ZELTRA_TEST_IMAGES) + "/odd_size.jpg"), fs::u8path(jpeg), error))
        << error.message();
    loaded = zeltra_surface_load_from_jpeg(jpeg.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(zeltra_surface_get_width(loaded), 13);
    zeltra_surface_destroy(loaded);

    const std::string font = std::string(ZELTRA_TEST_FONTS) + "/truetype/dejavu/DejaVuSans.ttf";
    const std::string copy = zt::out_path("utf8-") + kName + ".ttf";
    fs::remove(fs::u8path(copy), error);
    ASSERT_TRUE(fs::copy_file(fs::u8path(font), fs::u8path(copy), error)) << error.message();
    zeltra_font_data_t* data = zeltra_font_data_load_from_file(copy.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(zeltra_font_data_face_count(data), 1);
    zeltra_font_data_destroy(data);
    zeltra_font_face_t* face = zeltra_font_face_load_from_file(copy.c_str());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(zeltra_font_face_get_ascent(face), 1901);
    zeltra_font_face_destroy(face);
    zeltra_font_t* sized = zeltra_font_load_from_file(copy.c_str(), 12);
    EXPECT_NE(sized, nullptr);
    zeltra_font_destroy(sized);
}
