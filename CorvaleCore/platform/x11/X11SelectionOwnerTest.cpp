#include "CorvaleCore/platform/x11/X11SelectionService.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace corvale::x11 {
namespace {

/// The X servers an owner must fail against cleanly. Both complete the connection set-up, offer
/// XFixes and intern atoms; `silent` then never reports the property change that gives the owner its
/// timestamp, `refusing` reports it but never makes the client the owner.
enum class ServerMode { silent, refusing };

/// Just enough of an X server, on an abstract socket of a display number of its own, to bring a
/// client up to taking a selection.
class ScriptedXServer {
public:
    explicit ScriptedXServer(ServerMode mode) : mode_(mode) {
        for (display_ = 60000 + ::getpid() % 1000; display_ < 65000; ++display_) {
            listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(display_);
            std::memcpy(address.sun_path + 1, path.data(), path.size());  // abstract: no file
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                ::listen(listener_.get(), 1) == 0) {
                break;
            }
        }
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedXServer() {
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }

    [[nodiscard]] std::string display() const { return "unix:" + std::to_string(display_); }

private:
    bool readExactly(int descriptor, void* buffer, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        while (size > 0) {
            const ssize_t length = ::read(descriptor, bytes, size);
            if (length <= 0) return false;
            bytes += length;
            size -= static_cast<std::size_t>(length);
        }
        return true;
    }

    void serve() {
        const FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) return;
        const int c = client.get();
        std::array<std::uint8_t, 12> request{};
        if (!readExactly(c, request.data(), request.size())) return;
        const auto padded = [](std::uint16_t length) { return (length + 3u) & ~3u; };
        std::uint16_t nameLength = 0;
        std::uint16_t dataLength = 0;
        std::memcpy(&nameLength, &request[6], 2);
        std::memcpy(&dataLength, &request[8], 2);
        std::string authorisation(padded(nameLength) + padded(dataLength), '\0');
        if (!readExactly(c, authorisation.data(), authorisation.size())) return;

        // A set-up with one 1×1 screen and nothing else: 8 bytes of header, 32 of fixed fields,
        // 40 of screen.
        std::array<std::uint8_t, 80> setup{};
        const auto put16 = [&](std::size_t offset, std::uint16_t value) { std::memcpy(&setup[offset], &value, 2); };
        const auto put32 = [&](std::size_t offset, std::uint32_t value) { std::memcpy(&setup[offset], &value, 4); };
        setup[0] = 1;                      // success
        put16(2, 11);                      // protocol 11.0
        put16(6, (setup.size() - 8) / 4);  // additional length
        put32(12, 0x00200000);             // resource-id base
        put32(16, 0x001FFFFF);             // resource-id mask
        put16(26, 0xFFFF);                 // maximum request length
        setup[28] = 1;                     // one screen
        setup[34] = 8;                     // minimum key code
        setup[35] = 255;                   // maximum key code
        put32(40, 0x100);                  // the root window
        put16(60, 1);                      // width
        put16(62, 1);                      // height
        if (!writeAll(c, setup, "set-up")) return;

        std::uint16_t sequence = 0;
        std::uint32_t nextAtom = 100;
        while (true) {
            std::array<std::uint8_t, 4> header{};
            if (!readExactly(c, header.data(), header.size())) return;
            std::uint16_t words = 0;
            std::memcpy(&words, &header[2], 2);
            std::string body(words > 0 ? words * 4u - 4u : 0u, '\0');
            if (!readExactly(c, body.data(), body.size())) return;
            ++sequence;
            std::array<std::uint8_t, 32> answer{};
            std::memcpy(&answer[2], &sequence, 2);
            switch (header[0]) {
                case XCB_INTERN_ATOM:
                    answer[0] = 1;
                    std::memcpy(&answer[8], &nextAtom, 4);
                    ++nextAtom;
                    if (!writeAll(c, answer, "reply")) return;
                    break;
                case XCB_CHANGE_PROPERTY:
                    if (mode_ == ServerMode::silent) break;
                    answer[0] = XCB_PROPERTY_NOTIFY;
                    std::memcpy(&answer[4], &body[0], 8);  // the window and the property
                    answer[12] = 1;                        // time
                    if (!writeAll(c, answer, "reply")) return;
                    break;
                case XCB_GET_SELECTION_OWNER:
                    answer[0] = 1;  // owner 0: nobody
                    if (!writeAll(c, answer, "reply")) return;
                    break;
                case XCB_QUERY_EXTENSION: {
                    // XFixes is there, with requests and events of numbers nobody else uses; nothing
                    // else is, so that the client asks for nothing more.
                    std::uint16_t nameLength = 0;
                    std::memcpy(&nameLength, &body[0], 2);
                    answer[0] = 1;
                    if (body.compare(4, nameLength, "XFIXES") == 0) {
                        answer[8] = 1;     // present
                        answer[9] = 200;   // major opcode
                        answer[10] = 100;  // first event
                    }
                    if (!writeAll(c, answer, "reply")) return;
                    break;
                }
                default:
                    break;  // requests without a reply
            }
        }
    }

    const ServerMode mode_;
    int display_ = 0;
    FileDescriptor listener_;
    std::thread thread_;
};

struct FailureCase {
    ServerMode mode;
    const char* key;
};

TEST(X11SelectionOwnerTest, ReportsItsFailuresInTheX11DomainInTheUsersLanguage) {
    const char* display = std::getenv("DISPLAY");
    const std::optional<std::string> saved = display != nullptr ? std::optional<std::string>(display) : std::nullopt;
    for (const FailureCase& c :
         {FailureCase{ServerMode::refusing, "did not make"}, FailureCase{ServerMode::silent, "did not answer"}}) {
        SCOPED_TRACE(c.key);
        ScriptedXServer server(c.mode);
        ::setenv("DISPLAY", server.display().c_str(), 1);
        ManualMainQueue queue;
        const auto service = X11SelectionService::start("CLIPBOARD", queue.taskRunners(), {});
        std::optional<Result<X11OwnerChange>> taken;
        service->offer({{"UTF8_STRING", "UTF8_STRING", std::make_shared<const Bytes>()}},
                       [&](Result<X11OwnerChange> outcome) { taken = std::move(outcome); });
        if (c.mode == ServerMode::refusing) {
            (void)queue.runUntil([&] { return taken.has_value(); }, std::chrono::seconds(20));
        } else {
            // The silent server's part runs out on the runner's clock.
            queue.runUntilIdle();
            EXPECT_FALSE(taken.has_value());
            queue.advance(X11SelectionService::serverTimeout);
        }
        ASSERT_TRUE(taken.has_value());
        ASSERT_FALSE(taken->has_value());
        const Error& error = taken->error();
        EXPECT_EQ(error.domain, ErrorDomain::x11);
        EXPECT_EQ(error.code, static_cast<int>(CorvaleErrorCode::failure));
        EXPECT_NE(error.message.find(c.key), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("CLIPBOARD"), std::string::npos) << error.message;
    }
    if (saved) {
        ::setenv("DISPLAY", saved->c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

}  // namespace
}  // namespace corvale::x11
