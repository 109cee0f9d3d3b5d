/*
 * Makes the COM class objects of the engine and the buffer. GetClassObject picks the object type
 * by CLSID, HandOutFactory creates the matching ClassFactory, and the client calls CreateInstance
 * on that. Each living factory and each server lock adds to the module's use count.
 */
#include "components/cgprobe/class_factory.h"

#include "components/cgprobe/objects.h"

namespace cgprobe {

namespace {

template <typename Object> class ClassFactory final : public IClassFactory {
public:
    ClassFactory() { ModuleAddRef(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;
    ~ClassFactory() { ModuleRelease(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because m_refs no longer exists after `delete this`.
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) {
            delete this;
        }
        return ULONG(left);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        Object* created = nullptr;
        // No C++ exception may cross the COM boundary, so whatever the constructor throws is
        // reported as lack of memory.
        try {
            created = new Object();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        // Same hand-over as in HandOutFactory: the client's reference is taken before the
        // creator's is dropped.
        const HRESULT hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    }
    // A server lock keeps the DLL loaded like a live object does.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            ModuleAddRef();
        } else {
            ModuleRelease();
        }
        return S_OK;
    }

private:
    LONG m_refs = 1;
};

template <typename Object> HRESULT HandOutFactory(REFIID iid, void** object) {
    ClassFactory<Object>* factory = new (std::nothrow) ClassFactory<Object>();
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The factory starts with one reference, held here. QueryInterface adds the client's, and
    // Release drops ours; if the interface is refused, that Release deletes the factory.
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

} // namespace

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (IsEqualCLSID(clsid, CLSID_GProbeEngine)) {
        return HandOutFactory<EngineObject>(iid, object);
    }
    if (IsEqualCLSID(clsid, CLSID_Buffer)) {
        return HandOutFactory<BufferObject>(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace cgprobe
