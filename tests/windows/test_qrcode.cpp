// The QR code of the server's address and its painting. Would break if: the symbol were
// not the version-2 one (33 x 33 with its quiet zone) that the window's layout is drawn
// for, did not decode back to the address a phone must open, mixed up dark and light or
// rows and columns, or the paint box scaled it wrongly (the code square at the left, a
// white strip at the right), or did not follow the window when it is resized. Decoding uses zbarimg, a decoder independent of the encoder.
#include "OrbastelFixture.h"

#include "platform/LocalAddress.h"
#include "platform/PaintBox.h"
#include "platform/QrCode.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace addr = platform::localaddress;

namespace {

void useAddress(const QString& a)
{
    addr::setSources({[a] { return std::optional<QStringList>(QStringList{a}); },
                      [] { return QList<addr::NetInterface>{}; }});
}

// What zbarimg reads from the bitmap, scaled up with sharp edges; empty when it reads nothing.
QString decode(const QImage& bitmap)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("code.png");
    bitmap.scaled(bitmap.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(file);
    QProcess p;
    p.start("zbarimg", {"--raw", "-q", file});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class QrCode : public OrbastelFixture {
protected:
    void TearDown() override
    {
        OrbastelFixture::TearDown();
        addr::setSources({});
    }
};

} // namespace

TEST_F(QrCode, EveryDottedAddressGivesTheVersionTwoSymbolAndDecodesBack)
{
    const bool haveDecoder = !QStandardPaths::findExecutable("zbarimg").isEmpty();
    TFormMRVWS form(1321); // not started: the configured port
    for (const QString& a : {QStringLiteral("1.1.1.1"), QStringLiteral("10.0.0.2"), QStringLiteral("192.168.1.20"),
                             QStringLiteral("172.16.254.100"), QStringLiteral("255.255.255.255")}) {
        useAddress(a);
        const QString text = "http://" + a + ":1321";
        ASSERT_GE(text.size(), 19);
        ASSERT_LE(text.size(), 27);
        form.BuildQRCode();
        const QImage& bmp = form.QRCodeBitmap;
        ASSERT_EQ(bmp.size(), QSize(33, 33)) << a.toStdString();
        // The quiet zone is the window's button face; the finder pattern's corner is black.
        const QRgb face = form.palette().color(QPalette::Button).rgb();
        EXPECT_EQ(bmp.pixel(0, 0), face);
        EXPECT_EQ(bmp.pixel(3, 32), face);
        EXPECT_EQ(bmp.pixel(4, 4), qRgb(0, 0, 0));
        EXPECT_EQ(bmp.pixel(28, 4), qRgb(0, 0, 0));
        EXPECT_EQ(bmp.pixel(4, 28), qRgb(0, 0, 0));
        if (haveDecoder) {
            EXPECT_EQ(decode(bmp), text);
        }
    }
    if (!haveDecoder)
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed: sizes checked, decoding skipped";
}

// The finder corners and the decoder take a transposed symbol as well; the encoder's own
// matrix and the dark module (row 4 * 2 + 9, column 8, behind the quiet zone) do not.
TEST_F(QrCode, TheBitmapIsTheEncodersMatrixNotItsMirror)
{
    TFormMRVWS form(1321);
    for (const QString& a : {QStringLiteral("10.0.0.2"), QStringLiteral("192.168.1.20")}) {
        useAddress(a);
        form.BuildQRCode();
        const QImage& bmp = form.QRCodeBitmap;
        const platform::qr::Symbol symbol = platform::qr::encode(("http://" + a + ":1321").toUtf8(), 4);
        ASSERT_EQ(symbol.size, 33);
        ASSERT_EQ(bmp.size(), QSize(33, 33));
        EXPECT_EQ(bmp.pixel(12, 21), qRgb(0, 0, 0)) << a.toStdString();
        ASSERT_TRUE(symbol.isDark(21, 12));
        EXPECT_EQ(bmp.pixel(21, 12) == qRgb(0, 0, 0), symbol.isDark(12, 21)) << a.toStdString();
        int asymmetric = 0, wrong = 0;
        for (int row = 0; row < 33; ++row)
            for (int column = 0; column < 33; ++column) {
                asymmetric += symbol.isDark(row, column) != symbol.isDark(column, row);
                wrong += (bmp.pixel(column, row) == qRgb(0, 0, 0)) != symbol.isDark(row, column);
            }
        ASSERT_GT(asymmetric, 0); // otherwise a mirror would go unseen
        EXPECT_EQ(wrong, 0) << a.toStdString();
    }
}

TEST_F(QrCode, TheStartedServersCodeNamesItsBoundPort)
{
    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed";
    useAddress("192.168.1.20");
    QTest::mouseClick(FormMRVWS->BtnStart, Qt::LeftButton);
    ASSERT_TRUE(FormMRVWS->Server->active());
    EXPECT_EQ(decode(FormMRVWS->QRCodeBitmap), QStringLiteral("http://192.168.1.20:%1").arg(FormMRVWS->Server->port()));
}

TEST_F(QrCode, ThePaintBoxShowsTheCodeAtTheLeftAndWhiteAtTheRight)
{
    useAddress("192.168.1.20");
    ASSERT_EQ(FormMRVWS->PaintBox1->size(), QSize(144, 138));
    const auto allWhite = [](const QImage& img, int fromX) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = fromX; x < img.width(); ++x)
                if (img.pixel(x, y) != qRgb(255, 255, 255))
                    return false;
        return true;
    };
    // Plain white before the first start.
    const QImage before = FormMRVWS->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(before.size(), QSize(144, 138));
    EXPECT_TRUE(allWhite(before, 0));

    QTest::mouseClick(FormMRVWS->BtnStart, Qt::LeftButton);
    const QImage shown = FormMRVWS->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // 33 modules scaled by 138/33: a 138-pixel square, then a 6-pixel white strip.
    EXPECT_TRUE(allWhite(shown, 138));
    EXPECT_FALSE(allWhite(shown, 137));
    const QImage& bmp = FormMRVWS->QRCodeBitmap;
    for (int m = 0; m < 33; ++m)
        for (int n = 0; n < 33; ++n) {
            const int x = int((n + 0.5) * 138 / 33), y = int((m + 0.5) * 138 / 33);
            ASSERT_EQ(shown.pixel(x, y), bmp.pixel(n, m)) << "module " << m << "," << n;
        }
}

TEST_F(QrCode, ThePaintBoxFollowsTheWindowAndTheCodeItsShorterSide)
{
    useAddress("192.168.1.20");
    QTest::mouseClick(FormMRVWS->BtnStart, Qt::LeftButton);
    ASSERT_EQ(FormMRVWS->QRCodeBitmap.size(), QSize(33, 33));
    FormMRVWS->show(); // the user resizes a window that is shown
    struct Case {
        QSize client;
        QRect box; // the paint box keeps its distance to all four sides
        QSize code; // each side 33 times the scale, truncated
    };
    const std::vector<Case> cases = {
        {{444, 390}, {200, 152, 244, 238}, {238, 238}}, // wider than tall: the height decides
        {{300, 452}, {200, 152, 100, 300}, {int(33 * (100.0 / 33)), int(33 * (100.0 / 33))}}, // taller than wide
        {{344, 290}, {200, 152, 144, 138}, {138, 138}}, // back to the design size
    };
    for (const Case& c : cases) {
        FormMRVWS->resize(c.client);
        ASSERT_EQ(FormMRVWS->size(), c.client);
        EXPECT_EQ(FormMRVWS->PaintBox1->geometry(), c.box) << c.client.width() << "x" << c.client.height();
        const QImage shown = FormMRVWS->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), c.box.size());
        // The finder pattern's dark corner module at the top-left, white past the code.
        EXPECT_EQ(shown.pixel(c.code.width() * 4 / 33 + 1, c.code.height() * 4 / 33 + 1), qRgb(0, 0, 0));
        EXPECT_NE(shown.pixel(c.code.width() - 1, c.code.height() - 1), qRgb(255, 255, 255));
        if (c.code.width() < shown.width()) {
            EXPECT_EQ(shown.pixel(c.code.width(), 0), qRgb(255, 255, 255));
        }
        if (c.code.height() < shown.height()) {
            EXPECT_EQ(shown.pixel(0, c.code.height()), qRgb(255, 255, 255));
        }
    }
}
