/*
 * Treats opening a document as a plain test that the named file exists and can be read; a failure
 * is shown in a message box.
 */
#include "framework/document.h"

#include "framework/scoped.h"
#include "framework/win_app.h"

#include <string>

bool CDocument::OnOpenDocument(const char* path) {
    ScopedFile file(::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        std::string text = std::string("Cannot open the file ") + path + ".";
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
