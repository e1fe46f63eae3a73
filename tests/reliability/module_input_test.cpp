// Broken "Aryx.s3m" files through the sound calls the show makes: the song is null, or it
// plays, stops and frees like a good one. Never a fault.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reliability_support.h"
#include "sound.h"

namespace {

using namespace reliability;

class ModuleInput : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = read_file(kComposedModule);
        ASSERT_GT(module_.size(), 1000u) << kComposedModule;
        sound_ = make_offline_sound_backend();
        set_sound_backend(sound_.get());
        FSOUND_SetOutput(1);
        FSOUND_SetDriver(0);
        FSOUND_Init(44100, 16, 0);
    }
    void TearDown() override {
        FSOUND_Close();
        set_sound_backend(nullptr);
    }

    FMUSIC_MODULE* load(const std::string& bytes) {
        write_file(path_, bytes);
        return FMUSIC_LoadSong(path_.c_str());
    }
    // What the show does with a handle, null included: play at the cue, run, stop, free.
    void use(FMUSIC_MODULE* song, bool sounds = false) {
        FMUSIC_PlaySong(song);
        sound_->advance_to(shown_ += 200);
        if (sounds) {
            EXPECT_NE(FMUSIC_IsPlaying(song), 0) << "the song still plays after its first 200 ms";
        }
        if (FMUSIC_IsPlaying(song)) FMUSIC_StopSong(song);
        EXPECT_EQ(FMUSIC_IsPlaying(song), 0);
        FMUSIC_FreeSong(song);
        EXPECT_EQ(FMUSIC_IsPlaying(song), 0);
    }

    ScratchDir dir_;
    const std::string path_ = (dir_ / "Aryx.s3m").string();
    std::string module_;
    std::unique_ptr<OfflineSoundBackend> sound_;
    std::uint32_t shown_ = 0;
};

class ModuleCut : public ModuleInput, public ::testing::WithParamInterface<int> {};

// Every cut loses sample data at least, and a cut S3M is refused rather than played short.
TEST_P(ModuleCut, TruncatedFileGivesNull) {
    const std::size_t length = module_.size() * static_cast<std::size_t>(GetParam()) / 10;
    FMUSIC_MODULE* song = load(module_.substr(0, length));
    EXPECT_EQ(song, nullptr) << "cut at " << length << " of " << module_.size();
    use(song);
}

INSTANTIATE_TEST_SUITE_P(Tenths, ModuleCut, ::testing::Range(0, 10),
                         [](const auto& info) { return "Tenth" + std::to_string(info.param); });

TEST_F(ModuleInput, WholeFileStillPlays) {
    FMUSIC_MODULE* song = load(module_);
    ASSERT_NE(song, nullptr);
    use(song, true);
}

// Noise under the signatures of formats the decoder knows, and the show's own module with
// bytes of its header, order list and pointers overwritten.
TEST_F(ModuleInput, RandomOrDamagedFilesGiveNullOrAPlayableSong) {
    struct Disguise {
        std::size_t at;
        std::string magic;
    };
    const Disguise disguises[] = {
        {0, ""}, {0x2C, "SCRM"}, {0, "IMPM"}, {0, "Extended Module: "}, {1080, "M.K."}, {0, "MThd"}, {44, "PTMF"},
    };
    int loaded = 0, tries = 0;
    std::uint32_t seed = 100;
    for (const Disguise& d : disguises) {
        for (std::size_t size : {std::size_t{1}, std::size_t{97}, std::size_t{1300}, std::size_t{20000}}) {
            std::string bytes = random_bytes(std::max(size, d.at + d.magic.size()), ++seed);
            bytes.replace(d.at, d.magic.size(), d.magic);
            FMUSIC_MODULE* song = load(bytes);
            loaded += song != nullptr;
            ++tries;
            use(song);
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        std::string bytes = module_;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < changes; ++k) bytes[random() % 0x400] = static_cast<char>(random());
        FMUSIC_MODULE* song = load(bytes);
        loaded += song != nullptr;
        ++tries;
        use(song);
    }
    EXPECT_GT(loaded, 0) << "some damage is harmless";
    EXPECT_LT(loaded, tries) << "some is not";
}

}  // namespace
