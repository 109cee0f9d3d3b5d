#pragma once
// Real folders and files for the tests, removed with everything in them when
// the owner goes.

#include <string>

class ScratchFolder {
public:
    // A new folder of its own under the system's temporary folder.
    ScratchFolder();
    // The folder at path, created (its parent must exist).
    explicit ScratchFolder(const std::string& path);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& Path() const { return m_path; }
    // The path of a name in the folder.
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }
    // Creates an empty file, or a sub-folder, of that name.
    void AddFile(const std::string& name) const;
    void AddFolder(const std::string& name) const;

private:
    std::string m_path;
};

// Removes a folder and everything in it; nothing happens when it is absent.
void RemoveFolderTree(const std::string& path);
