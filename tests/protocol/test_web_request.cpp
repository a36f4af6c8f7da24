// The web server's bytes. Would break if: a request split anywhere across arrivals, or a CR LF
// pair split between two, were answered differently from the same request in one piece; a lone LF
// right after a CR LF pair were swallowed as part of it; a version text not beginning "HTTP/" got
// the page; a command word, value or message drifted from the browser page's forms; a value of 0
// were taken for an empty box; a value that is not a number (or a hostile one) reached the page
// unescaped or made a move; a flood grew a connection's buffer past its bound; or a single byte
// of the page or the 501 answer changed.
// The expected page below is typed out from the page's description, not taken from the code.
#include "protocol/WebRequest.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace protocol::web;

namespace {

// Every request the buffer yields for these arrivals, in order.
std::vector<Request> feed(RequestBuffer& b, const std::vector<std::string>& arrivals)
{
    std::vector<Request> out;
    for (const std::string& a : arrivals) {
        b.append(a);
        while (auto r = b.next())
            out.push_back(*r);
    }
    return out;
}

std::vector<Request> feed(const std::vector<std::string>& arrivals)
{
    RequestBuffer b;
    return feed(b, arrivals);
}

// One line a request answer reads as: "501", "page:<message>" or "cmd:<message>".
std::string describe(const Request& r)
{
    switch (r.kind) {
    case Request::Kind::NotImplemented:
        return "501";
    case Request::Kind::Page:
        return "page:" + r.path;
    case Request::Kind::Command:
        return "cmd:" + commandMessage(parseCommand(r.path));
    }
    return "?";
}

std::vector<std::string> describeAll(const std::vector<Request>& rs)
{
    std::vector<std::string> out;
    for (const Request& r : rs)
        out.push_back(describe(r));
    return out;
}

const std::string kHeaders = "Host: 192.168.1.20:1321\r\nUser-Agent: phone\r\nAccept: */*\r\n\r\n";

} // namespace

TEST(WebRequestLine, AnswersAndMessages)
{
    struct Case {
        std::string line;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1", "page:/"},
        {"GET HTTP/1.1", "page:"},
        {"GET /", "501"},
        {"GET / FTP/1.0", "501"},
        {"GET / HTTP1.1", "501"},  // the version must begin "HTTP/", slash included
        {"GET x HTTP/1.1", "page:x"},
        {"POST / HTTP/1.1", "501"},
        {"HEAD / HTTP/1.1", "501"},
        {"get / HTTP/1.1", "501"},
        {"GET", "501"},
        {"garbage", "501"},
        {"GET /move_in?value=100 HTTP/1.1", "cmd:received cmd: move_in value:100"},
        {"GET /move_in?value=007 HTTP/1.1", "cmd:received cmd: move_in value:7"},
        {"GET /move_out?value=10 HTTP/1.1", "cmd:received cmd: move_out value:10"},
        {"GET /move_goto?value=1234 HTTP/1.1", "cmd:received cmd: move_goto value:1234"},
        {"GET /move_goto?value= HTTP/1.1", "cmd:received cmd: move_goto value:0"},
        {"GET /move_in?value=-5 HTTP/1.1", "cmd:received cmd: move_in value:-5"},
        {"GET /refresh? HTTP/1.1", "cmd:received cmd: refresh value:0"},
        {"GET /refresh?value=abc HTTP/1.1", "cmd:received cmd: refresh value:0"},
        {"GET /favicon.ico HTTP/1.1", "cmd:received cmd: unknown value:0"},
        {"GET /css/mobile.css HTTP/1.1", "cmd:received cmd: unknown value:0"},
        {"GET /move_in HTTP/1.1", "cmd:received cmd: move_in value:/move_in"},
        {"GET /move_in?value=10&x=1 HTTP/1.1", "cmd:received cmd: move_in value:10&amp;x=1"},
        {"GET /move_out?value=5&refresh HTTP/1.1", "cmd:received cmd: move_out value:5&amp;refresh"},
        {"GET /move_in?value=<b>\"x\"'</b> HTTP/1.1",
         "cmd:received cmd: move_in value:&lt;b&gt;&quot;x&quot;&#39;&lt;/b&gt;"},
        {"GET /move_in?value=%31%30 HTTP/1.1", "cmd:received cmd: move_in value:%31%30"},
        {"GET /move_in?value=99999999999 HTTP/1.1", "cmd:received cmd: move_in value:99999999999"},
        {"GET /move_in?value=+12 HTTP/1.1", "cmd:received cmd: move_in value:12"},
        {"GET /move_in?value=1 2 HTTP/1.1", "cmd:received cmd: move_in value:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(parseRequestLine(c.line)), c.answer) << c.line;
}

TEST(WebRequestLine, CommandWordOrderAndValues)
{
    struct Case {
        std::string path;
        Command command;
        ValueKind kind;
        int number;
    };
    const std::vector<Case> cases = {
        {"/move_in?value=100", Command::MoveIn, ValueKind::Number, 100},
        {"/move_out?value=5&refresh", Command::MoveOut, ValueKind::NotNumber, 0},
        {"/refresh_move_goto?value=3", Command::MoveGoto, ValueKind::Number, 3},
        {"/xmove_inx=move_out", Command::MoveIn, ValueKind::NotNumber, 0},
        {"/move_goto?value=-2147483648", Command::MoveGoto, ValueKind::Number, -2147483647 - 1},
        {"/move_goto?value=2147483648", Command::MoveGoto, ValueKind::NotNumber, 0},
        {"/move_goto?value=", Command::MoveGoto, ValueKind::Empty, 0},
        {"/move_goto?value=0", Command::MoveGoto, ValueKind::Number, 0},  // goes to 0, unlike an empty box
        {"/move_goto?value= 1", Command::MoveGoto, ValueKind::NotNumber, 0},
        {"/MOVE_IN?value=1", Command::Unknown, ValueKind::None, 0},
        {"/refresh?value=9", Command::Refresh, ValueKind::None, 0},
        {"/page?refresh", Command::Refresh, ValueKind::None, 0},  // anywhere, as the move words
    };
    for (const Case& c : cases) {
        const CommandRequest r = parseCommand(c.path);
        EXPECT_EQ(r.command, c.command) << c.path;
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.number, c.number) << c.path;
    }
    EXPECT_TRUE(stepsInRange(0));
    EXPECT_TRUE(stepsInRange(65535));
    EXPECT_FALSE(stepsInRange(-1));
    EXPECT_FALSE(stepsInRange(65536));
}

TEST(WebRequestBuffer, RequestsNeedTheirEmptyLine)
{
    RequestBuffer b;
    EXPECT_TRUE(feed(b, {"GET /move_in?value=10 HTTP/1.1\r\nHost: x\r\n"}).empty());
    EXPECT_EQ(describeAll(feed(b, {"\r\n"})), std::vector<std::string>{"cmd:received cmd: move_in value:10"});
    EXPECT_EQ(b.pendingBytes(), 0u);

    // Empty lines before a request are dropped; two requests in one arrival come in order.
    EXPECT_EQ(describeAll(feed({"\r\n\n\rGET / HTTP/1.1\r\n" + kHeaders + "POST / HTTP/1.1\r\n\r\nGET /refresh? HTTP/1.1\n\n"})),
              (std::vector<std::string>{"page:/", "501", "cmd:received cmd: refresh value:0"}));
    // Lone CR and lone LF end lines as CR LF does, also right after a CR LF pair.
    EXPECT_EQ(describeAll(feed({"GET / HTTP/1.1\rHost: x\r\r", "GET / HTTP/1.1\nHost: x\n\n",
                                "GET / HTTP/1.1\r\nHost: x\r\n\n"})),
              (std::vector<std::string>{"page:/", "page:/", "page:/"}));
}

TEST(WebRequestBuffer, ASplitRequestIsAnsweredAsInOnePiece)
{
    const std::string request = "GET /move_goto?value=1234 HTTP/1.1\r\n" + kHeaders;
    const std::vector<std::string> whole = describeAll(feed({request}));
    ASSERT_EQ(whole, std::vector<std::string>{"cmd:received cmd: move_goto value:1234"});
    for (std::size_t cut = 0; cut <= request.size(); ++cut) {
        EXPECT_EQ(describeAll(feed({request.substr(0, cut), request.substr(cut)})), whole) << "cut at " << cut;
    }
    // Three pieces, every pair of cuts within the request line and its line end.
    for (std::size_t a = 0; a < 40; ++a)
        for (std::size_t c = a; c < 40; ++c)
            ASSERT_EQ(describeAll(feed({request.substr(0, a), request.substr(a, c - a), request.substr(c)})), whole)
                << a << "," << c;
    // One byte an arrival.
    std::vector<std::string> bytes;
    for (char ch : request)
        bytes.emplace_back(1, ch);
    EXPECT_EQ(describeAll(feed(bytes)), whole);
}

TEST(WebRequestBuffer, ACarriageReturnEndingAnArrivalWaitsForItsLineFeed)
{
    // CR at the end of one arrival and LF at the start of the next are one line end: the
    // header block is not cut short by a phantom empty line.
    RequestBuffer b;
    EXPECT_TRUE(feed(b, {"GET /move_in?value=10 HTTP/1.1\r"}).empty());
    EXPECT_TRUE(feed(b, {"\nHost: x\r"}).empty());
    EXPECT_EQ(feed(b, {"\nAccept: */*\r\n\r"}).size(), 1u);
    // The request was answered at the empty line; the LF that follows is its pair, not a line.
    EXPECT_TRUE(feed(b, {"\n"}).empty());
    EXPECT_EQ(b.pendingBytes(), 0u);
    EXPECT_EQ(describeAll(feed(b, {"GET / HTTP/1.1\r", "\n\r", "\n"})), std::vector<std::string>{"page:/"});
}

TEST(WebRequestBuffer, ANulEndsItsArrival)
{
    EXPECT_EQ(describeAll(feed({std::string("GET / HTTP/1.1\r\n\r\n\0GET /move_in?value=1 HTTP/1.1\r\n\r\n", 50)})),
              std::vector<std::string>{"page:/"});
    // Text after the NUL is gone, the next arrival goes on from the text before it.
    RequestBuffer b;
    EXPECT_TRUE(feed(b, {std::string("GET / HT\0junk\r\n\r\n", 17)}).empty());
    EXPECT_EQ(describeAll(feed(b, {"TP/1.1\r\n\r\n"})), std::vector<std::string>{"page:/"});
}

TEST(WebRequestBuffer, FloodsStayWithinTheBound)
{
    // A line that never ends.
    RequestBuffer b;
    const std::string chunk(4096, 'A');
    int chunks = 0;
    while (!b.overLimit() && chunks < 100) {
        feed(b, {chunk});
        ++chunks;
    }
    EXPECT_TRUE(b.overLimit());
    EXPECT_EQ(chunks, 5); // just past 16 KiB
    // Header lines without the empty line.
    RequestBuffer h;
    feed(h, {"GET / HTTP/1.1\r\n"});
    for (int i = 0; i < 2000 && !h.overLimit(); ++i)
        feed(h, {"X-Header: 0123456789\r\n"});
    EXPECT_TRUE(h.overLimit());
    // Empty lines and complete garbage requests are consumed as they come, so nothing piles up.
    RequestBuffer g;
    std::size_t answered = 0;
    for (int i = 0; i < 5000; ++i) {
        answered += feed(g, {"\r\n\n\r\xff\x01garbage line\r\n\r\n"}).size();
        ASSERT_FALSE(g.overLimit());
    }
    EXPECT_EQ(answered, 5000u);
    EXPECT_EQ(g.pendingBytes(), 0u);
}

TEST(WebResponse, NotImplementedIs32Bytes)
{
    const std::string r = notImplementedResponse();
    EXPECT_EQ(r.size(), 32u);
    EXPECT_EQ(r, std::string("HTTP/1.1 501 Not Implemented") + '\r' + '\n' + '\r' + '\n');
}

namespace {

// The page written out from its description, piece by piece.
std::string expectedPage(const std::string& position, const std::string& temperature, const std::string& message)
{
    const std::string q = "\"";
    std::string body;
    body += "<html><head>";
    body += "<meta name=" + q + "viewport" + q + " content=" + q +
            "width=device-width; initial-scale=1.0; maximum-scale=1.0; user-scalable=0;" + q + "/>";
    body += "<meta name=" + q + "apple-mobile-web-app-capable" + q + " content=" + q + "yes" + q + " />";
    body += "<meta name=" + q + "apple-mobile-web-app-status-bar-style" + q + " content=" + q + "black-translucent" + q +
            " />";
    body += "<link rel=" + q + "apple-touch-icon" + q + " href=" + q + "apple-touch-icon.png" + q + "/>";
    body += "<link rel=" + q + "apple-touch-icon" + q + " sizes=" + q + "114x114" + q + " href=" + q +
            "apple-touch-icon-iphone4.png" + q + "/>";
    body += "<link rel=" + q + "apple-touch-icon" + q + " sizes=" + q + "72x72" + q + " href=" + q +
            "apple-touch-icon-ipad.png" + q + " />";
    body += "<link rel=" + q + "apple-touch-startup-image" + q + " href=" + q + "images/splash-screen-320x460.png" + q +
            "/>";
    body += "<link rel=" + q + "apple-touch-startup-image" + q + " sizes=" + q + "1024x748" + q + " href=" + q +
            " splash-screen-1024x748.png" + q + " />";
    body += "<link rel=" + q + "apple-touch-startup-image" + q + " sizes=" + q + "768x1004" + q + " href=" + q +
            "splash-screen-768x1004.png" + q + " />";
    body += "<link rel=" + q + "apple-touch-startup-image" + q + " sizes=" + q + "640x960" + q + " href=" + q +
            "splash-screen-640x960.png" + q + " />";
    body += "<link rel=" + q + "stylesheet" + q + " type=" + q + "text/css" + q + " media=" + q +
            "screen and (max-device-width: 600px)" + q + " href=" + q + "css/mobile.css" + q + "/>";
    body += "<meta http-equiv=" + q + "content-type" + q + " content=" + q + "text/html; charset=UTF-8" + q + ">";
    body += "<title>Mirovan remote control</title></head><body>";
    body += "<b>Welcome to Mirovan local webserver</b><br><br><br><b>current position =</b>";
    body += position;
    body += "<br><br><b>current temperature = </b>";
    body += temperature;
    body += " Celsius degrees";
    body += "<dr><br><br>";
    const auto form = [&](const std::string& name, const std::string& action, const std::string& inputs) {
        return "<form name=" + q + name + q + " action=" + q + action + q + ">" + inputs + "</form>";
    };
    const auto submit = [&](const std::string& v) { return "<input type=" + q + "submit" + q + " value=" + q + v + q + ">"; };
    const auto hidden = [&](const std::string& v) {
        return "<input type=" + q + "hidden" + q + " name=" + q + "value" + q + " value=" + q + v + q + ">";
    };
    body += form("cmd", "move_goto", "<input type=" + q + "text" + q + " name=" + q + "value" + q + ">" + submit("Go to"));
    body += form("cmd", "move_in", hidden("100") + submit("Move IN 100"));
    body += form("cmd", "move_in", hidden("10") + submit("Move IN 10"));
    body += form("cmd", "move_out", hidden("10") + submit("Move OUT 10"));
    body += form("cmd", "move_out", hidden("100") + submit("Move OUT 100"));
    body += form("server", "refresh", submit("Refresh"));
    body += "<br><br><br>";
    body += "Mirovan message :<br>";
    body += message;
    body += "</body></html>\r\n";
    return "HTTP/1.1 200 OK\r\nServer: MirovanWebServer\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Language: en\r\nContent-Type: text/html\r\nConnection: keep-alive\r\n\r\n" + body;
}

} // namespace

TEST(WebResponse, PageBytes)
{
    struct Case {
        int position;
        std::string temperature, message, positionText;
    };
    const std::vector<Case> cases = {
        {0, "0", "/", "0"},
        {1234, "-3.5", "received cmd: move_in value:100", "1234"},
        {-17, "-3,5", "", "-17"},
        {65535, "21", "received cmd: unknown value:0", "65535"},
    };
    for (const Case& c : cases) {
        const std::string page = pageResponse(c.position, c.temperature, c.message);
        EXPECT_EQ(page, expectedPage(c.positionText, c.temperature, c.message)) << c.message;
    }
    // Position 0, temperature 0 and the message "/": the fixed text's length plus 3.
    const std::string fixed = expectedPage("", "", "");
    const std::size_t fixedBody = fixed.size() - (fixed.find("\r\n\r\n") + 4);
    EXPECT_NE(pageResponse(0, "0", "/").find("Content-Length: " + std::to_string(fixedBody + 3) + "\r\n"),
              std::string::npos);
    EXPECT_NE(pageResponse(0, "0", "").find("Mirovan message :<br></body></html>"), std::string::npos);
}
