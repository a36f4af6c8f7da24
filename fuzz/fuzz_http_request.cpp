// The web server's request handling over the bytes of one connection: arrivals split
// anywhere, NULs, long lines and many requests in one arrival. Checks that held text stays
// within the flood bound (the server closes past it), that every complete request gets a
// well-formed answer, and that nothing taken from the network reaches the page unescaped or
// a move command outside what the focuser can carry.
#include "Input.h"
#include "protocol/WebRequest.h"

#include <string>

namespace web = protocol::web;
using fuzz::check;

namespace {

constexpr std::size_t kChunk = 200;

void checkPage(const std::string& page)
{
    const std::size_t headerEnd = page.find("\r\n\r\n");
    check(headerEnd != std::string::npos, "the page has a header and a body");
    const std::string_view lengthKey = "Content-Length: ";
    const std::size_t at = page.find(lengthKey);
    check(at != std::string::npos && at < headerEnd, "the header gives the length");
    const std::size_t length = std::stoul(page.substr(at + lengthKey.size()));
    check(length == page.size() - headerEnd - 4, "the length is the body's");
}

void answer(const web::Request& request)
{
    switch (request.kind) {
    case web::Request::Kind::NotImplemented:
        check(web::notImplementedResponse().size() == 32, "the 501 answer is 32 bytes");
        return;
    case web::Request::Kind::Page:
        checkPage(web::pageResponse(12345, "21.5", web::htmlEscape(request.path)));
        return;
    case web::Request::Kind::Command: {
        const web::CommandRequest c = web::parseCommand(request.path);
        const std::string message = c.kind == web::ValueKind::NotNumber ? web::commandMessage(c) : std::string();
        check(message.find_first_of("<>\"'") == std::string::npos, "a refused value reaches the page escaped");
        const bool moves = c.command == web::Command::MoveIn || c.command == web::Command::MoveOut;
        if (moves && c.kind == web::ValueKind::Number && web::stepsInRange(c.number))
            check(c.number >= 0 && c.number <= 65535, "a move carries at most five digits");
        checkPage(web::pageResponse(0, "0", web::commandMessage(c)));
        return;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reads reads(data, size, kChunk);
    web::RequestBuffer buffer;
    std::string_view arrival;
    while (reads.next(arrival)) {
        buffer.append(arrival);
        while (const auto request = buffer.next())
            answer(*request);
        if (buffer.overLimit())
            return 0; // the server closes a flooding connection here
        check(buffer.pendingBytes() <= web::kPendingLimit, "held text stays within the bound");
    }
    return 0;
}
