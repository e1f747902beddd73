// The read engine against strtod/memcpy doing the same work in the same run: a scalar reply
// "230.000000\n", a list of 100 reals, and a 64 KiB definite block.
#include "format/formatted_io.h"
#include "format_bench_util.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One reply held in memory, served as the instrument buffer serves it: byte by byte with push-back,
// blocks in one copy. The trailing terminator is hidden, as the buffer hides it.
class ReplyBuffer final : public zk::IIoBuffer {
public:
    void Load(const std::string& reply) noexcept
    {
        data_ = reply.data();
        size_ = reply.size();
        if (size_ && data_[size_ - 1] == '\n') --size_;
        pos_ = 0;
    }
    HRESULT ReadChar(char* c) override { return ReadBytes(reinterpret_cast<BYTE*>(c), 1, nullptr, false); }
    HRESULT ReadToBstr(BSTR*, long, bool) override { return E_NOTIMPL; }
    HRESULT ReadToSafeArray(SAFEARRAY**, long, bool) override { return E_NOTIMPL; }
    HRESULT ReadBytes(BYTE* p, long n, long* actual, bool) override { return Copy(p, n, actual); }
    HRESULT Read(BYTE* p, long n, long* actual, bool) override { return Copy(p, n, actual); }
    HRESULT UnreadChar() override
    {
        --pos_;
        return S_OK;
    }
    HRESULT ReadBinary(BYTE* p, long n, long* actual, bool) override { return Copy(p, n, actual); }
    HRESULT WriteChar(char, bool) override { return E_NOTIMPL; }
    HRESULT WriteBstr(BSTR, long*, bool) override { return E_NOTIMPL; }
    HRESULT WriteSafeArray(SAFEARRAY*, long, long*, bool) override { return E_NOTIMPL; }
    HRESULT WriteText(const char*, long*, bool) override { return E_NOTIMPL; }
    HRESULT Write(const BYTE*, long, long*, bool) override { return E_NOTIMPL; }
    HRESULT FlushRead() override { pos_ = size_; return S_OK; }
    HRESULT FlushWrite(bool) override { return S_OK; }
    HRESULT SetBufferSize(long, long) override { return E_NOTIMPL; }
    HRESULT GetReadBufferSize(long*) override { return E_NOTIMPL; }
    HRESULT GetWriteBufferSize(long*) override { return E_NOTIMPL; }
    bool GetInstrumentBigEndian() override { return true; }
    void SetInstrumentBigEndian(bool) override {}

private:
    HRESULT Copy(BYTE* p, long n, long* actual)
    {
        if (n == 1 && pos_ < size_) {  // the byte-at-a-time path, without a call into the C runtime
            *p = static_cast<BYTE>(data_[pos_++]);
            if (actual) *actual = 1;
            return pos_ < size_ ? zk::kMoreData : S_OK;
        }
        const size_t k = static_cast<size_t>(n) < size_ - pos_ ? static_cast<size_t>(n) : size_ - pos_;
        std::memcpy(p, data_ + pos_, k);
        pos_ += k;
        if (actual) *actual = static_cast<long>(k);
        return pos_ < size_ ? zk::kMoreData : S_OK;
    }
    const char* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
};

volatile double g_sink;

} // namespace

int main()
{
    using namespace zk;
    ReplyBuffer buffer;
    std::printf("formatted read engine vs strtod/memcpy (the same replies, the same run)\n");
    {
        const std::string reply = "230.000000\n";
        const double ours = bench::NanosPerCall([&](int) {
            buffer.Load(reply);
            double v = 0;
            (void)CFormattedIo::Scanf(&buffer, nullptr, "%lf", &v);
            g_sink = v;
        });
        const double ref = bench::NanosPerCall([&](int) {
            char copy[64];
            std::memcpy(copy, reply.data(), reply.size());
            copy[reply.size()] = '\0';
            g_sink = std::strtod(copy, nullptr);
        });
        bench::Report("real \"230.000000\\n\"", ours, ref, "memcpy + strtod", 1.5);
    }
    {
        std::string reply;
        for (int i = 0; i < 100; ++i) {
            if (i) reply += ',';
            reply += std::to_string(100.0 + i * 1.25 + 1.0 / (i + 3));
        }
        reply += "\n";
        const double ours = bench::NanosPerCall([&](int) {
            buffer.Load(reply);
            double v[100];
            (void)CFormattedIo::Scanf(&buffer, nullptr, "%,100lf", v);
            g_sink = v[99];
        }, 2000);
        const double ref = bench::NanosPerCall([&](int) {
            std::vector<char> copy(reply.begin(), reply.end());
            copy.push_back('\0');
            double v[100];
            char* p = copy.data();
            for (int i = 0; i < 100; ++i) {
                v[i] = std::strtod(p, &p);
                if (*p == ',') ++p;
            }
            g_sink = v[99];
        }, 2000);
        bench::Report("list of 100 reals", ours, ref, "memcpy + strtod loop", 2.0);
    }
    {
        std::string reply = "#565536" + std::string(65536, 'z') + "\n";
        std::vector<BYTE> out(65536);
        const double ours = bench::NanosPerCall([&](int) {
            buffer.Load(reply);
            (void)CFormattedIo::Scanf(&buffer, nullptr, "%65536b", out.data());
            g_sink = out[100];
        }, 2000);
        const double ref = bench::NanosPerCall([&](int) {
            const size_t length = std::strtoul(reply.substr(2, 5).c_str(), nullptr, 10);
            std::memcpy(out.data(), reply.data() + 7, length);
            g_sink = out[100];
        }, 2000);
        bench::Report("64 KiB definite block", ours, ref, "header + memcpy", 2.0);
    }
    return 0;
}
