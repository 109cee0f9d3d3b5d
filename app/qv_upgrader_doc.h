#pragma once
// The document the single-document template needs: it holds no data and the
// program never opens or saves one of its own.

#include "framework/document.h"

class CQV_UpgraderDoc : public CDocument {};
