/*
 * Builds the document, the frame and the first page from the stored factories, in that order,
 * because the page needs the other two when it is created. A step that fails ends the run with
 * null.
 */
#include "framework/doc_template.h"

#include "framework/form_view.h"
#include "framework/frame_wnd.h"

CSingleDocTemplate::CSingleDocTemplate(UINT nResourceId, DocumentFactory document,
                                       FrameFactory frame, ViewFactory firstView)
    : m_nResourceId(nResourceId), m_createDocument(std::move(document)),
      m_createFrame(std::move(frame)), m_createView(std::move(firstView)) {}

CFrameWnd* CSingleDocTemplate::OpenDocumentFile(const char* path) {
    m_pDocument = m_createDocument();
    bool opened = path != nullptr ? m_pDocument->OnOpenDocument(path)
                                  : m_pDocument->OnNewDocument();
    if (!opened) {
        m_pDocument.reset();
        return nullptr;
    }
    CFrameWnd* frame = m_createFrame();
    if (!frame->LoadFrame(m_nResourceId)) {
        delete frame;
        return nullptr;
    }
    CFormView* view = m_createView();
    if (!view->Create(frame, AFX_IDW_PANE_FIRST, m_pDocument.get())) {
        // A failed Create leaves the page without a window, so it is deleted by hand; the loaded
        // frame deletes itself once its window is destroyed.
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    view->ShowWindow(SW_SHOW);
    view->OnInitialUpdate();
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}
