/*
 * Keeps one loaded image in memory together with the name of its file, and answers COM calls about
 * its addresses and size. LoadFile and Clear replace both members; readers that need contents go
 * through Loaded(), which throws on an empty buffer, while the two counts can be asked for at any
 * time. Other engine code reaches the image behind an interface pointer through ImageOf.
 */
#include "components/cgprobe/objects.h"

#include "components/cgprobe/disk_file.h"
#include "image/image_file.h"

namespace cgprobe {

namespace {

// Answers QueryInterface only inside this DLL: it hands out the BufferObject
// behind a buffer interface.
const IID kBufferObjectIid = {
    0x3c1f5a7e, 0x94b2, 0x4d0e, {0x8a, 0x61, 0x2f, 0x57, 0xc9, 0x0b, 0xd3, 0x14}};

} // namespace

BufferObject::BufferObject() : DualObject(IID_IGProbeBuffer, "CGProbe.Buffer") {}

HRESULT BufferObject::QueryInterface(REFIID riid, void** object) {
    if (object != nullptr && IsEqualIID(riid, kBufferObjectIid)) {
        AddRef();
        *object = this;
        return S_OK;
    }
    return DualObject::QueryInterface(riid, object);
}

// An IGProbeBuffer implemented elsewhere does not know the private interface id, so it is refused
// here before the cast. The returned reference is good only while the caller keeps the buffer
// alive and unchanged.
const qvlink::Image& BufferObject::ImageOf(IGProbeBuffer* buffer, const char* what) {
    void* object = nullptr;
    if (buffer == nullptr || FAILED(buffer->QueryInterface(kBufferObjectIid, &object))) {
        throw EngineError(E_INVALIDARG,
                          std::string("The ") + what + " is not a buffer made by this engine.");
    }
    // The caller holds its own reference for the length of the call.
    BufferObject* self = static_cast<BufferObject*>(object);
    self->Release();
    return self->Loaded();
}

const qvlink::Image& BufferObject::Loaded() const {
    if (m_image.segments.empty()) {
        throw EngineError(CGP_E_BUFFER, "The buffer is empty: load a file into it first.");
    }
    return m_image;
}

HRESULT BufferObject::LoadFile(BSTR path) {
    return Call([&] {
        const std::string file = AnsiFromBstr(path);
        // Emptied first, so a failed load leaves an empty buffer, not the previous image; m_file
        // is set only after the read succeeds.
        m_image = qvlink::Image();
        m_file.clear();
        if (file.empty()) {
            throw EngineError(E_INVALIDARG, "No file name was given.");
        }
        const ScopedFile checked = OpenDiskFile(file);
        try {
            m_image = qvlink::readImageFile(file);
        } catch (const qvlink::ImageError& error) {
            // An error tied to a line of the file keeps its own text; others are worded as a
            // failed load.
            if (error.line() > 0) {
                throw EngineError(CGP_E_FILE, std::string(error.what()) + " (" + file + ")");
            }
            throw EngineError(CGP_E_FILE, "Cannot load " + file + ": " + error.reason() + ".");
        }
        m_file = file;
    });
}

HRESULT BufferObject::Clear() {
    m_image = qvlink::Image();
    m_file.clear();
    return S_OK;
}

HRESULT BufferObject::GetStartAddress(LONG* address) {
    return Call([&] {
        const qvlink::Image& image = Loaded();
        if (!image.startAddress) {
            throw EngineError(CGP_E_BUFFER, m_file + " has no start address record.");
        }
        Store(*image.startAddress, address);
    });
}

HRESULT BufferObject::GetByteCount(LONG* count) {
    return Call([&] { Store(m_image.totalBytes(), count); });
}

HRESULT BufferObject::GetSegmentCount(LONG* count) {
    return Call([&] { Store(m_image.segments.size(), count); });
}

// front() relies on Loaded() having refused an empty list and on the segments being in ascending
// address order.
HRESULT BufferObject::GetLowestAddress(LONG* address) {
    return Call([&] { Store(Loaded().segments.front().address, address); });
}

} // namespace cgprobe
