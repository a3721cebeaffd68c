// The hand-over receiver reading what a local peer wrote: any bytes are served or refused without
// fault, a text handed on never holds a zero unit, and texts survive the trip to UTF-8 and back.
#include <sys/socket.h>
#include <sys/un.h>

#include <memory>

#include "fuzz_common.h"
#include "platform/single_instance.h"

namespace {

using namespace quorl::platform;

void CheckText(const std::u16string& text) {
    FUZZ_CHECK(text.find(u'\0') == std::u16string::npos);
    FUZZ_CHECK(text.size() <= kMaxCopyDataBytes / 2);
    const std::string utf8 = Utf16ToUtf8Lossy(text);
    FUZZ_CHECK(Utf16ToUtf8Lossy(Utf8ToUtf16Lossy(utf8)) == utf8);
}

struct TReceiver {
    TNamedMutex Mutex{"QuorlFuzz", quorl::fuzz::ScratchFolder()};
    TInstanceServer Server{Mutex, {CheckText, CheckText, [](uint32_t) {}}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static TReceiver receiver;
    (void)DecodeCopyDataText(data, size);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& path = receiver.Server.SocketPath();
    FUZZ_CHECK(path.size() < sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    FUZZ_CHECK(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0);
    // Small inputs fit the socket buffer, so the whole frame is there before the receiver reads.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    shutdown(fd, SHUT_WR);
    receiver.Server.ProcessPending();
    close(fd);
    return 0;
}
