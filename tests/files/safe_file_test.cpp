// The one file write every front end uses: a file the user named is replaced whole or not at all.

#include "files/safe_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using kelvara::files::writeFile;

namespace {

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kelvara-files-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    [[nodiscard]] std::string read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir_;
};

TEST_F(SafeFile, WritesANewFileAndReplacesAnOldOneWhole) {
    const fs::path p = dir_ / "run.txt";
    EXPECT_EQ(writeFile(p.string(), "first\n"), "");
    EXPECT_EQ(read(p), "first\n");
    EXPECT_EQ(writeFile(p.string(), "second, longer\n"), "");
    EXPECT_EQ(read(p), "second, longer\n");
    EXPECT_EQ(writeFile(p.string(), ""), "");
    EXPECT_EQ(read(p), "");
    // No temporary file is left beside it.
    EXPECT_EQ(names(), std::vector<std::string>{"run.txt"});
}

// A link the user chose as the name stays a link: the file it leads to is the one replaced.
TEST_F(SafeFile, ReplacesTheFileALinkLeadsTo) {
    const fs::path target = dir_ / "target.txt";
    const fs::path link = dir_ / "link.txt";
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    EXPECT_EQ(writeFile(link.string(), "new"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(target), "new");
}

TEST_F(SafeFile, ANameThatCannotBeWrittenIsRefusedAndNothingIsMade) {
    std::ofstream(dir_ / "plain") << "x";
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"missing/run.txt", "No such file or directory"},
        {"plain/run.txt", "Not a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const std::string path = c.name.empty() ? std::string() : (dir_ / c.name).string();
        const std::string failure = writeFile(path, "text");
        EXPECT_EQ(failure.rfind("cannot write ", 0), 0U) << c.name << ": " << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
    }
    EXPECT_EQ(names(), std::vector<std::string>{"plain"});
}

// A write that fails half-way (here: over the file size limit) must not cost the user the file that
// was there, nor leave a piece of the new one behind.
TEST_F(SafeFile, AWriteThatFailsLeavesTheEarlierFileAsItWas) {
    const fs::path p = dir_ / "run.txt";
    ASSERT_EQ(writeFile(p.string(), "the earlier run\n"), "");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto sigxfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string failure = writeFile(p.string(), std::string(1 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, sigxfsz);
    EXPECT_NE(failure.find("File too large"), std::string::npos) << failure;
    EXPECT_EQ(read(p), "the earlier run\n");
    EXPECT_EQ(names(), std::vector<std::string>{"run.txt"});
}

}  // namespace
