/*
 * Checks how a shell item becomes the path text the page stores, by calling ResolveSelectionPath
 * directly without opening a window. The tests build items for folders, shortcuts, plain files, a
 * drive root and a virtual folder, and send them through Resolve, which returns the text and
 * reports success separately.
 */
#include "pages/directory_picker_view.h"

#include "app/qv_upgrader_app.h"
#include "framework/com.h"
#include "tests/folder_page/scratch_folder.h"
#include "tests/folder_page/shell_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
class ResolveSelectionTest : public ::testing::Test {
protected:
    // The path the page would store for an item; "#" fills the buffer first
    // so that a missing terminator or a stale text shows.
    std::string Resolve(const ITEMIDLIST* pidl, bool* resolved) {
        std::memset(m_path, '#', sizeof(m_path));
        *resolved = CQV_DirectoryPickerView::ResolveSelectionPath(pidl, m_path);
        // Checked before the return, because building the string from m_path reads up to the first
        // terminator.
        EXPECT_NE(std::memchr(m_path, '\0', sizeof(m_path)), nullptr);
        return m_path;
    }

    // Declared first, so it is built before the other members and destroyed after them;
    // MakeShortcut creates a COM object and needs COM initialised on the thread.
    ComApartment m_apartment;
    ScratchFolder m_folder;
    char m_path[kPathBufferSize];
};
} // namespace

TEST_F(ResolveSelectionTest, AFolderGivesItsOwnPath) {
    ScratchFolder upgrade(m_folder / "upgrade files");
    ItemIdList item = ItemOfPath(upgrade.Path());
    ASSERT_TRUE(item);
    bool resolved = false;
    EXPECT_EQ(Resolve(item.get(), &resolved), upgrade.Path());
    EXPECT_TRUE(resolved);
}

TEST_F(ResolveSelectionTest, AShortcutGivesThePathOfItsTarget) {
    ScratchFolder target(m_folder / "firmware v2");
    std::string link = m_folder / "firmware.lnk";
    ASSERT_TRUE(MakeShortcut(link, target.Path()));
    ItemIdList item = ItemOfPath(link);
    ASSERT_TRUE(item);
    bool resolved = false;
    EXPECT_EQ(Resolve(item.get(), &resolved), target.Path());
    EXPECT_TRUE(resolved);
}

TEST_F(ResolveSelectionTest, AFileThatIsNoShortcutGivesItsOwnPath) {
    m_folder.AddFile("notes.txt");
    // Being a file is no reason for refusal at this step: success means that the item has a path,
    // not that it is a folder.
    ItemIdList item = ItemOfPath(m_folder / "notes.txt");
    ASSERT_TRUE(item);
    bool resolved = false;
    EXPECT_EQ(Resolve(item.get(), &resolved), m_folder / "notes.txt");
    EXPECT_TRUE(resolved);
}

TEST_F(ResolveSelectionTest, AVirtualItemHasNoPath) {
    ItemIdList computer = ItemOfSpecialFolder(CSIDL_DRIVES);
    ASSERT_TRUE(computer);
    bool resolved = true;
    EXPECT_EQ(Resolve(computer.get(), &resolved), "");
    EXPECT_FALSE(resolved);
}

TEST_F(ResolveSelectionTest, ADriveRootKeepsItsSingleBackslash) {
    // Drive Z has to exist where the test runs, or there is no item to resolve.
    ItemIdList root = ItemOfPath("Z:\\");
    ASSERT_TRUE(root);
    bool resolved = false;
    EXPECT_EQ(Resolve(root.get(), &resolved), "Z:\\");
    EXPECT_TRUE(resolved);
}
