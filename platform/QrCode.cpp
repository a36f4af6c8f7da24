#include "platform/QrCode.h"

#include "platform/Failure.h"

#include <qrencode.h>

namespace platform::qr {

Symbol encode(const QByteArray& text, int quietZone)
{
    // Byte mode for the whole text: QRcode_encodeString would mix in numeric mode and
    // give a smaller symbol than the window's layout expects.
    QRcode* code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_L);
    if (!code)
        throw Failure(QStringLiteral("QR code: cannot encode \"%1\"").arg(QString::fromLatin1(text)));
    Symbol s;
    s.size = code->width + 2 * quietZone;
    s.dark.assign(std::size_t(s.size) * std::size_t(s.size), false);
    for (int r = 0; r < code->width; ++r)
        for (int c = 0; c < code->width; ++c)
            s.dark[std::size_t(r + quietZone) * std::size_t(s.size) + std::size_t(c + quietZone)] =
                code->data[r * code->width + c] & 1;
    QRcode_free(code);
    return s;
}

} // namespace platform::qr
