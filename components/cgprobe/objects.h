/*
 * Declares the engine's objects around one shared Session. EngineObject creates it and passes
 * shared ownership to the options and interpreter objects it hands out, so the Session lives until
 * the last of them is gone, whatever the order of release. BufferObject stands apart: it holds an
 * image and reaches the interpreter as an interface pointer, which ImageOf turns back into the
 * image. DualObject supplies reference counting, IDispatch and error reporting. Store reports a
 * null result pointer by throwing, so it belongs inside a Call body.
 */
#pragma once
// The engine's COM objects. Clients reach them through the interfaces of
// cgprobe.idl only; the classes are known inside the DLL.

#include "components/cgprobe/cgprobe.h"
#include "components/cgprobe/com_object.h"
#include "components/cgprobe/session.h"
#include "image/image.h"

#include <memory>

namespace cgprobe {

// "CGProbe.Buffer": an image read from a file.
class BufferObject final : public DualObject<IGProbeBuffer> {
public:
    BufferObject();

    // The buffer behind an interface pointer, which must be one of ours.
    // Throws EngineError(E_INVALIDARG) otherwise.
    static const qvlink::Image& ImageOf(IGProbeBuffer* buffer, const char* what);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LoadFile(BSTR path) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE GetStartAddress(LONG* address) override;
    HRESULT STDMETHODCALLTYPE GetByteCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetSegmentCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetLowestAddress(LONG* address) override;

private:
    const qvlink::Image& Loaded() const;

    // ImageOf returns a reference, not a copy, so its caller needs the buffer alive and unchanged
    // while using the result; the interpreter uses it only within a single call.
    qvlink::Image m_image;
    std::string m_file;
};

// The engine's connection.
class OptionsObject final : public DualObject<IGProbeOptions> {
public:
    explicit OptionsObject(std::shared_ptr<Session> session);

    HRESULT STDMETHODCALLTYPE Connect(BSTR connection) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE IsConnected(VARIANT_BOOL* connected) override;
    HRESULT STDMETHODCALLTYPE GetConnectionString(BSTR* connection) override;

private:
    // Shared with the engine that made this object and with its interpreters, so releasing the
    // engine first does not take the session away.
    std::shared_ptr<Session> m_session;
};

// Operations on the video processor over the engine's connection.
class InterpreterObject final : public DualObject<IGProbeInterpreter> {
public:
    explicit InterpreterObject(std::shared_ptr<Session> session);

    HRESULT STDMETHODCALLTYPE Halt() override;
    HRESULT STDMETHODCALLTYPE Run(LONG address) override;
    // As with the other BSTR results, the caller owns the string and frees it with SysFreeString.
    HRESULT STDMETHODCALLTYPE GetUnitName(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetFlashBase(LONG* address) override;
    HRESULT STDMETHODCALLTYPE GetFlashSize(LONG* size) override;
    HRESULT STDMETHODCALLTYPE GetSectorSize(LONG* size) override;
    // Answers E_NOTIMPL with a reason, as do ReadRam, ReadRegister and WriteRegister.
    HRESULT STDMETHODCALLTYPE ReadFlash(IGProbeBuffer* buffer, LONG address, LONG length) override;
    HRESULT STDMETHODCALLTYPE ReadRam(IGProbeBuffer* buffer, LONG address, LONG length) override;
    HRESULT STDMETHODCALLTYPE GetDriverName(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE LoadRam(IGProbeBuffer* buffer) override;
    HRESULT STDMETHODCALLTYPE VerifyFlash(IGProbeBuffer* buffer) override;
    HRESULT STDMETHODCALLTYPE EraseRange(LONG address, LONG length) override;
    HRESULT STDMETHODCALLTYPE EraseAll(LONG sectorMask) override;
    HRESULT STDMETHODCALLTYPE SelectFlashBank(LONG bank) override;
    HRESULT STDMETHODCALLTYPE GetFlashBank(LONG* bank) override;
    HRESULT STDMETHODCALLTYPE ReadRegister(LONG index, LONG* value) override;
    HRESULT STDMETHODCALLTYPE WriteRegister(LONG index, LONG value) override;
    HRESULT STDMETHODCALLTYPE BlankCheck(LONG address, LONG length) override;
    HRESULT STDMETHODCALLTYPE WriteFlash(IGProbeBuffer* buffer) override;
    // The count belongs to the session, so another interpreter from the same engine gives the same
    // value.
    HRESULT STDMETHODCALLTYPE GetBytesWritten(LONG* count) override;
    HRESULT STDMETHODCALLTYPE SetRamWindow(LONG base, LONG size) override;
    HRESULT STDMETHODCALLTYPE GetRamWindowBase(LONG* base) override;
    HRESULT STDMETHODCALLTYPE GetRamWindowSize(LONG* size) override;
    HRESULT STDMETHODCALLTYPE GetOperationTimeout(LONG* milliseconds) override;
    HRESULT STDMETHODCALLTYPE SetOperationTimeout(LONG milliseconds) override;
    HRESULT STDMETHODCALLTYPE CheckFitsFlash(IGProbeBuffer* buffer) override;

private:
    // Throws instead of returning an HRESULT, so call it only from inside a Call body.
    void Verify(const qvlink::Image& image);

    std::shared_ptr<Session> m_session;
};

// "CGProbe.GProbeEngine": hands out its connection and interpreter.
class EngineObject final : public DualObject<IGProbeEngine> {
public:
    EngineObject();

    // Two calls give two different objects, but both work on this engine's session.
    HRESULT STDMETHODCALLTYPE GetInterpreter(IGProbeInterpreter** interpreter) override;
    HRESULT STDMETHODCALLTYPE GetOptions(IGProbeOptions** options) override;
    HRESULT STDMETHODCALLTYPE GetVersion(BSTR* version) override;

private:
    std::shared_ptr<Session> m_session;
};

// Stores `value` in `*out`, or fails with E_POINTER.
template <typename Value, typename Out> void Store(Value value, Out* out) {
    // Called with nullptr, Store also clears a string or interface result before the real one is
    // made, so a later failure leaves null there. Unsigned values keep their bits in a LONG:
    // 0xFFFF0000 is stored as -65536.
    if (out == nullptr) {
        throw EngineError(E_POINTER, "No place was given for the result.");
    }
    *out = static_cast<Out>(value);
}

} // namespace cgprobe
