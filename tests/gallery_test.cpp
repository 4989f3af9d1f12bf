// Every gallery scene renders the recorded pixels: the same SHA-256 on all
// four targets.  A changed picture fails here with the scene's name; after
// an intended change, copy test-output/gallery-hashes.txt of a build folder
// over tests/data/gallery-hashes.txt.
#include "gallery_scenes.hpp"
#include "test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, std::string> read_hashes(const std::string& path)
{
    std::map<std::string, std::string> hashes;
    std::ifstream in(path);
    std::string name, hash;
    while (in >> name >> hash)
        hashes[name] = hash;
    return hashes;
}

} // namespace

TEST(Gallery, EveryScenePixelsMatchTheRecordedHash)
{
    gallery::Assets assets = gallery::make_assets(ZELTRA_TEST_FONTS "/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(assets.font) << "DejaVu Sans is needed (package fonts-dejavu-core)";
    std::map<std::string, std::string> recorded = read_hashes(zt::data_path("gallery-hashes.txt"));

    int count = 0;
    const gallery::Scene* scenes = gallery::scenes(&count);
    std::ostringstream measured;
    for (int i = 0; i < count; ++i) {
        zeltra::Surface surface = gallery::render(scenes[i], assets);
        std::string hash = zt::surface_hash(surface.get());
        measured << scenes[i].name << " " << hash << "\n";
        auto it = recorded.find(scenes[i].name);
        if (it == recorded.end())
            ADD_FAILURE() << "scene " << scenes[i].name << " on " << ZELTRA_TARGET_NAME
                          << ": no recorded hash; measured " << hash;
        else
            EXPECT_EQ(hash, it->second) << "scene " << scenes[i].name << " on " << ZELTRA_TARGET_NAME
                                        << " differs from the recorded pixels";
    }
    std::ofstream(zt::out_path("gallery-hashes.txt")) << measured.str();
}
