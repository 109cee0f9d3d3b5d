#pragma once
// The single-document template: which document, frame and first page make
// up the program, and the creation of all three.

#include "framework/document.h"

#include <windows.h>

#include <functional>
#include <memory>

class CFrameWnd;
class CFormView;

class CSingleDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CFormView*()>;

    CSingleDocTemplate(UINT nResourceId, DocumentFactory document, FrameFactory frame,
                       ViewFactory firstView);

    // Creates the document, the frame and the first page; null on failure.
    // With a path the document is opened from that file.
    CFrameWnd* OpenDocumentFile(const char* path);

private:
    UINT m_nResourceId;
    DocumentFactory m_createDocument;
    FrameFactory m_createFrame;
    ViewFactory m_createView;
    std::unique_ptr<CDocument> m_pDocument;
};
