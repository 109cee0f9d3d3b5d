#pragma once
// The document: the single-document template needs one, even when it holds
// no data.

class CDocument {
public:
    CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    virtual ~CDocument() = default;

    virtual bool OnNewDocument() { return true; }
    // Opens the named file for the document; reports and fails when it cannot.
    virtual bool OnOpenDocument(const char* path);
};
