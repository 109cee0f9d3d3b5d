// The application manifest that QV_Upgrader.exe carries, read from the built
// program as Windows reads it when it creates the process.
#include "tests/win/support/windows_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Path of the program under test; main sets it before the tests run.
std::string g_program;

std::string ProgramManifest() {
    // Mapped as a data file, the program can be searched for resources without running its code.
    HMODULE program = ::LoadLibraryExA(g_program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (program == nullptr) {
        ADD_FAILURE() << "cannot read " << g_program;
        return "";
    }
    std::string text;
    // A resource that is not found leaves `found` and then `loaded` null, so the text stays empty
    // and the test reports that there is no manifest.
    HRSRC found = ::FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    HGLOBAL loaded = found != nullptr ? ::LoadResource(program, found) : nullptr;
    if (loaded != nullptr) {
        // The resource has no terminating zero to rely on, so its size sets the length. The copy
        // is made before FreeLibrary unmaps the bytes.
        text.assign(static_cast<const char*>(::LockResource(loaded)),
                    ::SizeofResource(program, found));
    }
    ::FreeLibrary(program);
    return text;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ManifestTest, RunsAsInvokerOnTheSupportedVersionsWithoutScalingOrNewControls) {
    const std::string manifest = ProgramManifest();
    ASSERT_FALSE(manifest.empty()) << "no manifest resource";
    // Searching backwards from position 0 can match only at the very start, so a blank or byte
    // order mark ahead of the declaration fails too.
    EXPECT_EQ(manifest.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(
        Holds(manifest, "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
    struct Row {
        const char* version;
        const char* id;
    };
    const Row rows[] = {
        {"Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"},
        {"7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(Holds(manifest, std::string("<supportedOS Id=\"") + row.id + "\"/>"))
            << row.version;
    }
    // Matched from the value onwards, so attributes in the opening tag make no difference.
    EXPECT_TRUE(Holds(manifest, ">false</dpiAware>"));
    EXPECT_FALSE(Holds(manifest, "dpiAwareness"));
    EXPECT_FALSE(Holds(manifest, "Common-Controls"));
    EXPECT_FALSE(Holds(manifest, "<dependency"));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own options, which leaves the program's path as the
    // first argument.
    if (argc < 2) {
        fprintf(stderr, "usage: manifest_test QV_Upgrader.exe\n");
        return 2;
    }
    g_program = WindowsPath(argv[1]);
    return RUN_ALL_TESTS();
}
