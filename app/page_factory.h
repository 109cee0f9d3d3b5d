#pragma once
// The page factory: which page class stands for which dialog ID.

#include <windows.h>

class CFormView;

// A new page object for the dialog ID, or null for an ID that is not a page.
CFormView* CreatePageForDialog(UINT nDialogId);
