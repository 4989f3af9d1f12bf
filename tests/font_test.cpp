// Font data, faces, sized fonts and text measurement, on real fonts.
#include "test_util.h"
#include "zeltra-font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kDejaVu = std::string(ZELTRA_TEST_FONTS) + "/truetype/dejavu/DejaVuSans.ttf";
// CFF outlines (OpenType 'OTTO'), package fonts-cantarell.
const std::string kCantarell = std::string(ZELTRA_TEST_FONTS) + "/opentype/cantarell/Cantarell-Regular.otf";
// A TrueType collection of two faces, package fonts-wqy-microhei.
const std::string kMicroHei = std::string(ZELTRA_TEST_FONTS) + "/truetype/wqy/wqy-microhei.ttc";

using zt::read_file;

// A malloc'ed copy, for the owning loaders.
unsigned char* malloc_copy(const std::vector<unsigned char>& bytes)
{
    auto* copy = static_cast<unsigned char*>(malloc(bytes.size()));
    memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
void put_be32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// SHA-256 of a path's element bytes followed by its points as doubles.
std::string path_hash(const zeltra_path_t* path)
{
    std::vector<unsigned char> bytes;
    const int ne = zeltra_path_get_element_count(path), np = zeltra_path_get_point_count(path);
    const zeltra_path_element_t* e = zeltra_path_get_elements(path);
    const zeltra_point_t* p = zeltra_path_get_points(path);
    bytes.insert(bytes.end(), e, e + ne);
    for (int i = 0; i < np; ++i) {
        const double v[2] = {p[i].x, p[i].y};
        const auto* b = reinterpret_cast<const unsigned char*>(v);
        bytes.insert(bytes.end(), b, b + sizeof(v));
    }
    return zt::sha256(bytes.data(), bytes.size());
}

std::vector<zeltra_point_t> points_of(const zeltra_path_t* path)
{
    const zeltra_point_t* p = zeltra_path_get_points(path);
    return std::vector<zeltra_point_t>(p, p + zeltra_path_get_point_count(path));
}

std::vector<zeltra_path_element_t> elements_of(const zeltra_path_t* path)
{
    const zeltra_path_element_t* e = zeltra_path_get_elements(path);
    return std::vector<zeltra_path_element_t>(e, e + zeltra_path_get_element_count(path));
}

using zt::expect_rect;

// DejaVu Sans, read once; every test opens its own faces over the bytes.
class DejaVu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        data_ = zeltra_font_data_load_from_file(kDejaVu.c_str());
        ASSERT_NE(data_, nullptr) << kDejaVu;
    }
    static void TearDownTestSuite()
    {
        zeltra_font_data_destroy(data_);
        data_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(data_, nullptr);
        face_ = zeltra_font_face_load_from_data(data_, 0);
        ASSERT_NE(face_, nullptr);
    }
    void TearDown() override { zeltra_font_face_destroy(face_); }

    // Codepoints held by the valid cache entries, by entry.
    std::vector<std::pair<int, int>> cached() const
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < 256; ++i)
            if (face_->glyphs[i].valid)
                out.push_back({i, face_->glyphs[i].codepoint});
        return out;
    }

    static zeltra_font_data_t* data_;
    zeltra_font_face_t* face_ = nullptr;
};

zeltra_font_data_t* DejaVu::data_ = nullptr;

// Glyph figures of DejaVu Sans (2048 units per em), read from its tables.
constexpr int kAdvanceA = 1401, kAdvanceB = 1405, kAdvanceSpace = 651, kAdvanceMissing = 1229;

} // namespace

TEST(FontData, LoadsFilesAndCountsFaces)
{
    EXPECT_EQ(zeltra_font_data_load_from_file(zt::out_path("no-such-font.ttf").c_str()), nullptr);
    EXPECT_EQ(zeltra_font_face_load_from_file(zt::out_path("no-such-font.ttf").c_str()), nullptr);
    EXPECT_EQ(zeltra_font_data_load_from_file(nullptr), nullptr);
    // A folder has no length to read (or cannot be opened at all).
    EXPECT_EQ(zeltra_font_data_load_from_file(ZELTRA_TEST_FONTS), nullptr);

    // A file that is no font loads as data (of its exact size) but holds no face.
    const std::string text = zt::out_path("not-a-font.txt");
    FILE* f = fopen(text.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("plainly not a font file\n", f);
    fclose(f);
    zeltra_font_data_t* data = zeltra_font_data_load_from_file(text.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->size, 24);
    EXPECT_EQ(data->owns_data, 1);
    EXPECT_EQ(memcmp(data->data, "plainly", 7), 0);
    EXPECT_EQ(zeltra_font_data_face_count(data), 0);
    EXPECT_EQ(zeltra_font_face_load_from_data(data, 0), nullptr);
    zeltra_font_data_destroy(data);
    EXPECT_EQ(zeltra_font_face_load_from_file(text.c_str()), nullptr);

    const struct { const std::string* file; int faces; } fonts[] = {
        {&kDejaVu, 1}, {&kCantarell, 1}, {&kMicroHei, 2}};
    for (const auto& font : fonts) {
        data = zeltra_font_data_load_from_file(font.file->c_str());
        ASSERT_NE(data, nullptr) << *font.file;
        EXPECT_EQ(zeltra_font_data_face_count(data), font.faces) << *font.file;
        EXPECT_EQ(zeltra_font_data_get_reference_count(data), 1);
        zeltra_font_data_destroy(data);
    }
    zt::expect_counted(nullptr, zeltra_font_data_reference, zeltra_font_data_destroy,
                       zeltra_font_data_get_reference_count);
}

// The face count reads only the bytes it was given.
TEST(FontData, FaceCountStaysInsideTheBytes)
{
    unsigned char header[16] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 20};
    const struct { int size; int faces; } cases[] = {
        {0, 0}, {3, 0}, {4, 0}, {11, 0}, // cut inside the collection header
        {12, 0}, {15, 0},                // two faces need 8 bytes of offsets
        {16, 0},
    };
    for (const auto& c : cases) {
        // Copies of exactly `size` bytes, so that ASan sees any read past them.
        unsigned char* bytes = static_cast<unsigned char*>(malloc(c.size > 0 ? c.size : 1));
        memcpy(bytes, header, c.size);
        zeltra_font_data_t* data = zeltra_font_data_load_from_memory(bytes, c.size, 1);
        EXPECT_EQ(zeltra_font_data_face_count(data), c.faces) << c.size;
        EXPECT_EQ(zeltra_font_face_load_from_data(data, 0), nullptr) << c.size;
        zeltra_font_data_destroy(data);
    }
    // One face whose offset fits is counted.
    header[11] = 1;
    zeltra_font_data_t* data = zeltra_font_data_load_from_memory(header, 16, 0);
    EXPECT_EQ(zeltra_font_data_face_count(data), 1);
    // A count that no file could hold (negative as a signed number).
    put_be32(header + 8, 0xFFFFFFFFu);
    EXPECT_EQ(zeltra_font_data_face_count(data), 0);
    zeltra_font_data_destroy(data);
    // A single font needs its 4-byte tag.
    unsigned char sfnt[4] = {0, 1, 0, 0};
    data = zeltra_font_data_load_from_memory(sfnt, 3, 0);
    EXPECT_EQ(zeltra_font_data_face_count(data), 0);
    zeltra_font_data_destroy(data);
    data = zeltra_font_data_load_from_memory(sfnt, 4, 0);
    EXPECT_EQ(zeltra_font_data_face_count(data), 1);
    EXPECT_EQ(zeltra_font_face_load_from_data(data, 0), nullptr); // no directory
    zeltra_font_data_destroy(data);
    data = zeltra_font_data_load_from_memory(nullptr, 100, 0);
    EXPECT_EQ(zeltra_font_data_face_count(data), 0);
    EXPECT_EQ(zeltra_font_face_load_from_data(data, 0), nullptr);
    zeltra_font_data_destroy(data);
}

// Faces hold their data, fonts their face; owned bytes go with the last holder.
TEST(FontData, OwnedBytesAreFreedWithTheLastHolder)
{
    const std::vector<unsigned char> bytes = read_file(kDejaVu);
    ASSERT_FALSE(bytes.empty());
    zeltra_font_data_t* data = zeltra_font_data_load_from_memory(malloc_copy(bytes), int(bytes.size()), 1);
    zeltra_font_face_t* a = zeltra_font_face_load_from_data(data, 0);
    zeltra_font_face_t* b = zeltra_font_face_load_from_data(data, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(zeltra_font_data_get_reference_count(data), 3);
    EXPECT_EQ(a->data, data);
    zeltra_font_data_destroy(data);
    zeltra_font_face_destroy(a);
    EXPECT_EQ(zeltra_font_data_get_reference_count(data), 1);
    EXPECT_EQ(zeltra_font_face_get_char_advance(b, 'A'), kAdvanceA); // the bytes are still there
    zeltra_font_face_destroy(b); // frees the data and its bytes (the leak checker watches)

    // A face loaded from memory is the only holder of its data.
    zeltra_font_face_t* face = zeltra_font_face_load_from_memory(malloc_copy(bytes), int(bytes.size()), 1);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(zeltra_font_data_get_reference_count(face->data), 1);
    EXPECT_EQ(face->data->owns_data, 1);
    zeltra_font_t* font = zeltra_font_load_from_face(face, 12);
    EXPECT_EQ(zeltra_font_face_get_reference_count(face), 2);
    zeltra_font_face_destroy(face);
    zeltra_font_set_face(font, face); // the face already held: no harm
    EXPECT_EQ(zeltra_font_face_get_reference_count(face), 1);
    EXPECT_EQ(zeltra_font_get_face(font), face);
    zeltra_font_destroy(font);

    // A failed load frees owned bytes at once; borrowed bytes are left alone.
    unsigned char* junk = static_cast<unsigned char*>(malloc(64));
    memset(junk, 0x5A, 64);
    EXPECT_EQ(zeltra_font_face_load_from_memory(junk, 64, 1), nullptr);
    EXPECT_EQ(zeltra_font_load_from_memory(malloc_copy(bytes), 100, 1, 12), nullptr);
    std::vector<unsigned char> borrowed(bytes.begin(), bytes.begin() + 100);
    EXPECT_EQ(zeltra_font_face_load_from_memory(borrowed.data(), 100, 0), nullptr);
    EXPECT_EQ(borrowed[0], bytes[0]);

    EXPECT_EQ(zeltra_font_load_from_face(nullptr, 12), nullptr);
    EXPECT_EQ(zeltra_font_load_from_data(nullptr, 0, 12), nullptr);
    EXPECT_EQ(zeltra_font_face_load_from_data(nullptr, 0), nullptr);
    zt::expect_counted(nullptr, zeltra_font_face_reference, zeltra_font_face_destroy,
                       zeltra_font_face_get_reference_count);
    zt::expect_counted(nullptr, zeltra_font_reference, zeltra_font_destroy, zeltra_font_get_reference_count);
}

// Table directories and the tables they list must lie inside the bytes.
TEST(FontData, RejectsDirectoriesAndTablesOutsideTheBytes)
{
    const std::vector<unsigned char> bytes = read_file(kDejaVu);
    ASSERT_GT(bytes.size(), 1000u);
    auto loads = [](std::vector<unsigned char> b, int offset = 0) {
        // An exact-size heap copy, so that ASan catches reads past the end.
        zeltra_font_data_t* data = zeltra_font_data_load_from_memory(malloc_copy(b), int(b.size()), 1);
        zeltra_font_face_t* face = zeltra_font_face_load_from_data(data, offset);
        zeltra_font_data_destroy(data);
        const bool ok = face != nullptr;
        zeltra_font_face_destroy(face);
        return ok;
    };
    EXPECT_TRUE(loads(bytes));
    const int tables = (bytes[4] << 8) | bytes[5];
    ASSERT_EQ(tables, 20);
    // Cut inside the directory, and just after it (the tables are missing).
    for (size_t size : {size_t(11), size_t(12 + 16 * 19), size_t(12 + 16 * 20)})
        EXPECT_FALSE(loads(std::vector<unsigned char>(bytes.begin(), bytes.begin() + size))) << size;
    // The last byte of the file belongs to a table.
    EXPECT_FALSE(loads(std::vector<unsigned char>(bytes.begin(), bytes.end() - 1)));
    for (int t = 0; t < tables; ++t) {
        unsigned char* record = nullptr;
        std::vector<unsigned char> b = bytes;
        record = b.data() + 12 + 16 * t;
        const uint32_t start = be32(record + 8), length = be32(record + 12);
        // One byte too long, and an offset whose sum with the length wraps.
        put_be32(record + 12, uint32_t(bytes.size()) - start + 1);
        EXPECT_FALSE(loads(b)) << "table " << t;
        put_be32(record + 12, length);
        put_be32(record + 8, 0xFFFFFFF0u);
        EXPECT_FALSE(loads(b)) << "table " << t;
    }
    // Offsets outside the bytes.
    for (int offset : {-1, -12, int(bytes.size()), int(bytes.size()) - 11, INT32_MAX})
        EXPECT_FALSE(loads(bytes, offset)) << offset;
}

TEST_F(DejaVu, MetricsAndScale)
{
    EXPECT_EQ(zeltra_font_face_get_ascent(face_), 1901);
    EXPECT_EQ(zeltra_font_face_get_descent(face_), -483);
    EXPECT_EQ(zeltra_font_face_get_line_gap(face_), 0);
    EXPECT_EQ(zeltra_font_face_get_leading(face_), 1901 + 483);
    zeltra_rect_t r;
    zeltra_font_face_get_extents(face_, &r);
    expect_rect(r, -2090, -948, 3673 + 2090, 2524 + 948);
    EXPECT_EQ(zeltra_font_face_get_style(face_), nullptr);
    EXPECT_EQ(zeltra_font_face_get_family(face_), nullptr);

    // size / units per em in single precision, widened.
    EXPECT_EQ(zeltra_font_face_get_scale(face_, 2048), 1.0);
    EXPECT_EQ(zeltra_font_face_get_scale(face_, 20), 0.009765625);
    EXPECT_EQ(zeltra_font_face_get_scale(face_, 10), double(10.0f / 2048));
    EXPECT_EQ(zeltra_font_face_get_scale(face_, 0.1), double(0.1f / 2048));
    EXPECT_NE(zeltra_font_face_get_scale(face_, 0.1), 0.1 / 2048);
    zeltra_matrix_t m;
    zeltra_font_face_get_matrix(face_, 20, &m);
    const zeltra_matrix_t expected = {0.009765625, 0, 0, -0.009765625, 0, 0};
    EXPECT_EQ(memcmp(&m, &expected, sizeof(m)), 0);

    zeltra_font_t* font = zeltra_font_load_from_face(face_, 20);
    ASSERT_NE(font, nullptr);
    const double s = 0.009765625;
    EXPECT_EQ(zeltra_font_get_scale(font), s);
    EXPECT_EQ(zeltra_font_get_size(font), 20);
    EXPECT_EQ(zeltra_font_get_ascent(font), 1901 * s);
    EXPECT_EQ(zeltra_font_get_descent(font), -483 * s);
    EXPECT_EQ(zeltra_font_get_line_gap(font), 0);
    EXPECT_EQ(zeltra_font_get_leading(font), 2384 * s);
    EXPECT_EQ(zeltra_font_get_char_advance(font, 'A'), kAdvanceA * s);
    EXPECT_EQ(zeltra_font_get_style(font), nullptr);
    EXPECT_EQ(zeltra_font_get_family(font), nullptr);
    zeltra_font_get_extents(font, &r);
    expect_rect(r, -2090 * s, -2524 * s, (3673 + 2090) * s, (2524 + 948) * s);
    zeltra_font_set_size(font, -7.5); // stored unchanged
    EXPECT_EQ(zeltra_font_get_size(font), -7.5);
    EXPECT_EQ(zeltra_font_get_scale(font), double(-7.5f / 2048));
    zeltra_font_destroy(font);
}

TEST_F(DejaVu, GlyphBoxesAndAdvances)
{
    zeltra_rect_t r;
    zeltra_font_face_get_char_extents(face_, 'A', &r);
    expect_rect(r, 16, 0, 1384 - 16, 1493);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face_, 'A'), kAdvanceA);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face_, 'B'), kAdvanceB);

    zeltra_font_t* font = zeltra_font_load_from_face(face_, 1024); // s = 0.5
    zeltra_font_get_char_extents(font, 'A', &r);
    expect_rect(r, 8, -746.5, 684, 746.5);
    zeltra_path_t* path = zeltra_font_get_char_path(font, 'A');
    zeltra_path_t* units = zeltra_font_face_get_char_path(face_, 'A');
    ASSERT_EQ(zeltra_path_get_point_count(path), zeltra_path_get_point_count(units));
    EXPECT_EQ(elements_of(path), elements_of(units));
    const zeltra_point_t* p = zeltra_path_get_points(path);
    const zeltra_point_t* u = zeltra_path_get_points(units);
    for (int i = 0; i < zeltra_path_get_point_count(path); ++i) {
        ASSERT_EQ(p[i].x, u[i].x * 0.5) << i;
        ASSERT_EQ(p[i].y, u[i].y * -0.5) << i;
    }
    zeltra_path_destroy(units);
    zeltra_path_destroy(path);
    zeltra_font_destroy(font);
}

// Codepoints 65 and 321 share entry 65: each takes it from the other, and
// the entry's one path object is cleared and rebuilt each time.
TEST_F(DejaVu, GlyphCacheIsDirectMappedByTheLowByte)
{
    zeltra_path_t* a = zeltra_font_face_get_char_path(face_, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(zeltra_path_get_reference_count(a), 2); // the cache and us
    EXPECT_EQ(face_->glyphs[65].codepoint, 65);
    const std::string hash_a = path_hash(a);
    zeltra_rect_t r;
    zeltra_font_face_get_char_extents(face_, 321, &r); // L with stroke
    EXPECT_EQ(face_->glyphs[65].codepoint, 321);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face_, 321), 1151);
    // The caller's 'A' is left alone: the entry let it go for a new path.
    EXPECT_EQ(path_hash(a), hash_a);
    EXPECT_EQ(zeltra_path_get_reference_count(a), 1);
    zeltra_path_t* l_stroke = zeltra_font_face_get_char_path(face_, 321);
    EXPECT_NE(l_stroke, a);
    const std::string hash_l = path_hash(l_stroke);
    EXPECT_NE(hash_l, hash_a);
    zeltra_path_t* again = zeltra_font_face_get_char_path(face_, 'A');
    EXPECT_NE(again, a);
    EXPECT_EQ(path_hash(again), hash_a);
    EXPECT_EQ(path_hash(l_stroke), hash_l);
    EXPECT_EQ(face_->glyphs[65].codepoint, 65);
    EXPECT_EQ(cached().size(), 1u);
    zeltra_path_destroy(again);
    zeltra_path_destroy(l_stroke);
    zeltra_path_destroy(a);

    // A path no caller holds any more is cleared and refilled in place.
    const zeltra_path_t* kept = face_->glyphs[65].path;
    zeltra_font_face_get_char_advance(face_, 321);
    EXPECT_EQ(face_->glyphs[65].path, kept);
}

// A fresh face matches nothing, codepoint 0 included; 0 is a character like
// any other and gets the font's glyph for it (here the missing glyph).
TEST_F(DejaVu, FreshFaceMatchesNoCodepointAndMissingGlyphsAreGlyphZero)
{
    EXPECT_TRUE(cached().empty());
    EXPECT_EQ(face_->glyphs[0].codepoint, 0);
    EXPECT_EQ(face_->glyphs[0].path, nullptr);
    zeltra_path_t* zero = zeltra_font_face_get_char_path(face_, 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_GT(zeltra_path_get_element_count(zero), 0); // the missing glyph is a box
    EXPECT_EQ(zeltra_font_face_get_char_advance(face_, 0), kAdvanceMissing);
    const std::string hash_zero = path_hash(zero);
    zeltra_path_destroy(zero);
    for (int missing : {0x10FFFD, 0x80, -1, -256, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(missing);
        zeltra_path_t* path = zeltra_font_face_get_char_path(face_, missing);
        EXPECT_EQ(path_hash(path), hash_zero);
        EXPECT_EQ(zeltra_font_face_get_char_advance(face_, missing), kAdvanceMissing);
        zeltra_path_destroy(path);
    }
}

// A space: empty outline, its own advance and the box (0, 0, 0, 0), even in
// an entry that held a glyph with a box before.
TEST_F(DejaVu, SpaceHasAnEmptyPathAndZeroBox)
{
    zeltra_rect_t r;
    zeltra_font_face_get_char_extents(face_, 0x120, &r); // G with dot above
    EXPECT_GT(r.w, 0);
    zeltra_path_t* path = zeltra_font_face_get_char_path(face_, ' ');
    EXPECT_EQ(face_->glyphs[0x20].codepoint, ' ');
    EXPECT_EQ(zeltra_path_get_element_count(path), 0);
    zeltra_font_face_get_char_extents(face_, ' ', &r);
    expect_rect(r, 0, 0, 0, 0);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face_, ' '), kAdvanceSpace);
    zeltra_path_destroy(path);
}

TEST_F(DejaVu, TextIsLaidOutWithoutKerning)
{
    zeltra_font_t* font = zeltra_font_load_from_face(face_, 20);
    const double s = 0.009765625;
    // The font kerns A-V, T-o and friends; text layout ignores it.
    EXPECT_NE(zeltra_font_face_get_kerning(face_, 'A', 'V'), 0);
    EXPECT_EQ(zeltra_font_get_kerning(font, 'A', 'V'), zeltra_font_face_get_kerning(face_, 'A', 'V') * s);
    EXPECT_EQ(zeltra_font_face_get_kerning(face_, -5, 'V'), zeltra_font_face_get_kerning(face_, 0, 'V'));
    EXPECT_EQ(zeltra_font_get_text_advance(font, "AV"), kAdvanceA * s + 1401 * s);
    EXPECT_EQ(zeltra_font_get_text_advance(font, "A B"), kAdvanceA * s + kAdvanceSpace * s + kAdvanceB * s);

    // B is placed at the advance of A.
    zeltra_path_t* ab = zeltra_font_get_text_path(font, "AB");
    zeltra_path_t* a = zeltra_font_get_char_path(font, 'A');
    zeltra_path_t* b = zeltra_font_get_char_path(font, 'B');
    const auto pa = points_of(a), pb = points_of(b), pab = points_of(ab);
    ASSERT_EQ(pab.size(), pa.size() + pb.size());
    for (size_t i = 0; i < pa.size(); ++i) {
        ASSERT_EQ(pab[i].x, pa[i].x) << i;
        ASSERT_EQ(pab[i].y, pa[i].y) << i;
    }
    for (size_t i = 0; i < pb.size(); ++i) {
        ASSERT_EQ(pab[pa.size() + i].x, pb[i].x + kAdvanceA * s) << i;
        ASSERT_EQ(pab[pa.size() + i].y, pb[i].y) << i;
    }
    zeltra_path_destroy(a);
    zeltra_path_destroy(b);
    zeltra_path_destroy(ab);

    // Extents: the union of the placed boxes.
    zeltra_rect_t r, ra, rb;
    zeltra_font_get_text_extents(font, "AB", &r);
    zeltra_font_get_char_extents(font, 'A', &ra);
    zeltra_font_get_char_extents(font, 'B', &rb);
    EXPECT_EQ(r.x, ra.x);
    EXPECT_EQ(r.y, std::min(ra.y, rb.y));
    EXPECT_EQ(r.x + r.w, rb.x + kAdvanceA * s + rb.w);
    zeltra_font_destroy(font);
}

TEST_F(DejaVu, EmptyText)
{
    zeltra_font_t* font = zeltra_font_load_from_face(face_, 20);
    for (int length : {0, -3, INT32_MIN}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(zeltra_font_get_textn_advance(font, "ABC", length), 0);
        zeltra_rect_t r;
        zeltra_font_get_textn_extents(font, "ABC", length, &r);
        expect_rect(r, 0, 0, -1, -1);
        zeltra_path_t* path = zeltra_font_get_textn_path(font, "ABC", length);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(zeltra_path_get_element_count(path), 0);
        zeltra_path_destroy(path);
    }
    EXPECT_EQ(zeltra_font_get_text_advance(font, ""), 0);
    EXPECT_EQ(zeltra_font_get_text_advance(font, nullptr), 0);
    EXPECT_EQ(zeltra_font_get_textn_advance(font, nullptr, 5), 0);
    EXPECT_TRUE(cached().empty());
    zeltra_font_destroy(font);
}

// Which codepoints a text decodes to, read from the glyph cache of a fresh
// face (every case keeps its codepoints' low bytes apart).
TEST_F(DejaVu, DecodesUtf8Leniently)
{
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> codepoints;
    } cases[] = {
        {"ascii", "Az", {'A', 'z'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"stray continuation bytes stand for themselves", "\x80\x41", {0x80, 0x41}},
        {"overlong forms are accepted", "\xC0\xAF", {0x2F}},
        {"surrogates are accepted", "\xED\xA0\x81", {0xD801}},
        {"continuation bytes are not checked", "\xC3\x41", {0x81}},
        {"truncated three-byte sequence ends the text", "A\xE2\x82", {'A'}},
        {"0xFF needs five more bytes", "A\xFF" "BCD", {'A'}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", {0x200000}},
        {"six-byte form", "\xFD\xBF\xBF\xBF\xBF\xBF", {0x7FFFFFFF}},
        {"six bytes past 31 bits wrap negative", "\xFF\xBF\xBF\xBF\xBF\xBF", {-1}},
        {"a lead byte takes the bytes after it whatever they are", "\xE2\x82" "ABC", {0x2041, 'B', 'C'}},
        {"six bytes at the top wrap to the smallest integer", "\xFE\x80\x80\x80\x80\x80", {INT32_MIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zeltra_font_face_t* face = zeltra_font_face_load_from_data(data_, 0);
        zeltra_font_t* font = zeltra_font_load_from_face(face, 2048);
        // A heap copy of exactly the text's bytes: nothing past it is read.
        std::vector<char> text(c.bytes.begin(), c.bytes.end());
        const double advance = zeltra_font_get_textn_advance(font, text.data(), int(text.size()));
        std::vector<std::pair<int, int>> got, want;
        for (int i = 0; i < 256; ++i)
            if (face->glyphs[i].valid)
                got.push_back({i, face->glyphs[i].codepoint});
        double want_advance = 0;
        for (int cp : c.codepoints) {
            want.push_back({cp & 0xFF, cp});
            want_advance += zeltra_font_get_char_advance(font, cp);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(advance, want_advance);
        zeltra_font_destroy(font);
        zeltra_font_face_destroy(face);
    }
}

// Glyph outlines are integers times a single-precision scale: every target
// computes the same doubles.
TEST_F(DejaVu, TextPathIsTheSameOnEveryTarget)
{
    zeltra_font_t* font = zeltra_font_load_from_face(face_, 37.5);
    zeltra_path_t* path = zeltra_font_get_text_path(font, "Zeltra: \xC3\xA9t\xC3\xA9 & 0.5\xE2\x82\xAC!");
    EXPECT_EQ(zeltra_path_get_element_count(path), 319);
    EXPECT_EQ(path_hash(path), "8559e7e2f7a37062730ea42caa75c758852bd2e4b185085c3e0ee1669f0413af");
    zeltra_rect_t r;
    zeltra_font_get_text_extents(font, "Zeltra", &r);
    expect_rect(r, 0x1.af4p+0, -0x1.c7dcp+4, 0x1.acc28p+6, 0x1.d05bp+4);
    EXPECT_EQ(zeltra_font_get_text_advance(font, "Zeltra"), 0x1.c11fp+6);
    zeltra_path_destroy(path);
    zeltra_font_destroy(font);
}

TEST(FontCff, OutlinesAreCubicAndMetricsExact)
{
    zeltra_font_t* font = zeltra_font_load_from_file(kCantarell.c_str(), 1000); // s = 1
    ASSERT_NE(font, nullptr) << kCantarell;
    zeltra_font_face_t* face = zeltra_font_get_face(font);
    EXPECT_EQ(zeltra_font_get_scale(font), 1.0);
    EXPECT_EQ(zeltra_font_face_get_ascent(face), 983);
    EXPECT_EQ(zeltra_font_face_get_descent(face), -217);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face, 'A'), 626);
    EXPECT_EQ(zeltra_font_face_get_char_advance(face, ' '), 220);
    zeltra_rect_t r;
    zeltra_font_face_get_extents(face, &r);
    expect_rect(r, -346, -256, 1309 + 346, 1099 + 256);
    zeltra_path_t* path = zeltra_font_face_get_char_path(face, 'o');
    int cubics = 0;
    for (zeltra_path_element_t e : elements_of(path))
        cubics += e == zeltra_path_element_cubic_to;
    EXPECT_GT(cubics, 0);
    EXPECT_EQ(zeltra_path_get_element_count(path), 10);
    EXPECT_EQ(path_hash(path), "d1c046a806ed92cf73743cb987b0716a7a118b99c04546365bb1e5ecc5a4c37e");
    zeltra_path_destroy(path);
    zeltra_font_destroy(font);
}

TEST(FontCollection, FacesAtTheirOffsets)
{
    zeltra_font_data_t* data = zeltra_font_data_load_from_file(kMicroHei.c_str());
    ASSERT_NE(data, nullptr) << kMicroHei;
    ASSERT_EQ(zeltra_font_data_face_count(data), 2);
    const int first = int(be32(data->data + 12)), second = int(be32(data->data + 16));
    EXPECT_EQ(first, 20);
    EXPECT_EQ(second, 352);
    // The collection header is no table directory.
    EXPECT_EQ(zeltra_font_face_load_from_data(data, 0), nullptr);
    zeltra_font_t* sans = zeltra_font_load_from_data(data, first, 2048);
    zeltra_font_t* mono = zeltra_font_load_from_data(data, second, 2048);
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(zeltra_font_data_get_reference_count(data), 3);
    EXPECT_EQ(zeltra_font_get_ascent(sans), 1918);
    EXPECT_EQ(zeltra_font_get_char_advance(sans, 'A'), 1245);
    EXPECT_EQ(zeltra_font_get_char_advance(mono, 'A'), 1229);
    EXPECT_EQ(zeltra_font_get_char_advance(sans, 0x4E2D), 2048);
    zeltra_font_destroy(sans);
    zeltra_font_destroy(mono);
    EXPECT_EQ(zeltra_font_data_get_reference_count(data), 1);

    // The second face lists a table past the end: only it is refused.
    std::vector<unsigned char> bytes(data->data, data->data + data->size);
    zeltra_font_data_destroy(data);
    put_be32(bytes.data() + second + 12 + 8, uint32_t(bytes.size()));
    put_be32(bytes.data() + second + 12 + 12, 1);
    data = zeltra_font_data_load_from_memory(bytes.data(), int(bytes.size()), 0);
    zeltra_font_face_t* ok = zeltra_font_face_load_from_data(data, first);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(zeltra_font_face_load_from_data(data, second), nullptr);
    zeltra_font_face_destroy(ok);
    zeltra_font_data_destroy(data);
}
