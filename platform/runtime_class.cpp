// Run-time class information and the message-map lookup of command targets.
#include "afxwin.h"

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

// TRUE when this class is pBase or derives from it.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBase) const {
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass) {
        if (p == pBase) return true;
    }
    return false;
}

// The class record of a plain CObject.
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// TRUE when the object's class is pClass or derives from it.
bool CObject::IsKindOf(const CRuntimeClass* pClass) const {
    const CRuntimeClass* mine = GetRuntimeClass();
    return mine && pClass && mine->IsDerivedFrom(pClass);
}

// The root of every map chain: no entries, no base.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

// The map of the object's most derived class.
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Walks the map chain from the most derived class to the root; the first matching entry wins.
// WM_COMMAND entries match the notification code (high word) and control id (low word) too.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, WPARAM wParam) const {
    // A chain is a handful of classes deep; the bound only guards against a map that links to itself.
    int depth = 0;
    for (const AFX_MSGMAP* map = GetMessageMap(); map && depth < 64; ++depth) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry && entry->nMessage != 0; ++entry) {
            if (entry->nMessage != message) continue;
            if (message == WM_COMMAND &&
                (entry->nCode != HIWORD(wParam) || entry->nID != LOWORD(wParam))) {
                continue;
            }
            return entry;
        }
        map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
    }
    return nullptr;
}
