// zeltra-svg: documents of tests/data/svg render the recorded pixels on
// every target; hostile documents are refused with their reason; sizes,
// numbers, colours and the API's contracts.
#include "zeltra-svg.hpp"
#include "test_util.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

const char* kOpen = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'";

std::string doc(const std::string& attributes, const std::string& body)
{
    return std::string(kOpen) + " " + attributes + ">" + body + "</svg>";
}

zeltra::Svg load(const std::string& text, zeltra_svg_error_t* error = nullptr)
{
    return zeltra::Svg::load(text, error);
}

zeltra_svg_error_t load_error(const std::string& text)
{
    zeltra_svg_error_t error = -1;
    zeltra::Svg svg = load(text, &error);
    EXPECT_EQ(!svg, error != zeltra_svg_error_none);
    return error;
}

// The one pixel of a document rendered at 1 x 1.
uint32_t one_pixel(const std::string& text)
{
    zeltra::Svg svg = load(text);
    if (!svg)
        return 0xdeadbeef;
    zeltra::Surface s = svg.render(1, 1, false);
    return zt::pixel(s.get(), 0, 0);
}

} // namespace

// Each file at its size (or a scaled one), hashed as the gallery is.
TEST(SvgFiles, RenderTheRecordedPixels)
{
    const struct {
        const char* file;
        int width, height;
        const char* hash;
    } cases[] = {
        {"shapes.svg", 48, 48, "1e5e6161199db84082c0de3f4a9e5f99eefcc1f463d7e6a5ddc6a5d27d2c84be"},
        {"path-grammar.svg", 48, 48, "a18bbfa57cf4670ad913fbcb9c5a68521eaf8d26e6c65d703074e4e7bd02fb36"},
        {"arcs.svg", 96, 96, "1cbe6b0fd5c62191248f775d2f55bc97402697947bf07b77725b22e63ce73495"},
        {"transforms.svg", 48, 48, "dc4fe57f7655cbaf16849f770ed248d58cc81031fe4d903526fef11d60ade868"},
        {"linear-gradient.svg", 48, 48, "b84ac05c74cb72c46d5386f1c7a58a29ef30083e03cdf49283eafdb202534dc9"},
        {"radial-gradient.svg", 48, 48, "590cc270305ebdc26184ef9cf9beda1f055ab7f7a6bee382cd49c496dc4a46bb"},
        {"clip-paths.svg", 48, 48, "687ec77b9df28197a137781db293aad9cc0535b03cce66c80736cc7075351397"},
        {"opacity-mask.svg", 48, 48, "5214f90bc6ca96d2b3a731289b2253537b6dcdc3a20580cc76f4f2a2d2d63a51"},
        {"use-symbol.svg", 48, 48, "15d48161344ddfa3a62ff5f11b479599b923ad8844b45864b8e796d0a2b890b7"},
        {"style-sheet.svg", 48, 48, "1892ec336040c011676df46a3bdf411efbcdc487757b88b98a51c40f1df6b2ad"},
        {"colours.svg", 48, 48, "888576a1d575b0809cdada90254f348831901e70a5c33bebe8c03f34d0d61603"},
        {"strokes.svg", 96, 96, "c2005f6da6c0eea18fdf8b92182ecf16390aed2562ca4e147f27565cc971390d"},
        {"viewports.svg", 64, 32, "74d42cc9db4bb9d52369f63e7dda3aa30c80bff83eb745f6a751b5b8121bc7f0"},
        {"skipped.svg", 24, 24, "b7596543defc67185e96d987ef4f82b60a97b36b56a85f8eed8e1ae61857b35f"},
    };
    for (const auto& c : cases) {
        zeltra_svg_error_t error;
        const std::string name = zt::data_path((std::string("svg/") + c.file).c_str());
        zeltra::Svg svg = zeltra::Svg::load_file(name.c_str(), &error);
        ASSERT_TRUE(svg) << c.file << ": " << zeltra::Svg::error_message(error);
        zeltra::Surface s = svg.render(c.width, c.height);
        ASSERT_TRUE(s);
        const std::string out = zt::out_path((std::string("svg-") + c.file + ".png").c_str());
        s.write_to_png(out.c_str());
        EXPECT_EQ(zt::surface_hash(s.get()), c.hash) << c.file << " on " << ZELTRA_TARGET_NAME;
    }
}
