// A fresh folder in the system's temporary folder for one test, removed with everything in it
// when the test ends. Paths are handed out both as std::filesystem paths (for setting up and
// checking with the standard library) and as wide texts for the code under test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

class TestFolder {
public:
    TestFolder() {
        std::random_device random;
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            const std::filesystem::path candidate = temp / ("kv-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) root_ = candidate;
        }
        EXPECT_FALSE(root_.empty()) << "no fresh folder in " << temp;
    }

    ~TestFolder() {
        std::error_code error;
        // Read-only entries first become writable again, so that nothing keeps the removal off.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(root_, error);
        EXPECT_FALSE(std::filesystem::exists(root_)) << "left behind: " << root_;
    }

    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path at(const std::string& relative) const { return root_ / relative; }
    std::u16string wide() const { return root_.u16string(); }
    std::u16string wide(const std::string& relative) const { return at(relative).u16string(); }

    void make_file(const std::string& relative, const std::string& content = "x") const {
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    void make_directories(const std::string& relative) const {
        std::filesystem::create_directories(at(relative));
    }

private:
    std::filesystem::path root_;
};
