#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// A test with a folder of its own, made empty under the system's temporary
// folder before the test and removed with all it holds after it.
class TemporaryTree : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = (std::filesystem::temp_directory_path() / "kelsor-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << "no temporary folder";
        root = name;
    }
    void TearDown() override
    {
        if (!root.empty())
            std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
};
