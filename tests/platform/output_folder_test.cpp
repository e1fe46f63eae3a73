#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "output_folder.h"

namespace fs = std::filesystem;

namespace {

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "x.wav") << "old";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
        return n;
    }
    std::string content(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // One folder per process: CTest runs the fixture's tests side by side.
    const fs::path dir_ = fs::temp_directory_path() / ("tolvik_output_folder_test_" + std::to_string(::getpid()));
};

// Whatever way the writing fails, the folder is as it was: the older file, no temporary one.
TEST_F(OutputFolderTest, FailedWriteLeavesTheFolderAsItWas) {
    const OutputFolder folder(dir_.string());
    try {
        folder.write("x.wav", [](const ByteSink& out) {
            out("new", 3);
            throw std::runtime_error("the samples are gone");
        });
        FAIL() << "no error";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + (dir_ / "x.wav").string() +
                                                ": the samples are gone (nothing of it was kept)");
    }
    EXPECT_EQ(names(), std::set<std::string>{"x.wav"});
    EXPECT_EQ(content("x.wav"), "old");

    folder.write("x.wav", [](const ByteSink& out) { out("new", 3); });
    EXPECT_EQ(names(), std::set<std::string>{"x.wav"});
    EXPECT_EQ(content("x.wav"), "new");
}

TEST_F(OutputFolderTest, NamesThatCannotBeMadeAreRefusedUpFront) {
    const OutputFolder folder(dir_.string());
    EXPECT_NO_THROW(folder.check_name(std::string(200, 'a') + ".mp4"));
    for (const std::string& name : {std::string(300, 'a') + ".mp4", std::string("sub/x.mp4"), std::string("..")})
        EXPECT_THROW(folder.check_name(name), OutputError) << name;
    fs::create_directory(dir_ / "taken.mp4");
    EXPECT_THROW(folder.check_name("taken.mp4"), OutputError) << "a folder of that name";
}

}  // namespace
